#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/lzh1/Lzh1Decode.h"
#include "codecs/lzh1/Lzh1Encode.h"
#include "tests/codecs/lzh1/Lzh1TestData.h"
#include "tests/common/MemoryCodecPort.h"

namespace kq {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace lzh1test;

struct RoundTripCase {
  std::string name;
  Bytes input;
  double maxRatio;  // compressed size over input size, at most (inputs of 100 bytes on)
};

void ExpectRoundTrip(const RoundTripCase& c) {
  const Bytes stream = Lzh1Encode(c.input);
  MemoryCodecPort port(stream);
  Lzh1Decode(port, static_cast<int32_t>(c.input.size()));
  EXPECT_TRUE(port.Output() == c.input) << c.name;
  // The decoder asks for every byte of the stream, so a reader stands right
  // after the entry's data when it is done.
  EXPECT_EQ(port.BytesConsumed(), stream.size()) << c.name;
  if (c.input.size() >= 100) {
    EXPECT_LE(static_cast<double>(stream.size()), c.maxRatio * static_cast<double>(c.input.size()))
        << c.name;
  }
}

TEST(Lzh1RoundTripTest, SmallAndShapedInputs) {
  Bytes spacesThenText(100, ' ');
  const Bytes tail = TextBytes(500, 11);
  spacesThenText.insert(spacesThenText.end(), tail.begin(), tail.end());
  const RoundTripCase cases[] = {
      {"empty", {}, 0},
      {"one byte", {0x41}, 0},
      {"two bytes", {0x00, 0xFF}, 0},
      {"three equal bytes", {7, 7, 7}, 0},
      {"spaces only: all from the preset window", Bytes(5000, ' '), 0.03},
      {"leading spaces then text", spacesThenText, 0.8},
      {"one long run", Bytes(100000, 0), 0.03},
      {"short and long runs", RunBytes(100000, 5), 0.1},
      {"random", RandomBytes(20000, 1), 1.15},
      {"text", TextBytes(100000, 2), 0.45},
      {"match length limit edges", TextBytes(61, 3), 1.5},
  };
  for (const auto& c : cases) ExpectRoundTrip(c);
}

// Every prefix length near the window edge and near the match limits.
TEST(Lzh1RoundTripTest, LengthsAroundTheLimits) {
  const Bytes text = TextBytes(4300, 9);
  for (size_t n :
       {1u, 2u, 3u, 4u, 59u, 60u, 61u, 62u, 4035u, 4036u, 4037u, 4095u, 4096u, 4097u, 4300u}) {
    ExpectRoundTrip(
        {"text prefix of " + std::to_string(n), Bytes(text.begin(), text.begin() + n), 1.5});
  }
}

// More than 32,454 symbols: the tree is rebuilt many times, and encoder and
// decoder rebuild at the same symbols.
TEST(Lzh1RoundTripTest, LongInputsRebuildTheTree) {
  ExpectRoundTrip({"random, one literal per byte", RandomBytes(300000, 4), 1.15});
  ExpectRoundTrip({"text", TextBytes(600000, 6), 0.45});
}

// The lazy parse takes the longest match or a literal before a longer one;
// it never ends up larger than always taking the longest match, as the
// classic coder does.
TEST(Lzh1RoundTripTest, LazyParseIsNoLargerThanGreedy) {
  std::vector<std::pair<std::string, Bytes>> inputs = {{"text", TextBytes(100000, 2)},
                                                       {"runs", RunBytes(100000, 5)},
                                                       {"random", RandomBytes(20000, 1)},
                                                       {"short text", TextBytes(3000, 7)}};
  if (auto dll = WindowsDll()) inputs.push_back({"dll", *dll});
  for (const auto& [name, input] : inputs) {
    EXPECT_LE(Lzh1Encode(input).size(), Lzh1EncodeGreedy(input).size()) << name;
  }
}

TEST(Lzh1RoundTripTest, WindowsDll) {
  const auto dll = WindowsDll();
  if (!dll) GTEST_SKIP() << "no 32-bit Windows DLL on this machine";
  ExpectRoundTrip({"dll", *dll, 0.8});
}

}  // namespace
}  // namespace kq
