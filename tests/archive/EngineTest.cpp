// The expansion engine: block reads, progress and cancel, block writes, the
// key cycle, the output allowance and the byte sum. RLE serves as the decoder
// here, since literals pass through it unchanged.
#include <gtest/gtest.h>

#include "archive/ExpansionEngine.h"
#include "archive/InstCompress.h"
#include "runtime/MemoryStream.h"
#include "tests/common/TestStreams.h"

namespace kq {
namespace {

using test::Bytes;
using test::RecordingStream;

// Literal bytes only (no RLE marker), so that output equals input.
std::vector<uint8_t> Literals(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i % 0x90);
  return v;
}

struct RunResult {
  std::vector<int32_t> reports;
  int32_t checksum = -12345;
};

RunResult RunRle(TKQInstCompress& c, TStream& source, TStream& dest, int32_t compressedSize,
           bool descramble = false) {
  RunResult run;
  RunCodec(c, dest, source, compressedSize, 0, kMethodRle, run.checksum, descramble);
  return run;
}

TEST(Engine, ProgressFiguresFollowTheBlockReads) {
  struct Case {
    int32_t compressedSize;
    size_t reads;
    int32_t first, second, last;
  };
  const Case cases[] = {
      {20000, 3, 40, 81, 100},
      {250000, 31, 3, 6, 100},
      {1000000, 123, 0, 1, 100},
      {8192, 1, 100, -1, 100},
  };
  for (const auto& c : cases) {
    TKQInstCompress component;
    std::vector<int32_t> reports;
    component.OnShowProgress = [&](int32_t& percent) { reports.push_back(percent); };
    RecordingStream source(Literals(static_cast<size_t>(c.compressedSize) + 100));
    test::NullStream dest;
    RunRle(component, source, dest, c.compressedSize);
    ASSERT_EQ(reports.size(), c.reads) << c.compressedSize;
    EXPECT_EQ(reports.front(), c.first) << c.compressedSize;
    if (c.reads > 1) {
      EXPECT_EQ(reports[1], c.second) << c.compressedSize;
    }
    EXPECT_EQ(reports.back(), c.last) << c.compressedSize;
    // Requests never exceed a block nor the entry; the exhausted entry is not asked again.
    EXPECT_EQ(source.reads.size(), c.reads);
    EXPECT_EQ(source.reads.back(), (c.compressedSize - 1) % 8192 + 1);
    EXPECT_EQ(source.Position(), c.compressedSize);
  }
}

TEST(Engine, ZeroOrNegativeCompressedSizeTouchesNoStream) {
  for (int32_t size : {0, -5}) {
    TKQInstCompress c;
    int reports = 0;
    c.OnShowProgress = [&](int32_t&) { ++reports; };
    RecordingStream source(Bytes("abc"));
    RecordingStream dest;
    const RunResult run = RunRle(c, source, dest, size);
    EXPECT_TRUE(source.reads.empty());
    EXPECT_TRUE(dest.writes.empty());
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(run.checksum, 0);
  }
}

TEST(Engine, SourceShorterThanEntryEndsInput) {
  TKQInstCompress c;
  RecordingStream source(Bytes("abc"));
  TMemoryStream dest;
  const RunResult run = RunRle(c, source, dest, 100);
  EXPECT_EQ(dest.Bytes(), Bytes("abc"));
  EXPECT_EQ(run.checksum, 294);
}

TEST(Engine, WritesWholeBlocksAndTheRestAtTheEnd) {
  const std::pair<size_t, std::vector<int32_t>> cases[] = {
      {1, {1}}, {8192, {8192}}, {8193, {8192, 1}}, {20000, {8192, 8192, 3616}}};
  for (const auto& [size, writes] : cases) {
    TKQInstCompress c;
    const auto data = Literals(size);
    TMemoryStream source(data);
    RecordingStream dest;
    const RunResult run = RunRle(c, source, dest, static_cast<int32_t>(size));
    EXPECT_EQ(dest.writes, writes) << size;
    EXPECT_EQ(dest.Bytes(), data) << size;
    EXPECT_EQ(run.checksum, static_cast<int32_t>(ByteSum(data))) << size;
  }
}

TEST(Engine, DescramblesWithTheKeyCycle) {
  const std::vector<uint8_t> plain = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x01};
  struct Case {
    int32_t key;
    bool descramble;
    std::vector<uint8_t> stored;
  };
  const Case cases[] = {
      // key bytes, least significant first: 0x04 0x03 0x02 0x01
      {0x01020304, true, {0x14, 0x23, 0x32, 0x41, 0x54, 0x63, 0x72, 0x81, 0x05}},
      {0x01020304, false, plain},
      {0, true, plain},
  };
  for (const auto& c : cases) {
    TKQInstCompress component;
    component.Key = c.key;
    TMemoryStream source(c.stored);
    TMemoryStream dest;
    RunRle(component, source, dest, static_cast<int32_t>(c.stored.size()), c.descramble);
    EXPECT_EQ(dest.Bytes(), plain) << c.key << c.descramble;
  }
}

