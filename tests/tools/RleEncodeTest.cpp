#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "codecs/rle/RleDecode.h"
#include "codecs/rle/RleEncode.h"
#include "tests/common/MemoryCodecPort.h"

namespace kq {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Decode(const Bytes& encoded) {
  MemoryCodecPort port(encoded);
  RleDecode(port);
  return port.Output();
}

// The length of the shortest possible encoding, by exhaustive search over the
// decoder's groups: the state at each position is the decoder's previous byte.
size_t ShortestLength(const Bytes& in) {
  constexpr size_t kInf = std::numeric_limits<size_t>::max() / 2;
  const size_t n = in.size();
  // best[i][p]: cheapest encoding of in[i..] with previous byte p.
  std::vector<std::vector<size_t>> best(n + 1, std::vector<size_t>(256, kInf));
  for (int p = 0; p < 256; ++p) best[n][p] = 0;
  for (size_t i = n; i-- > 0;) {
    auto groupsFrom = [&](int p) {
      size_t b = kInf;
      const uint8_t c = in[i];
      b = std::min(b, c != RleMarker ? 1 + best[i + 1][c] : 2 + best[i + 1][RleMarker]);
      for (size_t m = 1; m <= 254 && i + m <= n && in[i + m - 1] == p; ++m)
        b = std::min(b, 2 + best[i + m][RleMarker]);
      return b;
    };
    // A run group of count 1 repeats nothing but sets the previous byte to 0x94.
    best[i][RleMarker] = groupsFrom(RleMarker);
    for (int p = 0; p < 256; ++p) {
      if (p != RleMarker) best[i][p] = std::min(groupsFrom(p), 2 + best[i][RleMarker]);
    }
  }
  return best[0][0];
}

Bytes Repeat(uint8_t c, size_t n) {
  return Bytes(n, c);
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(RleEncode, KnownEncodings) {
  struct Case {
    Bytes input;
    Bytes encoded;
  } cases[] = {
      {{}, {}},
      {{0x41}, {0x41}},
      {Repeat(0x41, 5), {0x41, 0x94, 0x05}},
      {{0x94}, {0x94, 0x00}},
      {Repeat(0x94, 5), {0x94, 0x00, 0x94, 0x05}},
      {Repeat(0x00, 3), {0x94, 0x04}},  // a run at the start repeats 0x00
      {Cat({Repeat(0x41, 3), Repeat(0x94, 2)}), {0x41, 0x94, 0x03, 0x94, 0x03}},
      {Repeat(0x41, 255), {0x41, 0x94, 0xFF}},
      {Repeat(0x41, 256), {0x41, 0x94, 0xFF, 0x41}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RleEncode(c.input), c.encoded) << "input size " << c.input.size();
  }
}

TEST(RleEncode, RoundTripsRunsOfEveryKindAndLength) {
  // Lengths around the group limits, for an ordinary byte, the marker and zero,
  // at the start and after other bytes.
  const size_t lengths[] = {1, 2, 3, 4, 253, 254, 255, 256, 257, 258, 508, 509, 510, 511, 1000};
  for (uint8_t c : {uint8_t{0x41}, uint8_t{0x94}, uint8_t{0x00}, uint8_t{0xFF}}) {
    for (size_t n : lengths) {
      for (const Bytes& input : {Repeat(c, n), Cat({{0x42}, Repeat(c, n), {0x42}}),
                                 Cat({Repeat(0x94, 3), Repeat(c, n), Repeat(0x94, 2)})}) {
        const Bytes encoded = RleEncode(input);
        ASSERT_EQ(Decode(encoded), input) << "byte " << int{c} << " run " << n;
      }
    }
  }
}

TEST(RleEncode, IsAsShortAsTheBestPossible) {
  // Small alphabets make long runs and every state transition likely.
  std::mt19937 rng(12345);
  const uint8_t alphabet[] = {0x00, 0x94, 0x41, 0x42};
  for (int round = 0; round < 300; ++round) {
    Bytes input;
    const size_t target = rng() % 700;
    while (input.size() < target) {
      const uint8_t c = alphabet[rng() % 4];
      const size_t run = rng() % 4 == 0 ? rng() % 300 : 1 + rng() % 3;
      input.insert(input.end(), run, c);
    }
    const Bytes encoded = RleEncode(input);
    ASSERT_EQ(Decode(encoded), input) << "round " << round;
    ASSERT_EQ(encoded.size(), ShortestLength(input)) << "round " << round;
  }
}

TEST(RleEncode, RoundTripsRandomBytes) {
  std::mt19937 rng(7);
  Bytes input(100000);
  for (uint8_t& b : input) b = static_cast<uint8_t>(rng());
  EXPECT_EQ(Decode(RleEncode(input)), input);
}

}  // namespace
}  // namespace kq
