// The expansion engine: block reads, progress and cancel, block writes, the
// key cycle, the output allowance and the byte sum. RLE serves as the decoder
// here, since literals pass through it unchanged.
#include <gtest/gtest.h>

#include "archive/ArchiveFormat.h"
#include "archive/ExpansionEngine.h"
#include "archive/InstCompressErrors.h"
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

RunResult RunRle(const EngineSettings& settings, TStream& source, TStream& dest,
                 int32_t compressedSize, bool descramble = false) {
  RunResult run;
  RunCodec(settings, dest, source, compressedSize, 0, kMethodRle, run.checksum, descramble);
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
    EngineSettings settings;
    std::vector<int32_t> reports;
    settings.progressEvent = [&](int32_t& percent) { reports.push_back(percent); };
    RecordingStream source(Literals(static_cast<size_t>(c.compressedSize) + 100));
    test::NullStream dest;
    RunRle(settings, source, dest, c.compressedSize);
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
    EngineSettings c;
    int reports = 0;
    c.progressEvent = [&](int32_t&) { ++reports; };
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
  EngineSettings c;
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
    EngineSettings c;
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
    TMemoryStream source(c.stored);
    TMemoryStream dest;
    RunRle({c.key, {}}, source, dest, static_cast<int32_t>(c.stored.size()), c.descramble);
    EXPECT_EQ(dest.Bytes(), plain) << c.key << c.descramble;
  }
}

TEST(Engine, KeyCycleRunsAcrossBlocks) {
  const int32_t key = static_cast<int32_t>(0xA1B2C3D4);
  const auto plain = Literals(8192 * 2 + 3);
  auto stored = plain;
  ScrambleWithKey(stored, key);
  TMemoryStream source(stored);
  TMemoryStream dest;
  RunRle({key, {}}, source, dest, static_cast<int32_t>(stored.size()), true);
  EXPECT_EQ(dest.Bytes(), plain);
}

TEST(Engine, CancelAtFirstBlockOfRleWritesNothing) {
  EngineSettings c;
  c.progressEvent = [](int32_t& percent) { percent = -1; };
  TMemoryStream source(Literals(100));
  RecordingStream dest;
  const RunResult run = RunRle(c, source, dest, 100);
  EXPECT_TRUE(dest.writes.empty());
  EXPECT_EQ(run.checksum, 0);
}

TEST(Engine, ProgressHandlerErrorLeavesPendingOutputUnwritten) {
  EngineSettings c;
  int calls = 0;
  c.progressEvent = [&](int32_t&) {
    if (++calls == 3) throw EInvalidKey();
  };
  TMemoryStream source(Literals(20000));
  RecordingStream dest;
  int32_t checksum = 77;
  EXPECT_THROW(RunCodec(c, dest, source, 20000, 0, kMethodRle, checksum, false), EInvalidKey);
  EXPECT_EQ(dest.writes, (std::vector<int32_t>{8192}));  // the second block was still pending
  EXPECT_EQ(checksum, 77);
}

// RLE data that expands to exactly `size` bytes (2 or more): 'A', then runs
// of 254 copies (0x94 0xFF), closed by one run of 1 to 254 copies.
class RleRuns {
 public:
  explicit RleRuns(int64_t size) : fullRuns_((size - 2) / 254), tail_(size - 254 * fullRuns_) {}
  int32_t CompressedSize() const { return static_cast<int32_t>(1 + 2 * (fullRuns_ + 1)); }
  uint8_t operator()(int64_t i) const {
    if (i == 0) return 'A';
    if (i % 2 == 1) return 0x94;  // the run marker
    return (i - 1) / 2 < fullRuns_ ? 0xFF : static_cast<uint8_t>(tail_);
  }

 private:
  int64_t fullRuns_;
  int64_t tail_;  // the last run's count byte: one more than its copies
};

TEST(Engine, OutputAllowanceIsExactly2To31Minus1Bytes) {
  struct Case {
    int64_t size;
    bool raises;
    int64_t written;
  };
  const Case cases[] = {
      {2147483647, false, 2147483647},
      // The 2^31st byte raises; only the whole blocks before it were written.
      {2147483648, true, 2147483647 / 8192 * 8192},
  };
  for (const Case& c : cases) {
    const RleRuns runs(c.size);
    test::GeneratedStream source(runs);
    test::NullStream dest;
    int32_t checksum = 0;
    bool raised = false;
    try {
      RunCodec({}, dest, source, runs.CompressedSize(), 0, kMethodRle, checksum, false);
    } catch (const EUnableToCompress&) {
      raised = true;
    }
    EXPECT_EQ(raised, c.raises) << c.size;
    EXPECT_EQ(dest.written, c.written) << c.size;
    EXPECT_EQ(source.Position(), runs.CompressedSize()) << c.size;
  }
}

}  // namespace
}  // namespace kq
