/*
 * Tests the archive writer by reading its output back the way the installer component does: round
 * trips over each method and key setting, key checks, scrambling, the order of empty entries,
 * refused names, method lookup by ID and writing at a stream offset, plus DOS date packing and the
 * naming of collected source files. Two helpers compare writer output with a reader's view: one
 * writes the archive to a file and expands one entry through the component, and the other walks
 * the records in memory. Fixed seeds and fixed content keep every case repeatable.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <random>

#include "../common/TempDir.h"
#include "archive/InstCompress.h"
#include "runtime/MemoryStream.h"
#include "tools/archivewriter/ArchiveWriter.h"
#include "tools/archivewriter/DosDateTime.h"
#include "tools/hostfiles/FileSources.h"

namespace kq {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// Seeding the generator makes the noise the same on every run, and random bytes give the methods
// nothing to shrink.
Bytes RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// Compressible content with long runs of the RLE marker byte and of zeros.
Bytes MixedContent() {
  Bytes b;
  for (int i = 0; i < 3000; ++i) {
    const std::string line = "line " + std::to_string(i % 97) + " of the setup\n";
    b.insert(b.end(), line.begin(), line.end());
    if (i % 500 == 0) b.insert(b.end(), 700, 0x94);
    if (i % 700 == 0) b.insert(b.end(), 300, 0x00);
  }
  return b;
}

// Expands one entry through the component, from the archive written to a file.
Bytes ExpandThroughComponent(const test::TempDir& dir, const Bytes& archive,
                             const std::string& name, int32_t key) {
  // The component expands from a path, so the archive goes to disk first; each call overwrites the
  // same archive.kq.
  const std::string path = dir.Write("archive.kq", archive);
  TKQInstCompress component;
  component.Key = key;
  TMemoryStream out;
  // Selects the entry by name and decodes it with the key set on the component.
  component.ExpandFile(path, out, name);
  return out.Bytes();
}

struct Walked {
  ArchiveHeader header;
  std::vector<std::pair<EntryHeader, std::string>> entries;
};

// Reads the records the way a reader walks them.
Walked Walk(const Bytes& archive) {
  TMemoryStream in(archive);
  TKQInstCompress component;
  EntryCursor cursor = component.StartWalk(in);
  Walked w;
  // The header is taken before the first Next, so it is there even when no record follows.
  w.header = cursor.Header();
  while (cursor.Next()) w.entries.emplace_back(cursor.Entry().record, cursor.Entry().name);
  return w;
}

struct Lock {
  int32_t key;
  bool scramble;
};

// Each case pairs a method number with a key and a scramble switch.
class WriterRoundTrip : public ::testing::TestWithParam<std::tuple<uint8_t, Lock>> {};

TEST_P(WriterRoundTrip, ComponentExpandsWhatTheWriterWrote) {
  const auto [method, lock] = GetParam();
  test::TempDir dir;
  const std::vector<MemoryEntry> entries = {
      {"Installer\\KQInstall.exe", MixedContent()},
      {"empty.txt", {}},
      {"noise.bin", RandomBytes(5000, 1)},
      {"abc", Text("abc")},
  };
  WriterOptions options;
  options.method = method;
  options.key = lock.key;
  options.scramble = lock.scramble;
  const Bytes archive = WriteArchive(entries, options);

  for (const MemoryEntry& e : entries) {
    EXPECT_EQ(ExpandThroughComponent(dir, archive, e.name, lock.key), e.content) << e.name;
  }

  const Walked w = Walk(archive);
  EXPECT_EQ(std::string(w.header.MethodId.begin(), w.header.MethodId.end()), kMethodIds[method]);
  EXPECT_EQ(w.header.ArchiveType, kArchiveTypeMulti);
  // TotalSize is the sum of entry sizes: the mixed content, 5000 noise bytes, 0 for empty.txt and
  // 3 for "abc".
  EXPECT_EQ(w.header.TotalSize, static_cast<int32_t>(entries[0].content.size() + 5000 + 3));
  // Only a positive key sets the marker, so the negative key -559038737 expects 0 even though its
  // entries are locked.
  EXPECT_EQ(w.header.KeyMarker, lock.key > 0 ? 2 : 0);
  ASSERT_EQ(w.entries.size(), entries.size());
  // 0 means open, 1 locked and 2 locked and scrambled.
  const int32_t flag = lock.key == 0 ? 0 : lock.scramble ? 2 : 1;
  for (const auto& [record, name] : w.entries) {
    SCOPED_TRACE(name);
    EXPECT_EQ(record.LockFlag, flag);
    EXPECT_EQ(record.Attributes, kAttributeArchive);
    uint32_t sum = 0;
    for (const MemoryEntry& e : entries) {
      if (e.name == name) sum = ByteSum(e.content);
    }
    // The checksum is the byte sum plus the key, wrapping in 32 bits; for "abc" with no key it is
    // 97+98+99 = 294.
    EXPECT_EQ(record.Checksum, static_cast<int32_t>(sum + static_cast<uint32_t>(lock.key)));
    // Empty data, and data that the method would not shrink, is stored, unless
    // storing would open a locked entry to readers without the key.
    const bool shrinks = name == "Installer\\KQInstall.exe";
    uint8_t expected = method;
    // With RLE, "abc" keeps RLE under key 0x12345678 but becomes stored under key 0, while
    // empty.txt is stored in both cases.
    if (name == "empty.txt" || (!shrinks && lock.key == 0)) expected = kMethodStored;
    EXPECT_EQ(record.Method, expected);
  }
}

// The name is the method ID plus a lock suffix; Lock{-559038737, true} adds
// "_keyNegative_scrambled".
std::string RoundTripName(const ::testing::TestParamInfo<WriterRoundTrip::ParamType>& info) {
  const auto [method, lock] = info.param;
  return std::string(kMethodIds[method]) + (lock.key == 0 ? "_open" : "_key") +
         (lock.key < 0 ? "Negative" : "") + (lock.scramble ? "_scrambled" : "");
}

// Four methods times four locks gives sixteen cases.
INSTANTIATE_TEST_SUITE_P(
    EveryMethod, WriterRoundTrip,
    ::testing::Combine(::testing::Values(kMethodStored, kMethodRle, kMethodLzh1, kMethodLh5),
                       ::testing::Values(Lock{0, false}, Lock{0x12345678, false},
                                         Lock{0x12345678, true}, Lock{-559038737, true})),
    RoundTripName);

TEST(ArchiveWriter, LockedEntriesNeedTheKey) {
  test::TempDir dir;
  for (uint8_t method : {kMethodRle, kMethodLzh1, kMethodLh5}) {
    for (bool scramble : {false, true}) {
      SCOPED_TRACE(std::string(kMethodIds[method]) + (scramble ? " scrambled" : ""));
      const int32_t key = 0x12345678;
      const Bytes archive = WriteArchive({{{"a", MixedContent()}}}, {method, key, scramble});
      // No key, and a key with one bit flipped in each byte, must both be refused.
      EXPECT_THROW(ExpandThroughComponent(dir, archive, "a", 0), EInvalidKey);
      EXPECT_THROW(ExpandThroughComponent(dir, archive, "a", key ^ 0x01010101), EInvalidKey);
    }
  }
}

TEST(ArchiveWriter, ScramblingChangesOnlyCompressedData) {
  const std::vector<MemoryEntry> entries = {{"rle", Bytes(1000, 'a')},
                                            {"stored", RandomBytes(300, 2)}};
  WriterOptions locked{kMethodRle, 0x0A0B0C0D, false};
  WriterOptions scrambled{kMethodRle, 0x0A0B0C0D, true};
  const Bytes a = WriteArchive(entries, locked);
  const Bytes b = WriteArchive(entries, scrambled);
  ASSERT_EQ(a.size(), b.size());
  // Both entries are RLE here (locked entries are never stored); the first
  // entry's data is "a 94 FF ..." XORed with the key bytes 0D 0C 0B 0A.
  const size_t data = ArchiveHeader::kSize + EntryHeader::kSize + 3;
  EXPECT_EQ(b[data], a[data] ^ 0x0D);
  EXPECT_EQ(b[data + 1], a[data + 1] ^ 0x0C);
  // Offset 4 is XORed with 0x0D again, so the four key bytes repeat along the data.
  EXPECT_EQ(b[data + 4], a[data + 4] ^ 0x0D);
  // With -m NON nothing is scrambled.
  WriterOptions storedScrambled{kMethodStored, 0x0A0B0C0D, true};
  const Bytes c = WriteArchive(entries, storedScrambled);
  // The stored entry's random bytes appear unchanged in the output.
  EXPECT_TRUE(std::search(c.begin(), c.end(), entries[1].content.begin(),
                          entries[1].content.end()) != c.end());
}

TEST(ArchiveWriter, EmptyEntriesAreWrittenWhereAReaderReachesThem) {
  // A reader stops once the walked sizes reach TotalSize; empty entries at the
  // end would be lost, so the writer moves them before the last non-empty one.
  const std::vector<MemoryEntry> entries = {
      {"first", Text("x")}, {"e1", {}}, {"last", Text("yz")}, {"e2", {}}, {"e3", {}}};
  // Only the method is given, so the key stays 0.
  const Walked w = Walk(WriteArchive(entries, {kMethodStored}));
  std::vector<std::string> names;
  for (const auto& [record, name] : w.entries) names.push_back(name);
  // e2 and e3 move ahead of "last" and keep their relative order.
  EXPECT_EQ(names, (std::vector<std::string>{"first", "e1", "e2", "e3", "last"}));
}

TEST(ArchiveWriter, Refusals) {
  struct Case {
    std::vector<MemoryEntry> entries;
    const char* why;
  } cases[] = {
      {{{"a", {}}}, "only empty entries: a reader would see none"},
      {{{"Readme.txt", Text("1")}, {"README.TXT", Text("2")}}, "names equal after case folding"},
      {{{"a\\..\\..\\b", Text("1")}}, "climbs out"},
      {{{"\\abs", Text("1")}}, "absolute"},
      {{{"C:x", Text("1")}}, "drive letter"},
      {{{"", Text("1")}}, "empty name"},
      {{{"docs\\CON.txt", Text("1")}}, "a Windows device name"},
      {{{"notes.", Text("1")}}, "a part Windows would strip of its dot"},
      {{{"what?", Text("1")}}, "a character Windows forbids"},
      {{{std::string("a\tb"), Text("1")}}, "a control character"},
      {{{std::string(40000, 'n'), Text("1")}}, "name too long for the record"},
  };
  for (const Case& c : cases) {
    // strictNames is on by default, so each name case must throw.
    EXPECT_THROW(WriteArchive(c.entries, {kMethodStored}), EArchiveWriteError) << c.why;
  }
  // Tests may build such archives on purpose.
  WriterOptions lax{kMethodStored};
  lax.strictNames = false;
  // The lax option lets the case-folded duplicates and the path that climbs out through.
  EXPECT_NO_THROW(WriteArchive(cases[1].entries, lax));
  EXPECT_NO_THROW(WriteArchive(cases[2].entries, lax));
}

TEST(ArchiveWriter, TakesStoredAndEveryBuiltInMethodById) {
  for (const MethodInfo& method : kMethods) {
    SCOPED_TRACE(std::string(method.id));
    // A Custom method's ID is refused, the name "LZMA2" maps to its number, and direct encoding
    // throws.
    if (method.kind == MethodKind::Custom) {
      // Written as the LZMA2 chain, named by its coding, not by the ID.
      EXPECT_THROW(WritableMethod(std::string(method.id)), EArchiveWriteError);
      EXPECT_EQ(WritableMethod("LZMA2"), method.number);
      EXPECT_THROW(EncodeContent(method.number, Text("abc")), EArchiveWriteError);
      continue;
    }
    EXPECT_EQ(WritableMethod(std::string(method.id)), method.number);
    if (method.kind == MethodKind::BuiltIn) {
      EXPECT_FALSE(EncodeContent(method.number, Text("abcabcabc")).empty());
    } else {
      EXPECT_THROW(EncodeContent(method.number, Text("abc")), EArchiveWriteError);
    }
  }
  try {
    WritableMethod("ZIP");
    ADD_FAILURE() << "an unknown ID was taken";
  } catch (const EArchiveWriteError& e) {
    // The error for an unknown ID lists the IDs that are accepted.
    EXPECT_NE(e.Message().find("NON, RLE, LZH, LZMA2, LH5"), std::string::npos) << e.Message();
  }
  try {
    WriteArchive({{"a", Text("1")}}, {9});
    ADD_FAILURE() << "method 9 was written";
  } catch (const EArchiveWriteError& e) {
    // An unknown method number is reported as "#9".
    EXPECT_NE(e.Message().find("#9"), std::string::npos) << e.Message();
  }
}

TEST(ArchiveWriter, WritesAtTheStreamPositionAndPatchesItsOwnHeader) {
  TMemoryStream out;
  out.WriteBuffer("pre", 3);
  // The stream already holds three bytes, so the archive starts at offset 3.
  ArchiveWriter writer(out, {kMethodRle});
  writer.Add("a", Text("aaaaaaaaaa"));
  const int64_t size = writer.Finish();
  // Finish returns the archive's size without the prefix.
  EXPECT_EQ(size, out.Position() - 3);
  const Bytes bytes(out.Bytes().begin() + 3, out.Bytes().end());
  // A TotalSize of 10 shows the header was patched at offset 3 and not at 0.
  EXPECT_EQ(Walk(bytes).header.TotalSize, 10);
  EXPECT_EQ(std::string(out.Bytes().begin(), out.Bytes().begin() + 3), "pre");
}

TEST(DosDateTime, PacksLocalTimeAndClampsToTheFormatsRange) {
  std::tm tm{};
  tm.tm_year = 2024 - 1900;
  tm.tm_mon = 4;
  tm.tm_mday = 17;
  tm.tm_hour = 13;
  tm.tm_min = 45;
  tm.tm_sec = 31;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  const uint32_t stamp = DosDateTimeFromTime(t);
  // Year 2024 is stored as 44 (years since 1980), and month 5 is tm_mon 4 plus one.
  EXPECT_EQ(stamp >> 16, (44u << 9) | (5u << 5) | 17u);
  // 31 seconds are stored as 15 two-second units.
  EXPECT_EQ(stamp & 0xFFFF, (13u << 11) | (45u << 5) | 15u);
  // Unpacking gives back 30 seconds, one second before t.
  EXPECT_EQ(TimeFromDosDateTime(stamp), t - 1);             // two-second resolution
  EXPECT_EQ(DosDateTimeFromTime(0), kEarliestDosDateTime);  // 1970: before the format's start
  EXPECT_EQ(TimeFromDosDateTime(0), std::nullopt);          // month 0
}

TEST(FileSources, NamesFilesAndFoldersAsRelativeBackslashPaths) {
  test::TempDir dir;
  const auto root = dir.Path() / "docs";
  std::filesystem::create_directories(root / "sub");
  dir.Write("docs/b.txt", Text("b"));
  dir.Write("docs/sub/a.txt", Text("a"));
  dir.Write("single.txt", Text("s"));
  auto names = [](const SourceFiles& sources) {
    std::vector<std::string> out;
    for (const SourceFile& f : sources.files) out.push_back(f.name);
    return out;
  };
  using Names = std::vector<std::string>;
  // A folder path keeps the folder's own name as the first part of each file name.
  EXPECT_EQ(names(CollectSourceFiles({root})), (Names{"docs\\b.txt", "docs\\sub\\a.txt"}));
  // A trailing "." names the files relative to the folder itself.
  EXPECT_EQ(names(CollectSourceFiles({root / "."})), (Names{"b.txt", "sub\\a.txt"}));
  // The given prefix is put in front of each collected name.
  EXPECT_EQ(names(CollectSourceFiles({dir.Path() / "single.txt"}, "Installer\\")),
            (Names{"Installer\\single.txt"}));
  EXPECT_THROW(CollectSourceFiles({dir.Path() / "missing"}), Exception);
}

}  // namespace
}  // namespace kq
