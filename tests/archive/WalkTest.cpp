// The archive walk of ExpandFile: the archive file, header checks, which
// entries it expands, and what a failure leaves behind. Which records the
// walk reaches is EntryCursor's (CursorTest).
#include <gtest/gtest.h>

#include "archive/InstCompress.h"
#include "archive/InstCompressIntf.h"
#include "runtime/MemoryStream.h"
#include "tests/common/ArchiveBuilder.h"
#include "tests/common/TempDir.h"
#include "tests/common/TestStreams.h"

namespace kq {
namespace {

using test::ArchiveBuilder;
using test::Bytes;
using test::RawEntry;

// Archives go through a real file, because ExpandFile opens its archive by path.
class WalkTest : public ::testing::Test {
 protected:
  // Expands `name` from `archive` and returns what was written.
  std::vector<uint8_t> Expand(const std::vector<uint8_t>& archive, const std::string& name,
                              TKQInstCompress& c) {
    const auto path = dir_.Write("a.kqa", archive);
    TMemoryStream out;
    c.ExpandFile(path, out, name);
    return out.Bytes();
  }
  std::vector<uint8_t> Expand(const std::vector<uint8_t>& archive, const std::string& name) {
    TKQInstCompress c;
    return Expand(archive, name, c);
  }
  test::TempDir dir_;
};

// The open fails before anything touches the output, so its bytes stay as they were.
TEST_F(WalkTest, MissingArchiveRaisesOpenErrorAndLeavesOutputAlone) {
  TMemoryStream out(Bytes("keep"));
  out.SetPosition(4);
  const auto path = dir_.File("missing.kqa");
  try {
    ExpandArchiveFile(path, out, "x");
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file " + path);
  }
  EXPECT_EQ(out.Bytes(), Bytes("keep"));
}

// Files of 20 bytes or fewer give no output and no exception, whatever bytes they hold.
TEST_F(WalkTest, FilesOfUpTo20BytesAreEmptyArchives) {
  for (size_t n : {0, 1, 20}) EXPECT_TRUE(Expand(std::vector<uint8_t>(n, 0x53), "x").empty()) << n;
}

TEST_F(WalkTest, HeaderFaultsRaiseTheirExceptions) {
  auto badSignature = ArchiveBuilder().Stored("x", Bytes("a")).Build();
  // Changing one byte of the signature is enough for EInvalidHeader.
  badSignature[4] = 0x1B;
  EXPECT_THROW(Expand(badSignature, "x"), EInvalidHeader);
  // Archive types 0 and 2 are rejected with their own exception.
  for (uint8_t type : {uint8_t{0}, uint8_t{2}}) {
    EXPECT_THROW(Expand(ArchiveBuilder().ArchiveType(type).Build(), "x"),
                 EInvalidHeaderArchiveType);
  }
  // Fails before any record is read, even for a stored entry.
  const auto lowerCaseId = ArchiveBuilder("lh5").Stored("x", Bytes("abc")).Build();
  // The header id is compared case by case, and the check comes before any record is read.
  try {
    Expand(lowerCaseId, "x");
    FAIL();
  } catch (const EUnrecognizedCompressionMethod& e) {
    EXPECT_EQ(e.Message(), "Unrecognized compression method: \"lh5\" in header");
  }
}

TEST_F(WalkTest, RecognizedForeignIdReadsEntriesByTheirOwnMethod) {
  TKQInstCompress c;
  // Once OnRecognize accepts an unknown id, each entry decodes by its own method byte. In the RLE
  // data, 0x94 is the marker and 0x03 asks for two more copies of 'b', giving "abbb".
  c.OnRecognize = [](const String&, bool& recognized) { recognized = true; };
  const auto rle = Bytes("ab\x94\x03");
  const auto archive =
      ArchiveBuilder("ZIP")
          .Entry({"x", rle, kMethodRle, 4, static_cast<int32_t>(ByteSum(Bytes("abbb")))})
          .Build();
  EXPECT_EQ(Expand(archive, "x", c), Bytes("abbb"));
}

// Matching entries are appended in archive order, and only ASCII case is folded. The forward-slash
// name and the high-byte name are therefore skipped.
TEST_F(WalkTest, ExpandsEveryMatchingEntryInOrder) {
  const auto archive = ArchiveBuilder()
                           .Stored("Installer\\KQInstall.exe", Bytes("one"))
                           .Stored("other", Bytes("skip"))
                           .Stored("INSTALLER\\kqinstall.EXE", Bytes("two"))
                           .Stored("Installer/KQInstall.exe", Bytes("slash"))
                           .Stored("Installer\\KQInstall.ex\xE9", Bytes("accent"))
                           .Build();
  EXPECT_EQ(Expand(archive, "Installer\\KQInstall.exe"), Bytes("onetwo"));
  EXPECT_TRUE(Expand(archive, "nothing").empty());
}

TEST_F(WalkTest, EmptyNameMatchesEmptyName) {
  EXPECT_EQ(Expand(ArchiveBuilder().Stored("", Bytes("anon")).Build(), ""), Bytes("anon"));
}

// If the cycle ran on across entries, the second entry would start at key byte 1, because 5 mod 4
// is 1, and its output would come out garbled.
TEST_F(WalkTest, KeyCycleStartsAgainForEveryScrambledEntry) {
  // Two scrambled entries of 5 and 7 bytes in one walk: each one's first data
  // byte is XORed with the key's lowest byte.
  const int32_t key = 0x0A0B0C0D;
  const auto first = Bytes("first");
  const auto second = Bytes("seventh");
  auto archive = ArchiveBuilder("RLE");
  for (const auto& plain : {first, second}) {
    auto stored = plain;
    ScrambleWithKey(stored, key);
    archive.Entry({"a", stored, kMethodRle, static_cast<int32_t>(plain.size()),
                   EntryChecksum(ByteSum(plain), true, key), kLockScrambled});
  }
  TKQInstCompress c;
  c.Key = key;
  EXPECT_EQ(Expand(archive.Build(), "a", c), Bytes("firstseventh"));
}

// The walk seeks past the data that no decoder read, so the stored entry after it is still found.
TEST_F(WalkTest, UnconsumedEntryDataIsSkipped) {
  // A custom entry without a handler and an unknown method write nothing and
  // pass with checksum 0; the walk then goes on at the next record.
  const auto archive = ArchiveBuilder()
                           .Entry({"a", Bytes("custom data"), kMethodCustom})
                           .Entry({"a", Bytes("method seven"), 7})
                           .Stored("a", Bytes("after"))
                           .Build();
  EXPECT_EQ(Expand(archive, "a"), Bytes("after"));
}

// The handler receives the stored size 3, the expanded size 6, the header id and a checksum of 0.
// The sum it returns is then checked against the entry's, and the walk continues to the "!" entry.
TEST_F(WalkTest, CustomEntryGoesToOnExpandWithItsFields) {
  TKQInstCompress c;
  c.OnExpand = [](TStream& dest, TStream& source, int32_t sourceSize, int32_t destSize,
                  const String& id, int32_t& checksum) {
    EXPECT_EQ(sourceSize, 3);
    EXPECT_EQ(destSize, 6);
    EXPECT_EQ(id, "CUS");
    EXPECT_EQ(checksum, 0);
    std::vector<uint8_t> in(3);
    source.ReadBuffer(in.data(), 3);
    in.insert(in.end(), in.begin(), in.end());
    dest.WriteBuffer(in.data(), 6);
    checksum = static_cast<int32_t>(ByteSum(in));
  };
  const auto archive = ArchiveBuilder("CUS")
                           .Entry({"a", Bytes("xyz"), kMethodCustom, 6,
                                   static_cast<int32_t>(ByteSum(Bytes("xyzxyz")))})
                           .Stored("a", Bytes("!"))
                           .Build();
  EXPECT_EQ(Expand(archive, "a", c), Bytes("xyzxyz!"));
}

// Bytes are written before the checksum rule runs, so the failing RLE entry's "ab" stays after
// "first".
TEST_F(WalkTest, FailureKeepsWhatWasWrittenBefore) {
  const auto archive = ArchiveBuilder()
                           .Stored("a", Bytes("first"))
                           .Entry({"a", Bytes("ab"), kMethodRle, 2, 12345})
                           .Build();
  const auto path = dir_.Write("a.kqa", archive);
  TMemoryStream out;
  EXPECT_THROW(ExpandArchiveFile(path, out, "a"), EBadChecksum);
  EXPECT_EQ(out.Bytes(), Bytes("firstab"));
}

// The second run fails in the same way as the first, so the failed walk did not keep the file from
// being opened again.
TEST_F(WalkTest, ArchiveIsClosedAfterAFailure) {
  const auto path = dir_.Write("a.kqa", ArchiveBuilder().Entry({"a", {}, 7, 1, 5}).Build());
  TMemoryStream out;
  EXPECT_THROW(ExpandArchiveFile(path, out, "a"), EBadChecksum);
  EXPECT_THROW(ExpandArchiveFile(path, out, "a"), EBadChecksum);  // not "Cannot open file"
}

// Reports are percentages of the entry's data read so far, truncated. For example, 8192/20000
// gives 40, 16384/20000 gives 81, and the last block gives 100.
TEST_F(WalkTest, ProgressHandlerReachesTheEngine) {
  const auto data = std::vector<uint8_t>(20000, 'q');
  const auto archive =
      ArchiveBuilder()
          .Entry({"a", data, kMethodRle, 20000, static_cast<int32_t>(ByteSum(data))})
          .Build();
  const auto path = dir_.Write("a.kqa", archive);
  std::vector<int32_t> reports;
  TMemoryStream out;
  ExpandArchiveFile(path, out, "a", [&](int32_t& percent) { reports.push_back(percent); });
  EXPECT_EQ(reports, (std::vector<int32_t>{40, 81, 100}));
  EXPECT_EQ(out.Bytes(), data);
}

}  // namespace
}  // namespace kq
