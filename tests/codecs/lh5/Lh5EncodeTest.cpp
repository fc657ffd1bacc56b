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

INSTANTIATE_TEST_SUITE_P(Samples, Lh5RoundTrip, ::testing::ValuesIn(RoundTripSamples()),
                         [](const auto& p) { return p.param.name; });

TEST(Lh5Encode, CompressesAsTheDataAllows) {
  EXPECT_LT(Lh5Encode(std::vector<uint8_t>(300000, 0)).size(), 300u);
  const auto random = RandomBytes(70000, 1);
  EXPECT_LT(Lh5Encode(random).size(), random.size() + random.size() / 100);
  const auto text = TextBytes();
  EXPECT_LT(Lh5Encode(text).size(), text.size() * 2 / 5);
}

}  // namespace
}  // namespace kq::test
