// LH5 entries through TKQInstCompress::ExpandFile: plain, locked, scrambled,
// and corrupt code tables in unlocked and locked entries.
#include <gtest/gtest.h>

#include "Lh5TestData.h"
#include "archive/InstCompress.h"
#include "codecs/lh5/Lh5Encode.h"
#include "runtime/MemoryStream.h"
#include "tests/common/ArchiveBuilder.h"
#include "tests/common/TempDir.h"

namespace kq::test {
namespace {

// The key used both to build locked and scrambled entries and to read them back.
constexpr int32_t kKey = 0x1234ABCD;
const std::string kEntryName = "Installer\\KQInstall.exe";

// The checksum comes from the byte sum of the plain content, not of the stored data, so it is
// computed before a scrambled entry's data is scrambled with the key.
RawEntry Lh5Entry(const std::vector<uint8_t>& content, int32_t lockFlag = 0) {
  RawEntry e{kEntryName, Lh5Encode(content), kMethodLh5};
  e.expandedSize = static_cast<int32_t>(content.size());
  e.lockFlag = lockFlag;
  e.checksum = EntryChecksum(ByteSum(content), lockFlag > 0, kKey);
  if (lockFlag == kLockScrambled) ScrambleWithKey(e.data, kKey);
  return e;
}

// A header with a length code of one length: not a complete code.
RawEntry BadTableEntry(int32_t lockFlag) {
  RawEntry e{kEntryName, {}, kMethodLh5};
  lh5::BitWriter bits(e.data);
  // The 16-bit block symbol count of 1 comes before the length code, so the decoder reaches the
  // broken table right away.
  bits.Put(1, 16);
  PutShortLengths(bits, {1, 0, 0}, 5, 3, 0);
  bits.Flush();
  // A nonzero expanded size makes the reader start decoding, so the bad table is actually read.
  e.expandedSize = 10;
  e.lockFlag = lockFlag;
  if (lockFlag == kLockScrambled) ScrambleWithKey(e.data, kKey);
  return e;
}

// The key defaults to 0, so callers that pass none read locked entries without the right key.
std::vector<uint8_t> Expand(const std::string& archive, int32_t key = 0) {
  TKQInstCompress reader;
  reader.Key = key;
  TMemoryStream output;
  reader.ExpandFile(archive, output, kEntryName);
  return output.Bytes();
}

TEST(Lh5Archive, ExpandsEntriesBackToBack) {
  // Each entry is found only if the one before was read exactly to its end.
  TempDir dir;
  const auto text = TextBytes();
  const auto dll = WindowsDll();
  const auto path = dir.Write("a.spi", ArchiveBuilder("LH5")
                                           .Entry(Lh5Entry(text))
                                           .Entry(Lh5Entry(dll))
                                           .Entry(Lh5Entry({'x'}))
                                           .Build());
  std::vector<uint8_t> expected = text;
  expected.insert(expected.end(), dll.begin(), dll.end());
  expected.push_back('x');
  EXPECT_TRUE(Expand(path) == expected);
}

// Both locked and scrambled entries must expand with kKey and throw EInvalidKey when read with no
// key.
TEST(Lh5Archive, LockedAndScrambledEntriesExpandWithTheKey) {
  TempDir dir;
  const auto text = TextBytes();
  for (int32_t lock : {kLockLocked, kLockScrambled}) {
    const auto path = dir.Write("k.spi", ArchiveBuilder("LH5").Entry(Lh5Entry(text, lock)).Build());
    EXPECT_TRUE(Expand(path, kKey) == text) << "lock flag " << lock;
    EXPECT_THROW(Expand(path), EInvalidKey) << "lock flag " << lock;
  }
}

TEST(Lh5Archive, BadTableIsReportedAsSuchOrAsAMissingKey) {
  TempDir dir;
  const auto unlocked = dir.Write("u.spi", ArchiveBuilder("LH5").Entry(BadTableEntry(0)).Build());
  try {
    Expand(unlocked);
    ADD_FAILURE() << "no exception";
  } catch (const ELZHBadDecodeTable& e) {
    EXPECT_STREQ(e.what(), "Bad decode table in archive!");
  }
  // In a locked or scrambled entry, even the correct key turns the bad table into EInvalidKey
  // rather than ELZHBadDecodeTable.
  for (int32_t lock : {kLockLocked, kLockScrambled}) {
    const auto path = dir.Write("l.spi", ArchiveBuilder("LH5").Entry(BadTableEntry(lock)).Build());
    EXPECT_THROW(Expand(path, kKey), EInvalidKey) << "lock flag " << lock;
  }
}

TEST(Lh5Archive, TruncatedEntryFailsTheChecksum) {
  TempDir dir;
  auto e = Lh5Entry(TextBytes());
  // The decoder reads zero bits past the end instead of failing, so the cut stream still decodes
  // to the full size, and only the checksum shows the damage.
  e.data.resize(e.data.size() - 40);
  EXPECT_THROW(Expand(dir.Write("t.spi", ArchiveBuilder("LH5").Entry(e).Build())), EBadChecksum);
}

}  // namespace
}  // namespace kq::test
