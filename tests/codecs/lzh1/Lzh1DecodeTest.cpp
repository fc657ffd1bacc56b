#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "codecs/lzh1/Lzh1Decode.h"
#include "codecs/lzh1/Lzh1SymbolWriter.h"
#include "tests/codecs/lzh1/Lzh1TestData.h"
#include "tests/common/MemoryCodecPort.h"

namespace kq {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Decode(const Bytes& input, int32_t size, size_t* readCalls = nullptr) {
  MemoryCodecPort port(input);
  Lzh1Decode(port, size);
  if (readCalls) *readCalls = port.ReadCalls();
  return port.Output();
}

Bytes Repeat(uint8_t byte, size_t n) {
  return Bytes(n, byte);
}

TEST(Lzh1DecodeTest, OffsetTablesFollowThePrefixCode) {
  struct Case {
    uint8_t b, high, length;
  };
  for (const Case& c : {Case{0x00, 0, 3}, Case{0x1F, 0, 3}, Case{0x20, 1, 4}, Case{0x2F, 1, 4},
                        Case{0x30, 2, 4}, Case{0x4F, 3, 4}, Case{0x50, 4, 5}, Case{0x8F, 11, 5},
                        Case{0x90, 12, 6}, Case{0x93, 12, 6}, Case{0xBF, 23, 6}, Case{0xC0, 24, 7},
                        Case{0xEF, 47, 7}, Case{0xF0, 48, 8}, Case{0xFF, 63, 8}}) {
    EXPECT_EQ(OffsetHighTable[c.b], c.high) << int{c.b};
    EXPECT_EQ(OffsetCodeLengthTable[c.b], c.length) << int{c.b};
  }
}

// Streams with a known expansion, and how many bytes the decoder asks for:
// a byte is fetched whenever a read starts with 8 bits or fewer in hand.
TEST(Lzh1DecodeTest, KnownStreams) {
  struct Case {
    const char* name;
    Bytes input;
    int32_t size;
    Bytes expected;
    size_t reads;
  };
  const Case cases[] = {
      // 0x41 has the 9-bit code 111001101 in the initial tree.
      {"code of A", {0xE6, 0x80}, 1, {0x41}, 3},
      // Eight zero bits reach symbol 116.
      {"zero bits, one symbol", {}, 1, {0x74}, 2},
      // After one update, zero bits reach a match of 60 at offset 0, which
      // repeats the 0x74 and is copied whole.
      {"zero bits, size 2", {}, 2, Repeat(0x74, 61), 5},
      {"zero bits, size 61", {}, 61, Repeat(0x74, 61), 5},
  };
  for (const Case& c : cases) {
    size_t reads = 0;
    EXPECT_EQ(Decode(c.input, c.size, &reads), c.expected) << c.name;
    EXPECT_EQ(reads, c.reads) << c.name;
  }
}

TEST(Lzh1DecodeTest, ZeroOrNegativeSizeReadsAndWritesNothing) {
  for (int32_t size : {0, -1, INT32_MIN}) {
    size_t reads = 1;
    EXPECT_TRUE(Decode({0xE6, 0x80}, size, &reads).empty()) << size;
    EXPECT_EQ(reads, 0u) << size;
  }
}

// Streams composed symbol by symbol, for the copy rules.
struct Op {
  int literal = -1;  // a literal byte, or -1 for a match
  unsigned length = 0;
  unsigned offset = 0;
};

Bytes Compose(const std::vector<Op>& ops) {
  Lzh1SymbolWriter writer;
  for (const Op& op : ops) {
    if (op.literal >= 0) {
      writer.Literal(static_cast<uint8_t>(op.literal));
    } else {
      writer.Match(op.length, op.offset);
    }
  }
  return writer.Finish();
}

Op Lit(char c) {
  return {static_cast<uint8_t>(c), 0, 0};
}
Op Copy(unsigned length, unsigned offset) {
  return {-1, length, offset};
}

TEST(Lzh1DecodeTest, MatchCopies) {
  struct Case {
    const char* name;
    std::vector<Op> ops;
    int32_t size;
    std::string expected;
  };
  const Case cases[] = {
      {"a match first copies the preset spaces", {Copy(5, 0)}, 5, "     "},
      {"from the oldest preset space", {Copy(5, 4035)}, 5, "     "},
      {"from the unset end of the window", {Copy(4, 4095)}, 4, "    "},
      {"offset 0 repeats the last byte", {Lit('A'), Copy(7, 0)}, 8, "AAAAAAAA"},
      {"overlapping copy repeats a group",
       {Lit('a'), Lit('b'), Lit('c'), Copy(7, 2)},
       10,
       "abcabcabca"},
      {"copy reaching back before the first literal",
       {Lit('x'), Lit('y'), Copy(4, 3)},
       6,
       "xy  xy"},
      {"a match that crosses the size is completed",
       {Lit('z'), Copy(60, 0)},
       2,
       std::string(61, 'z')},
      {"a size inside a literal run stops there", {Lit('p'), Lit('q'), Lit('r')}, 2, "pq"},
  };
  for (const Case& c : cases) {
    const Bytes out = Decode(Compose(c.ops), c.size);
    EXPECT_EQ(std::string(out.begin(), out.end()), c.expected) << c.name;
  }
}

// Every offset, with the window full of distinct-looking bytes: the prefix
// code of the upper bits (0x00 and 0xFF among its first bytes) and the six
// plain bits decode to the offset that was sent.
TEST(Lzh1DecodeTest, EveryOffsetCopiesFromItsPlace) {
  const Bytes fill = lzh1test::RandomBytes(kLzh1WindowSize, 7);
  std::vector<Op> ops;
  for (uint8_t b : fill) ops.push_back({b, 0, 0});
  Bytes expected = fill;
  for (unsigned offset = 0; offset < kLzh1WindowSize; ++offset) {
    const unsigned length = kLzh1MinMatch + offset % (kLzh1MaxMatch - kLzh1MinMatch + 1);
    ops.push_back(Copy(length, offset));
    for (unsigned k = 0; k < length; ++k)
      expected.push_back(expected[expected.size() - 1 - offset]);
  }
  EXPECT_EQ(Decode(Compose(ops), static_cast<int32_t>(expected.size())), expected);
}

// A byte handed over while the input counts as exhausted (after a cancelled
// progress report) reads as 0; real bits resume once the flag clears.
class FlaggedPort : public MemoryCodecPort {
 public:
  FlaggedPort(std::span<const uint8_t> input, size_t from, size_t to)
      : MemoryCodecPort(input), from_(from), to_(to) {}
  uint8_t ReadCodecByte() {
    const size_t index = BytesConsumed();
    const uint8_t byte = MemoryCodecPort::ReadCodecByte();
    flagged_ = index >= from_ && index < to_;
    return byte;
  }
  bool InputExhausted() const { return flagged_ || MemoryCodecPort::InputExhausted(); }