TEST(Engine, KeyCycleRunsAcrossBlocks) {
  const int32_t key = static_cast<int32_t>(0xA1B2C3D4);
  const auto plain = Literals(8192 * 2 + 3);
  auto stored = plain;
  ScrambleWithKey(stored, key);
  TKQInstCompress c;
  c.Key = key;
  TMemoryStream source(stored);
  TMemoryStream dest;
  RunRle(c, source, dest, static_cast<int32_t>(stored.size()), true);
  EXPECT_EQ(dest.Bytes(), plain);
}

TEST(Engine, KeyAndHandlerAreTakenAtTheStart) {
  TKQInstCompress c;
  c.Key = 0x01010101;
  int calls = 0;
  c.OnShowProgress = [&](int32_t&) {
    ++calls;
    c.Key = 0x7F7F7F7F;
    c.OnShowProgress = {};
  };
  auto stored = Literals(9000);
  ScrambleWithKey(stored, 0x01010101);
  TMemoryStream source(stored);
  TMemoryStream dest;
  RunRle(c, source, dest, 9000, true);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(dest.Bytes(), Literals(9000));
}

TEST(Engine, CancelAtFirstBlockOfRleWritesNothing) {
  TKQInstCompress c;
  c.OnShowProgress = [](int32_t& percent) { percent = -1; };
  TMemoryStream source(Literals(100));
  RecordingStream dest;
  const RunResult run = RunRle(c, source, dest, 100);
  EXPECT_TRUE(dest.writes.empty());
  EXPECT_EQ(run.checksum, 0);
}

TEST(Engine, ProgressHandlerErrorLeavesPendingOutputUnwritten) {
  TKQInstCompress c;
  int calls = 0;
  c.OnShowProgress = [&](int32_t&) {
    if (++calls == 3) throw EInvalidKey();
  };
  TMemoryStream source(Literals(20000));
  RecordingStream dest;
  int32_t checksum = 77;
  EXPECT_THROW(RunCodec(c, dest, source, 20000, 0, kMethodRle, checksum, false), EInvalidKey);
  EXPECT_EQ(dest.writes, (std::vector<int32_t>{8192}));  // the second block was still pending
  EXPECT_EQ(checksum, 77);
}

TEST(Engine, OutputAllowanceEndsAt2To31Minus1Bytes) {
  // 'A' then endless runs of 254 bytes: 2^31 - 1 bytes are allowed, the next raises.
  TKQInstCompress c;
  test::GeneratedStream source([](int64_t i) -> uint8_t {
    if (i == 0) return 'A';
    return (i % 2) ? 0x94 : 0xFF;
  });
  test::NullStream dest;
  int32_t checksum = 0;
  EXPECT_THROW(RunCodec(c, dest, source, INT32_MAX, 0, kMethodRle, checksum, false),
               EUnableToCompress);
  EXPECT_EQ(dest.written, 2147483647 / 8192 * 8192);  // whole blocks only
}

}  // namespace
}  // namespace kq
