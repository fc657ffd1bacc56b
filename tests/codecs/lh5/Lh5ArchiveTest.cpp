// LH5 entries through TKQInstCompress::ExpandFile: plain, locked, scrambled,
// and corrupt code tables in unlocked and locked entries.
#include <gtest/gtest.h>

#include "Lh5TestData.h"
#include "archive/InstCompress.h"
#include "codecs/Lh5Encode.h"
#include "runtime/MemoryStream.h"
#include "tests/support/ExternalTool.h"

namespace kq::test {
namespace {

constexpr int32_t kKey = 0x1234ABCD;

ArchiveEntrySpec Lh5Entry(const std::vector<uint8_t>& content, int32_t lockFlag = 0) {
  ArchiveEntrySpec e;
  e.data = Lh5Encode(content);
  e.expandedSize = static_cast<int32_t>(content.size());
  e.lockFlag = lockFlag;
  e.checksum = EntryChecksum(ByteSum(content), lockFlag > 0, kKey);
  if (lockFlag == kLockScrambled) ScrambleWithKey(e.data, kKey);
  return e;
}

// A header with a length code of one length: not a complete code.
std::vector<uint8_t> BadTableStream() {
  std::vector<uint8_t> out;
  lh5::BitWriter bits(out);
  bits.Put(1, 16);
  PutShortLengths(bits, {1, 0, 0}, 5, 3, 0);
  bits.Flush();
  return out;
}

std::vector<uint8_t> Expand(const std::filesystem::path& archive, int32_t key = 0) {
  TKQInstCompress reader;
  reader.Key = key;
  TMemoryStream output;
  reader.ExpandFile(archive.string(), output, "Installer\\KQInstall.exe");
  return output.Bytes();
}

TEST(Lh5Archive, ExpandsEntriesBackToBack) {
  ScratchDir dir;
  const auto text = TextBytes();
  const auto dll = WindowsDll();
  WriteArchiveFile(dir / "a.spi", {Lh5Entry(text), Lh5Entry(dll), Lh5Entry({'x'})});
  std::vector<uint8_t> expected = text;
  expected.insert(expected.end(), dll.begin(), dll.end());
  expected.push_back('x');
  EXPECT_TRUE(Expand(dir / "a.spi") == expected);
}

TEST(Lh5Archive, LockedAndScrambledEntriesExpandWithTheKey) {
  ScratchDir dir;
  const auto text = TextBytes();
  for (int32_t lock : {kLockLocked, kLockScrambled}) {
    WriteArchiveFile(dir / "k.spi", {Lh5Entry(text, lock)});
    EXPECT_TRUE(Expand(dir / "k.spi", kKey) == text) << "lock flag " << lock;
    EXPECT_THROW(Expand(dir / "k.spi"), EInvalidKey) << "lock flag " << lock;
  }
}

TEST(Lh5Archive, BadTableIsReportedAsSuchOrAsAMissingKey) {
  ScratchDir dir;
  auto entry = [](int32_t lock) {
    ArchiveEntrySpec e;
    e.data = BadTableStream();
    e.expandedSize = 10;
    e.lockFlag = lock;
    if (lock == kLockScrambled) ScrambleWithKey(e.data, kKey);
    return e;
  };
  WriteArchiveFile(dir / "u.spi", {entry(0)});
  try {
    Expand(dir / "u.spi");
    ADD_FAILURE() << "no exception";
  } catch (const ELZHBadDecodeTable& e) {
    EXPECT_STREQ(e.what(), "Bad decode table in archive!");
  }
  for (int32_t lock : {kLockLocked, kLockScrambled}) {
    WriteArchiveFile(dir / "l.spi", {entry(lock)});
    EXPECT_THROW(Expand(dir / "l.spi", kKey), EInvalidKey) << "lock flag " << lock;
  }
}

TEST(Lh5Archive, TruncatedEntryFailsTheChecksum) {
  ScratchDir dir;
  auto e = Lh5Entry(TextBytes());
  e.data.resize(e.data.size() - 40);
  WriteArchiveFile(dir / "t.spi", {e});
  EXPECT_THROW(Expand(dir / "t.spi"), EBadChecksum);
}

}  // namespace
}  // namespace kq::test
