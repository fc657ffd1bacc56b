// The installer engine and kqpack expand entries through one careful
// expansion: an entry that kqpack t refuses is one the engine will not
// install, and the other way round.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "KqpackFixture.h"
#include "archive/ArchiveFormat.h"
#include "installer/core/PayloadArchive.h"
#include "runtime/MemoryStream.h"
#include "tools/archivewriter/ArchiveWriter.h"

namespace kq {
namespace {

using Bytes = std::vector<uint8_t>;

// The first entry record begins right after the archive header.
constexpr size_t kRecordAt = ArchiveHeader::kSize;

// Lines "line N" with N = i*7919 mod 1000 (0, 919, 838, ...) until at least 3000 bytes.
std::vector<uint8_t> Content() {
  std::string text;
  for (int i = 0; text.size() < 3000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + "\n";
  return {text.begin(), text.end()};
}

// A one-entry archive of the content, with its record changed by `edit`;
// `dataEdit` changes the bytes behind the record.
Bytes Archive(uint8_t method, const std::function<void(EntryHeader&, Bytes& data)>& edit) {
  // A fresh archive of the content is written with the requested method, then its one record is
  // parsed out.
  const Bytes archive = WriteArchive({{"a.txt", Content()}}, {.method = method});
  EntryHeader::Bytes recordBytes;
  std::copy_n(archive.begin() + kRecordAt, EntryHeader::kSize, recordBytes.begin());
  EntryHeader record = EntryHeader::Parse(recordBytes);
  const size_t dataAt = kRecordAt + EntryHeader::kSize + static_cast<size_t>(record.NameLength);
  // The data runs from the end of the record and its name to the archive's end, so anything
  // written after the entry stays with it.
  Bytes data(archive.begin() + static_cast<std::ptrdiff_t>(dataAt), archive.end());
  edit(record, data);
  // The archive is rebuilt up to the data, the edited record is serialized over the old one, and
  // then the possibly edited data is appended.
  Bytes edited(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(dataAt));
  const EntryHeader::Bytes changed = record.Serialize();
  std::copy(changed.begin(), changed.end(), edited.begin() + kRecordAt);
  edited.insert(edited.end(), data.begin(), data.end());
  return edited;
}

struct EntryCase {
  const char* what;
  Bytes archive;
  bool good;
};

TEST(EntryExpansion, EngineAndKqpackRefuseTheSameEntries) {
  const auto keep = [](EntryHeader&, Bytes&) {};
  const EntryCase cases[] = {
      {"a coded entry", Archive(kMethodLh5, keep), true},
      {"a stored entry", Archive(kMethodStored, keep), true},
      {"a stored entry with a wrong checksum",
       Archive(kMethodStored, [](EntryHeader& r, Bytes&) { ++r.Checksum; }), false},
      {"a locked stored entry and no key",
       Archive(kMethodStored, [](EntryHeader& r, Bytes&) { r.LockFlag = 1; }), false},
      {"data cut short within the archive",
       Archive(kMethodLh5,
               [](EntryHeader& r, Bytes& data) {
                 // Halving CompressedSize and cutting the data to that length keeps the archive
                 // self-consistent while leaving lh5 input too short to give the whole output.
                 r.CompressedSize /= 2;
                 data.resize(static_cast<size_t>(r.CompressedSize));
               }),
       false},
      {"a record that claims more output",
       Archive(kMethodLh5, [](EntryHeader& r, Bytes&) { r.ExpandedSize += 100; }), false},
      {"data past the archive's end",
       Archive(kMethodStored, [](EntryHeader& r, Bytes&) { r.CompressedSize += 10; }), false},
  };
  test::TempDir dir;
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.what);
    bool installed = true;
    // Any Exception from walking or expanding counts as refusal; an accepted entry must expand to
    // exactly the content.
    try {
      TMemoryStream archive(c.archive);
      PayloadWalk walk(archive);
      ASSERT_TRUE(walk.Next());
      TMemoryStream out;
      walk.Expand(out);
      EXPECT_EQ(out.Bytes(), Content());
    } catch (const Exception&) {
      installed = false;
    }
    EXPECT_EQ(installed, c.good);

    // kqpack t runs on the same bytes written to a file and must exit 0 exactly for the good
    // cases.
    const test::RunResult tested = test::RunKqpackWith({"t", dir.Write("a.kqa", c.archive), "-q"});
    EXPECT_EQ(tested.code == 0, c.good) << tested.err;
  }
}

}  // namespace
}  // namespace kq
