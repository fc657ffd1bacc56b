// The decoder's calls to the port must come in exactly the order of a reader
// that takes one bit per call from a 16-bit buffer and fetches a byte
// whenever a read begins with 8 bits or fewer in hand. The reference here
// does just that; the port logs how many bytes were fetched at every write.
#include <gtest/gtest.h>

#include <vector>

#include "codecs/lzh1/Lzh1Decode.h"
#include "codecs/lzh1/Lzh1Encode.h"
#include "tests/codecs/lzh1/Lzh1TestData.h"
#include "tests/common/BlockCodecPort.h"
#include "tests/common/MemoryCodecPort.h"

namespace kq {
namespace {

using Bytes = std::vector<uint8_t>;

class LoggingPort : public MemoryCodecPort {
 public:
  using MemoryCodecPort::MemoryCodecPort;
  void WriteCodecByte(uint8_t byte) {
    MemoryCodecPort::WriteCodecByte(byte);
    readsAtWrite.push_back(static_cast<uint32_t>(ReadCalls()));
  }
  std::vector<uint32_t> readsAtWrite;
};

template <class Port>
void ReferenceDecode(Port& port, int32_t expandedSize) {
  Lzh1Tree tree;
  uint8_t window[kLzh1WindowSize];
  std::fill(std::begin(window), std::end(window), kLzh1WindowFill);
  uint16_t bitBuffer = 0;
  unsigned bitCount = 0;
  auto readBits = [&](unsigned n) {
    if (bitCount <= 8) {
      unsigned x = port.ReadCodecByte();
      if (port.InputExhausted()) x = 0;
      bitBuffer = static_cast<uint16_t>(bitBuffer | x << (8 - bitCount));
      bitCount += 8;
    }
    const unsigned result = bitBuffer >> (16 - n);
    bitBuffer = static_cast<uint16_t>(bitBuffer << n);
    bitCount -= n;
    return result;
  };
  unsigned r = kLzh1WindowStart;
  int32_t produced = 0;
  auto put = [&](uint8_t byte) {
    port.WriteCodecByte(byte);
    window[r] = byte;
    r = (r + 1) % kLzh1WindowSize;
    ++produced;
  };
  while (produced < expandedSize) {
    unsigned n = tree.RootChild();
    while (n < kLzh1LeafBase) n = tree.Child(n + readBits(1));
    const unsigned s = n - kLzh1LeafBase;
    tree.Lzh1UpdateTree(s);
    if (s < 256) {
      put(static_cast<uint8_t>(s));
      continue;
    }
    const unsigned b = readBits(8);
    const unsigned len = OffsetCodeLengthTable[b];
    const unsigned low = ((b << (len - 2)) | readBits(len - 2)) & 0x3F;
    const unsigned offset = OffsetHighTable[b] * 64u + low;
    const unsigned source = (r - offset - 1) % kLzh1WindowSize;
    for (unsigned k = 0; k < s - 253; ++k) put(window[(source + k) % kLzh1WindowSize]);
  }
}

void ExpectSameCalls(const Bytes& stream, int32_t size) {
  LoggingPort fast(stream);
  Lzh1Decode(fast, size);
  LoggingPort reference(stream);
  ReferenceDecode(reference, size);
  ASSERT_EQ(fast.Output(), reference.Output());
  EXPECT_EQ(fast.readsAtWrite, reference.readsAtWrite);
  EXPECT_EQ(fast.ReadCalls(), reference.ReadCalls());
}

TEST(Lzh1ReadOrderTest, ArbitraryBitsDecodeLikeTheBitwiseReader) {
  // Random bytes are a valid stream too; this one is long enough for several
  // rebuilds of the tree and runs out of input before the size is reached.
  ExpectSameCalls(lzh1test::RandomBytes(100000, 21), 1500000);
  for (int32_t size : {1, 2, 7, 60, 61, 62, 1000}) {
    ExpectSameCalls(lzh1test::RandomBytes(40, static_cast<uint32_t>(size)), size);
  }
}

TEST(Lzh1ReadOrderTest, EncodedTextDecodesLikeTheBitwiseReader) {
  const Bytes text = lzh1test::TextBytes(50000, 8);
  ExpectSameCalls(Lzh1Encode(text), static_cast<int32_t>(text.size()));
}

// With a port that holds its input in blocks, as the engine does, the decoder
// takes held bytes directly; block reads, cancels (after which a block's bytes
// count as 0) and every written byte must still come in the reference's order.
TEST(Lzh1ReadOrderTest, BlockReadsCancelsAndWritesInTheReferenceOrder) {
  struct Case {
    size_t blockSize;
    int cancelBlock;
    size_t outputLimit;
  };
  const Case cases[] = {{1, -1, SIZE_MAX},  {3, -1, SIZE_MAX},    {8, -1, SIZE_MAX},
                        {61, -1, SIZE_MAX}, {8192, -1, SIZE_MAX}, {61, 0, SIZE_MAX},
                        {61, 2, SIZE_MAX},  {8192, 0, SIZE_MAX},  {500, -1, 7777}};
  const Bytes text = lzh1test::TextBytes(30000, 4);
  const Bytes encoded = Lzh1Encode(text);
  const Bytes random = lzh1test::RandomBytes(3000, 5);
  const std::pair<const Bytes*, int32_t> inputs[] = {{&encoded, static_cast<int32_t>(text.size())},
                                                     {&random, 20000}};
  for (const Case& c : cases) {
    for (const auto& input : inputs) {
      auto run = [&](bool reference) {
        test::BlockCodecPort port(*input.first, c.blockSize, c.cancelBlock, c.outputLimit);
        bool overLimit = false;
        try {
          if (reference) {
            ReferenceDecode(port, input.second);
          } else {
            Lzh1Decode(port, input.second);
          }
        } catch (const std::length_error&) {
          overLimit = true;
        }
        EXPECT_FALSE(port.overTaken);
        return std::pair{port.log, overLimit};
      };
      const auto fast = run(false);
      const auto reference = run(true);
      EXPECT_EQ(fast.second, reference.second) << c.blockSize << " " << c.cancelBlock;
      EXPECT_TRUE(fast.first == reference.first) << c.blockSize << " " << c.cancelBlock;
    }
  }
}

}  // namespace
}  // namespace kq
