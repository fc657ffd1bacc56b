// LZH1 entries expanded through the archive component: the engine feeds the
// decoder, descrambles with the key, and the checksum judges the result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/ArchiveFormat.h"
#include "archive/InstCompress.h"
#include "codecs/lzh1/Lzh1Encode.h"
#include "runtime/MemoryStream.h"
#include "tests/codecs/lzh1/Lzh1TestData.h"
#include "tests/common/ArchiveBuilder.h"
#include "tests/common/TempDir.h"

namespace kq {
namespace {

using Bytes = std::vector<uint8_t>;

// An LZH1 entry of `content`, checksummed and, with lock flag 2, scrambled
// with `key` as a writer would.
test::RawEntry Lzh1Entry(const std::string& name, const Bytes& content, int32_t lockFlag,
                         int32_t key) {
  // Only lock flag kLockScrambled scrambles the data. The checksum is over the plain content, with
  // the lock state (any flag above 0) and the key passed to EntryChecksum.
  Bytes data = Lzh1Encode(content);
  if (lockFlag == kLockScrambled) ScrambleWithKey(data, key);
  return {name,
          data,
          kMethodLzh1,
          static_cast<int32_t>(content.size()),
          EntryChecksum(ByteSum(content), lockFlag > 0, key),
          lockFlag};
}

TEST(Lzh1ArchiveTest, ExpandsPlainAndScrambledEntries) {
  test::TempDir dir;
  // The engine is the installed DLL when there is one, and 150000 run bytes otherwise.
  const Bytes engine = lzh1test::WindowsDll().value_or(lzh1test::RunBytes(150000, 12));
  const Bytes readme = lzh1test::TextBytes(20000, 13);
  const int32_t key = 0x5A17C3E9;
  for (int32_t lockFlag : {kLockNone, kLockLocked, kLockScrambled}) {
    const auto path =
        dir.Write("a.spis", test::ArchiveBuilder("LZH")
                                .Entry(Lzh1Entry("readme.txt", readme, lockFlag, key))
                                .Entry(Lzh1Entry("Installer\\KQInstall.exe", engine, lockFlag, key))
                                .Stored("after.txt", {1, 2, 3})
                                .Build());
    TKQInstCompress component;
    // The component gets the key only for locked and scrambled entries; a plain entry is read with
    // key 0.
    component.Key = lockFlag > 0 ? key : 0;
    TMemoryStream output;
    component.ExpandFile(path, output, "installer\\kqinstall.exe");
    EXPECT_TRUE(output.Bytes() == engine) << "lock flag " << lockFlag;
  }
}

TEST(Lzh1ArchiveTest, WrongKeyOnScrambledEntryIsReported) {
  test::TempDir dir;
  const auto path = dir.Write(
      "a.spis",
      test::ArchiveBuilder("LZH")
          .Entry(Lzh1Entry("data.bin", lzh1test::TextBytes(30000, 14), kLockScrambled, 0x01020304))
          .Build());
  TKQInstCompress component;
  // One bit away from the writer's key, and that must be reported as EInvalidKey.
  component.Key = 0x01020305;
  TMemoryStream output;
  EXPECT_THROW(component.ExpandFile(path, output, "data.bin"), EInvalidKey);
}

TEST(Lzh1ArchiveTest, CorruptDataFailsTheChecksum) {
  test::TempDir dir;
  test::RawEntry entry = Lzh1Entry("data.bin", lzh1test::TextBytes(10000, 15), kLockNone, 0);
  // One bit flipped in the middle of the packed data; the mismatch must surface as EBadChecksum.
  entry.data[entry.data.size() / 2] ^= 0x10;
  const auto path = dir.Write("a.spis", test::ArchiveBuilder("LZH").Entry(entry).Build());
  TKQInstCompress component;
  TMemoryStream output;
  EXPECT_THROW(component.ExpandFile(path, output, "data.bin"), EBadChecksum);
}

}  // namespace
}  // namespace kq
