// The encoder's output decodes to its input, reads exactly to its end, and
// compresses as far as the data allows.
#include <gtest/gtest.h>

#include "Lh5TestData.h"
#include "codecs/lh5/Lh5Encode.h"

namespace kq::test {
namespace {

class Lh5RoundTrip : public ::testing::TestWithParam<Sample> {};

TEST_P(Lh5RoundTrip, DecodesToTheInput) {
  const auto& input = GetParam().bytes;
  const auto stream = Lh5Encode(input);
  if (input.empty()) {
    EXPECT_TRUE(stream.empty());
    return;
  }
  const auto r = DecodeLh5(stream, static_cast<int32_t>(input.size()));
  ASSERT_EQ(r.output.size(), input.size());
  EXPECT_TRUE(r.output == input);
  // The decoder asks for every byte of the stream and no byte beyond the
  // first past its end: the stream carries no padding bytes.
  EXPECT_EQ(r.bytesConsumed, stream.size());
  EXPECT_EQ(r.readCalls, stream.size() + 1);
}

TEST_P(Lh5RoundTrip, EveryLevelDecodesToTheInput) {
  const auto& input = GetParam().bytes;
  for (int level = kFastestLevel; level <= kSmallestLevel; ++level) {
    const auto stream = Lh5Encode(input, level);
    const auto r = DecodeLh5(stream, static_cast<int32_t>(input.size()));
    EXPECT_TRUE(r.output == input) << "level " << level;
    EXPECT_EQ(r.bytesConsumed, stream.size()) << "level " << level;
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, Lh5RoundTrip, ::testing::ValuesIn(RoundTripSamples()),
                         [](const auto& p) { return p.param.name; });

TEST(Lh5Encode, CompressesAsTheDataAllows) {
  EXPECT_LT(Lh5Encode(std::vector<uint8_t>(300000, 0)).size(), 300u);
  const auto random = RandomBytes(70000, 1);
  EXPECT_LT(Lh5Encode(random).size(), random.size() + random.size() / 100);
  const auto text = TextBytes();
  EXPECT_LT(Lh5Encode(text).size(), text.size() * 2 / 5);
}

// Pieces of a long input are joined bit by bit; matches reach back across
// piece boundaries.
TEST(Lh5Encode, InputOfSeveralPiecesDecodesToTheInput) {
  // A 5,000-byte stretch of noise over and over: only matches make it small,
  // also at the start of each piece.
  std::vector<uint8_t> input;
  const auto noise = RandomBytes(5000, 9);
  while (input.size() < 2 * kEncodePieceSize + 5000) {
    input.insert(input.end(), noise.begin(), noise.end());
  }
  for (int level : {1, 5, 9}) {
    const auto stream = Lh5Encode(input, level);
    const auto r = DecodeLh5(stream, static_cast<int32_t>(input.size()));
    EXPECT_TRUE(r.output == input) << "level " << level;
    EXPECT_EQ(r.bytesConsumed, stream.size()) << "level " << level;
    EXPECT_LT(stream.size(), input.size() / 50) << "level " << level;
  }
}

}  // namespace
}  // namespace kq::test
