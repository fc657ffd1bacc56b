// The fast decoder against the step-by-step reference on valid, damaged,
// truncated and random streams: the same reads and writes in the same order,
// and the same refusals. A second port hands out input in blocks, as the
// expansion engine does, and lets the fast decoder take held bytes and write
// runs; there the block reads, cancels and every written byte must come in the
// same order.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "Lh5ReferenceDecoder.h"
#include "Lh5TestData.h"
#include "codecs/lh5/Lh5Decode.h"
#include "codecs/lh5/Lh5Encode.h"
#include "tests/common/BlockCodecPort.h"

namespace kq::test {
namespace {

// The decoder's bad-table refusal, thrown by LoggingPort so that Capture can tell it apart from
// any other exception, which escapes and fails the test.
struct BadTable : std::runtime_error {
  BadTable() : std::runtime_error("bad table") {}
};

// Records every read (as -1) and every written byte, in order.
class LoggingPort {
 public:
  // The port keeps only a view of the input, so the stream must outlive it.
  explicit LoggingPort(std::span<const uint8_t> input) : input_(input) {}
  // Each read is logged as -1 before its byte is returned, so reads past the end show up in the
  // log too; those return 0 and set the exhausted flag, and any later successful read clears it.
  uint8_t ReadCodecByte() {
    log.push_back(-1);
    if (position_ < input_.size()) {
      exhausted_ = false;
      return input_[position_++];
    }
    exhausted_ = true;
    return 0;
  }
  bool InputExhausted() const { return exhausted_; }
  void WriteCodecByte(uint8_t b) {
    // Writes stop at about kLogLimit (1,048,576) log entries with std::length_error, which keeps a
    // runaway decode from growing the log without bound; reads are not checked.
    if (log.size() > kLogLimit) throw std::length_error("log limit");
    log.push_back(b);
  }
  [[noreturn]] void RaiseBadDecodeTable() { throw BadTable(); }

  static constexpr size_t kLogLimit = 1 << 20;
  std::vector<int> log;