 private:
  size_t from_, to_;
  bool flagged_ = false;
};

TEST(Lzh1DecodeTest, BytesReadWhileExhaustedCountAsZero) {
  const Bytes stream = Compose(
      {Lit('k'), Lit('e'), Lit('y'), Copy(40, 2), Lit('!'), Lit('?'), Copy(30, 20), Lit('.')});
  ASSERT_GE(stream.size(), 10u);
  Bytes zeroed = stream;
  std::fill(zeroed.begin() + 4, zeroed.begin() + 9, 0);
  const int32_t size = 200;

  FlaggedPort port(stream, 4, 9);
  Lzh1Decode(port, size);
  EXPECT_EQ(port.Output(), Decode(zeroed, size));
  EXPECT_NE(port.Output(), Decode(stream, size));
}

TEST(Lzh1DecodeTest, TruncatedInputGoesOnWithZeroBits) {
  const Bytes text = lzh1test::TextBytes(3000, 3);
  std::vector<Op> ops;
  for (uint8_t b : text) ops.push_back({b, 0, 0});
  Bytes stream = Compose(ops);
  stream.resize(stream.size() / 2);
  const Bytes out = Decode(stream, 3000);
  ASSERT_GE(out.size(), 3000u);
  EXPECT_LE(out.size(), 3000u + 59u);
  EXPECT_TRUE(std::equal(text.begin(), text.begin() + 1000, out.begin()));
}

// Exceptions from the port leave the decoder unchanged.
TEST(Lzh1DecodeTest, PortExceptionsPassThrough) {
  MemoryCodecPort port(Bytes{}, 10);
  EXPECT_THROW(Lzh1Decode(port, 100), std::length_error);
  EXPECT_EQ(port.Output().size(), 10u);
}

}  // namespace
}  // namespace kq
