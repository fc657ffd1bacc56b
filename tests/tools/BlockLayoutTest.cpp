// The blocks of a setup file are judged in one place: the engine opens block
// 2 and verify passes a file exactly when that judgement finds both blocks
// whole, and verify names the fault it found.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "../installer/FakeInstallerPlatform.h"
#include "KqpackFixture.h"
#include "installer/core/PayloadArchive.h"
#include "installer/product/FileDigests.h"
#include "layout/SetupLayout.h"
#include "runtime/LittleEndian.h"
#include "runtime/MemoryStream.h"
#include "tools/archivewriter/ArchiveWriter.h"

namespace kq {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes the length as kBlockLengthSize little-endian bytes, the form ReadSetupBlocks expects
// before each block.
void AppendLength(Bytes& file, int32_t length) {
  uint8_t field[kBlockLengthSize];
  detail::StoreLE32(field, length);
  file.insert(file.end(), field, field + kBlockLengthSize);
}

// A stub that holds the marker with its slot filled, then the two blocks.
struct SetupParts {
  Bytes stub;
  // Block 2 holds a.txt containing 'a'; block 1 holds the engine entry and the digest list for
  // block 2's file.
  Bytes block2 = WriteArchive({{"a.txt", {'a'}}}, {.method = kMethodStored});
  Bytes block1 = WriteArchive({{kEngineEntryName, {'M', 'Z'}}, FileList()}, {.method = kMethodStored});

  // The list records a.txt's SHA-256 and size 1, so it matches block 2 and a whole file passes
  // verify.
  static MemoryEntry FileList() {
    Sha256 hash;
    hash.Add(std::vector<uint8_t>{'a'});
    const std::string list = FormatFileDigests({{hash.Finish(), 1, "a.txt"}});
    return {kFileDigestsEntryName, {list.begin(), list.end()}};
  }

  // A 64-byte zero stub with the marker at 16, and the slot after it holding 64. The payload
  // offset therefore points at block 1's length field, right after the stub.
  SetupParts() {
    stub.assign(64, 0);
    const std::string marker = SetupMarker();
    std::copy(marker.begin(), marker.end(), stub.begin() + 16);
    detail::StoreLE32(&stub[16 + kMarkerLength], static_cast<int32_t>(stub.size()));
  }
  // An omitted length takes its block's true size. A given one replaces only the length field and
  // keeps the block's bytes, so each case breaks exactly one field.
  Bytes File(std::optional<int32_t> length1 = {}, std::optional<int32_t> length2 = {}) const {
    Bytes file = stub;
    AppendLength(file, length1.value_or(static_cast<int32_t>(block1.size())));
    file.insert(file.end(), block1.begin(), block1.end());
    AppendLength(file, length2.value_or(static_cast<int32_t>(block2.size())));
    file.insert(file.end(), block2.begin(), block2.end());
    return file;
  }
};

struct LayoutCase {
  const char* what;
  Bytes file;
  int faultyBlock;  // 0: both whole
  BlockFit fit;
};

TEST(BlockLayout, EngineAndVerifyFollowTheOneJudgement) {
  const SetupParts parts;
  const Bytes whole = parts.File();
  const auto size1 = static_cast<int32_t>(parts.block1.size());
  const auto size2 = static_cast<int32_t>(parts.block2.size());
  // 0x7FFFFFFF is the largest int32. "Cut off" keeps the stub, block 1's 4-byte length, block 1
  // and two of block 2's four length bytes. "Missing" stops right after block 1.
  const LayoutCase cases[] = {
      {"both blocks whole", whole, 0, BlockFit::kFits},
      {"block 1 empty", parts.File(0), 1, BlockFit::kEmpty},
      {"block 1 negative", parts.File(-1), 1, BlockFit::kNegative},
      {"block 1 longer than the file", parts.File(0x7FFFFFFF), 1, BlockFit::kPastTheEnd},
      {"block 2 empty", parts.File({}, 0), 2, BlockFit::kEmpty},
      {"block 2 negative", parts.File({}, -size2), 2, BlockFit::kNegative},
      {"block 2 one byte short", Bytes(whole.begin(), whole.end() - 1), 2, BlockFit::kPastTheEnd},
      {"block 2's length cut off",
       Bytes(whole.begin(), whole.begin() + std::ssize(parts.stub) + 4 + size1 + 2), 2,
       BlockFit::kLengthCutOff},
      {"block 2's length missing",
       Bytes(whole.begin(), whole.begin() + std::ssize(parts.stub) + 4 + size1), 2,
       BlockFit::kLengthCutOff},
  };
  test::TempDir dir;
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStream stream(c.file);
    const SetupBlocks blocks = ReadSetupBlocks(stream);
    ASSERT_TRUE(blocks.HasPayload());
    EXPECT_EQ(blocks.Whole(), c.faultyBlock == 0);
    // Judges block 2 when that is the faulty one, otherwise block 1; in the whole case block 1
    // must fit.
    const PayloadBlock* judged = c.faultyBlock == 2 ? &*blocks.second : &blocks.first;
    EXPECT_EQ(judged->fit, c.fit);
    if (c.faultyBlock == 1) {
      EXPECT_FALSE(blocks.second);  // nothing is read behind a faulty block 1
    }

    // The engine opens block 2, and only a whole one.
    test::FakeInstallerPlatform platform;
    platform.AddFile("C:\\setup.exe", c.file);
    std::optional<int64_t> opened;
    // A faulty file must make OpenPayloadBlock throw with "cut short" in its message, leaving
    // opened empty; a whole file opens block 2 at its true size.
    try {
      opened = OpenPayloadBlock(platform, "C:\\setup.exe")->Size();
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("cut short"), std::string::npos) << e.what();
    }
    EXPECT_EQ(opened, c.faultyBlock == 0 ? std::optional<int64_t>(size2) : std::nullopt);

    // verify passes the whole file and names the faulty block's fault.
    const std::string path = dir.Write("setup.exe", c.file);
    // verify with -q must exit 0 exactly when both blocks are whole.
    const test::RunResult verified = test::RunKqpackWith({"verify", path, "-q"});
    EXPECT_EQ(verified.code == 0, c.faultyBlock == 0) << verified.err;
    if (c.faultyBlock != 0) {
      // Verify's error must read "block N: " followed by DescribeBlockFit's text for the judged
      // block and the file's size.
      const std::string expected = "block " + std::to_string(c.faultyBlock) + ": " +
                                   DescribeBlockFit(*judged, std::ssize(c.file));
      EXPECT_NE(verified.err.find(expected), std::string::npos) << verified.err;
    }
  }
}

}  // namespace
}  // namespace kq