 private:
  std::span<const uint8_t> input_;
  size_t position_ = 0;
  bool exhausted_ = false;
};

// Only CaptureBlocks sets overLimit.
struct Outcome {
  std::vector<int> log;
  bool badTable = false;
  bool overLimit = false;
};

template <class Run>
Outcome Capture(std::span<const uint8_t> stream, Run run) {
  LoggingPort port(stream);
  Outcome o;
  try {
    run(port);
  } catch (const BadTable&) {
    o.badTable = true;
  }
  o.log = std::move(port.log);
  return o;
}

// Returns whether both refused the stream.
bool ExpectSameAsReference(std::span<const uint8_t> stream, int32_t size, const std::string& what) {
  // Each decoder gets a fresh port over the same stream, and their whole logs are compared, so the
  // order of reads and writes must match, not just the output.
  const Outcome fast = Capture(stream, [&](LoggingPort& p) { Lh5Decode(p, size); });
  const Outcome reference = Capture(stream, [&](LoggingPort& p) {
    auto d = std::make_unique<ReferenceLh5Decoder<LoggingPort>>(p);
    d->Decode(size);
  });
  EXPECT_EQ(fast.badTable, reference.badTable) << what;
  EXPECT_EQ(fast.log.size(), reference.log.size()) << what;
  EXPECT_TRUE(fast.log == reference.log) << what;
  // The flag comes from the fast decoder alone; the check above has already required the reference
  // to agree.
  return fast.badTable;
}

struct BlockCase {
  size_t blockSize;
  int cancelBlock;
  size_t outputLimit;
};

Outcome CaptureBlocks(std::span<const uint8_t> stream, const BlockCase& c, bool reference,
                      int32_t size) {
  // All three case fields go straight to BlockCodecPort.
  BlockCodecPort port(stream, c.blockSize, c.cancelBlock, c.outputLimit);
  Outcome o;
  try {
    if (reference) {
      auto d = std::make_unique<ReferenceLh5Decoder<BlockCodecPort>>(port);
      d->Decode(size);
    } else {
      Lh5Decode(port, size);
    }
  } catch (const BlockPortBadTable&) {
    // Refusals and output-limit errors are recorded rather than rethrown, so that both runs finish
    // and their outcomes can be compared.
    o.badTable = true;
  } catch (const std::length_error&) {
    o.overLimit = true;
  }
  // Held bytes are taken only while the input is not exhausted.
  EXPECT_FALSE(port.overTaken);
  EXPECT_EQ(port.takenWhileExhausted, 0u);
  o.log = std::move(port.log);
  return o;
}

bool ExpectSameWithBlocks(std::span<const uint8_t> stream, int32_t size, const BlockCase& c,
                          const std::string& what) {
  const Outcome fast = CaptureBlocks(stream, c, false, size);
  const Outcome reference = CaptureBlocks(stream, c, true, size);
  const std::string where = what + " block " + std::to_string(c.blockSize) + " cancel " +
                            std::to_string(c.cancelBlock) + " limit " +
                            std::to_string(c.outputLimit);
  EXPECT_EQ(fast.badTable, reference.badTable) << where;
  EXPECT_EQ(fast.overLimit, reference.overLimit) << where;
  EXPECT_EQ(fast.log.size(), reference.log.size()) << where;
  EXPECT_TRUE(fast.log == reference.log) << where;
  return fast.badTable;
}

// Block sizes range from 1 to 8192 and cluster around 8; cancelBlock of -1 and outputLimit of
// SIZE_MAX appear in the plain cases, and the last two rows limit the output, one of them to 1.
const BlockCase kBlockCases[] = {
    {1, -1, SIZE_MAX},  {2, -1, SIZE_MAX}, {3, -1, SIZE_MAX},   {7, -1, SIZE_MAX},
    {8, -1, SIZE_MAX},  {9, -1, SIZE_MAX}, {61, -1, SIZE_MAX},  {8192, -1, SIZE_MAX},
    {9, 0, SIZE_MAX},   {61, 1, SIZE_MAX}, {8192, 0, SIZE_MAX}, {8192, 1, SIZE_MAX},
    {13, 40, SIZE_MAX}, {500, -1, 12345},  {61, -1, 1},
};

// mixed is 6,000 text bytes, 3,000 random bytes, 700 zeros and 7,000 more text bytes, 16,700 in
// all, so TextBytes must hold at least 16,000 bytes.
std::vector<std::vector<uint8_t>> Sources() {
  const auto text = TextBytes();
  std::vector<uint8_t> mixed(text.begin(), text.begin() + 6000);
  const auto noise = RandomBytes(3000, 11);
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  mixed.insert(mixed.end(), 700, 0);
  mixed.insert(mixed.end(), text.begin() + 9000, text.begin() + 16000);
  std::vector<uint8_t> skewed = RandomBytes(20000, 12);
  // Bytes that are multiples of 3 stay as they are, and the rest fall to 0..4: 9 stays 9, while 7
  // becomes 2, so five values dominate and the rare ones get long codes.
  for (auto& b : skewed) b = static_cast<uint8_t>(b % 3 == 0 ? b : b % 5);  // long codes
  return {mixed, skewed, std::vector<uint8_t>(text.begin(), text.begin() + 300)};
}

TEST(Lh5Differential, ValidStreamsAtTheirSizeAndAroundIt) {
  for (const auto& source : Sources()) {
    const auto stream = Lh5Encode(source);
    const auto size = static_cast<int32_t>(source.size());
    // Besides the exact size, this tries one byte short, one over, 5,000 over (running on past the
    // stream), and the edge sizes 1, -1 and 0.
    for (int32_t s : {size, size - 1, size + 1, size + 5000, 1, -1, 0})
      ExpectSameAsReference(stream, s, "size " + std::to_string(s));
  }
}

TEST(Lh5Differential, DamagedAndTruncatedStreams) {
  std::mt19937 rng(99);
  int refused = 0, decoded = 0;
  for (const auto& source : Sources()) {
    const auto valid = Lh5Encode(source);
    const auto size = static_cast<int32_t>(source.size());
    for (int round = 0; round < 150; ++round) {
      auto stream = valid;
      const int flips = 1 + static_cast<int>(rng() % 4);
      // Damage concentrated on the first header, where the tables are.
      for (int k = 0; k < flips; ++k) {
        // Half the flips fall in the first 64 bytes, or the whole stream if it is shorter.
        const size_t at =
            rng() % 2 ? rng() % std::min<size_t>(stream.size(), 64) : rng() % stream.size();
        stream[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
      }
      // Every fifth round also cuts the stream to a random length shorter than it is.
      if (round % 5 == 0) stream.resize(rng() % stream.size());
      (ExpectSameAsReference(stream, size, "round " + std::to_string(round)) ? refused : decoded)++;
    }
  }
  // Both outcomes occur, so both paths are compared.
  EXPECT_GT(refused, 20);
  EXPECT_GT(decoded, 20);
}

TEST(Lh5Differential, BlockReadsCancelsAndWritesInTheSameOrder) {
  for (const auto& source : Sources()) {
    const auto stream = Lh5Encode(source);
    const auto size = static_cast<int32_t>(source.size());
    for (const BlockCase& c : kBlockCases) {
      // Each case is tried at the exact size, well past the end, and at size 1.
      for (int32_t s : {size, size + 5000, 1})
        ExpectSameWithBlocks(stream, s, c, "size " + std::to_string(s));
    }
  }
}

TEST(Lh5Differential, DamagedStreamsInBlocks) {
  std::mt19937 rng(5);
  int refused = 0, decoded = 0;
  for (const auto& source : Sources()) {
    const auto valid = Lh5Encode(source);
    const auto size = static_cast<int32_t>(source.size());
    for (int round = 0; round < 60; ++round) {
      auto stream = valid;
      const size_t at =
          rng() % 2 ? rng() % std::min<size_t>(stream.size(), 64) : rng() % stream.size();
      stream[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
      if (round % 4 == 0) stream.resize(rng() % stream.size());
      // Each round draws one random block case.
      const BlockCase& c = kBlockCases[rng() % std::size(kBlockCases)];
      (ExpectSameWithBlocks(stream, size, c, "round " + std::to_string(round)) ? refused
                                                                               : decoded)++;
    }
  }
  EXPECT_GT(refused, 5);
  EXPECT_GT(decoded, 5);
}

TEST(Lh5Differential, RandomBytes) {
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    // Streams of 0 to 199 random bytes, seeded by the round, are decoded with sizes of 0 to 2,999.
    const auto stream = RandomBytes(rng() % 200, static_cast<uint32_t>(round));
    ExpectSameAsReference(stream, static_cast<int32_t>(rng() % 3000),
                          "round " + std::to_string(round));
  }
}

}  // namespace
}  // namespace kq::test
