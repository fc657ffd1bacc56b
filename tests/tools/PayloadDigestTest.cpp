// Block 2 is judged whole before anything is written: its header must count
// exactly the files it holds, and block 1's list must name each file with its
// size and SHA-256 digest. The engine refuses what verify refuses, including
// a change that the archive's additive checksums cannot see.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "KqpackFixture.h"
#include "installer/core/InstallPlan.h"
#include "installer/core/PayloadArchive.h"
#include "installer/product/FileDigests.h"
#include "layout/SetupLayout.h"
#include "runtime/LittleEndian.h"
#include "runtime/MemoryStream.h"
#include "tools/archivewriter/ArchiveWriter.h"

namespace kq {
namespace {

using Bytes = std::vector<uint8_t>;

const std::vector<MemoryEntry> kFiles = {{"a.txt", {'a', 'b', 'c'}}, {"docs\\b.txt", {'b'}}};

std::vector<FileDigest> ListOf(const std::vector<MemoryEntry>& files) {
  std::vector<FileDigest> list;
  for (const MemoryEntry& file : files) {
    Sha256 hash;
    hash.Add(file.content);
    list.push_back({hash.Finish(), std::ssize(file.content), PayloadPath(file.name)});
  }
  return list;
}

// A stub with the marker, block 1 with the engine and `list`, and `block2`.
Bytes SetupFile(const std::vector<FileDigest>& list, const Bytes& block2) {
  Bytes file(64, 0);
  const std::string marker = SetupMarker();
  std::copy(marker.begin(), marker.end(), file.begin() + 16);
  detail::StoreLE32(&file[16 + kMarkerLength], static_cast<int32_t>(file.size()));
  const std::string text = FormatFileDigests(list);
  const Bytes block1 = WriteArchive(
      {{kEngineEntryName, {'M', 'Z'}}, {kFileDigestsEntryName, {text.begin(), text.end()}}},
      {.method = kMethodStored});
  for (const Bytes* block : {&block1, &block2}) {
    uint8_t length[kBlockLengthSize];
    detail::StoreLE32(length, static_cast<int32_t>(block->size()));
    file.insert(file.end(), length, length + kBlockLengthSize);
    file.insert(file.end(), block->begin(), block->end());
  }
  return file;
}

Bytes WithTotalSize(Bytes archive, int32_t total) {
  detail::StoreLE32(&archive[8], static_cast<uint32_t>(total));
  return archive;
}

struct DigestCase {
  const char* what;
  std::vector<FileDigest> list;
  Bytes block2;
};

TEST(PayloadDigests, EngineAndVerifyRefuseABlockTwoItsListOrHeaderDoesNotDescribe) {
  const Bytes payload = WriteArchive(kFiles, {.method = kMethodStored});
  const std::vector<FileDigest> list = ListOf(kFiles);
  // The same bytes in another order: the additive checksum still holds.
  std::vector<MemoryEntry> swapped = kFiles;
  std::swap(swapped[0].content[0], swapped[0].content[2]);
  std::vector<FileDigest> unlisted = list;
  unlisted.pop_back();
  std::vector<FileDigest> longer = list;
  longer[1].size = 2;

  const DigestCase cases[] = {
      {"a sound setup file", list, payload},
      {"a header that hides the last file", list, WithTotalSize(payload, 3)},
      {"a header that counts more than there is", list, WithTotalSize(payload, 5)},
      {"a file the list does not name", unlisted, payload},
      {"a listed file that is missing", list, WriteArchive({kFiles[0]}, {.method = kMethodStored})},
      {"a file of another size", longer, payload},
      {"bytes swapped within a file", list, WriteArchive(swapped, {.method = kMethodStored})},
  };
  test::TempDir dir;
  for (const DigestCase& c : cases) {
    SCOPED_TRACE(c.what);
    const bool sound = &c == &cases[0];
    // The engine: the plan, then each file as it is installed.
    bool installed = true;
    try {
      TMemoryStream block2(c.block2);
      const InstallPlan plan = PlanInstall(block2, c.list);
      block2.SetPosition(0);
      PayloadWalk walk(block2);
      for (const PlannedFile& file : plan.files) {
        ASSERT_TRUE(walk.Next());
        TMemoryStream out;
        walk.Expand(out, {}, file.sha256);
      }
    } catch (const Exception&) {
      installed = false;
    }
    EXPECT_EQ(installed, sound);

    const test::RunResult verified =
        test::RunKqpackWith({"verify", dir.Write("setup.exe", SetupFile(c.list, c.block2)), "-q"});
    EXPECT_EQ(verified.code == 0, sound) << verified.err;
  }
}

}  // namespace
}  // namespace kq
