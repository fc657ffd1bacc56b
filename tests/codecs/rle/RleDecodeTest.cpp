/*
 * Tests the RLE decoder by running it over an in-memory port and comparing everything written with
 * the expected bytes. One test covers group shapes around the marker byte 0x94: runs, escapes, a
 * marker with no count after it, and a run with no byte before it. The other test checks how many
 * reads the decoder makes once the input is used up.
 */
#include <gtest/gtest.h>

#include <vector>

#include "codecs/rle/RleDecode.h"
#include "tests/common/MemoryCodecPort.h"

namespace kq {
namespace {

// A fresh port for each call, so no output or read count carries over from one case to the next.
std::vector<uint8_t> Decode(const std::vector<uint8_t>& input) {
  MemoryCodecPort port(input);
  RleDecode(port);
  return port.Output();
}

struct RleCase {
  const char* what;
  std::vector<uint8_t> input;
  std::vector<uint8_t> output;
};

// A run's count includes the literal already written. {0x41, 0x94, 5} yields five 0x41 bytes, a
// count of 1 adds none, and a count of 0 writes the marker itself.
TEST(RleDecode, Groups) {
  const RleCase cases[] = {
      {"empty", {}, {}},
      {"literals", {1, 2, 3}, {1, 2, 3}},
      {"run repeats the literal", {0x41, 0x94, 5}, std::vector<uint8_t>(5, 0x41)},
      {"count 1 adds nothing", {0x41, 0x94, 1}, {0x41}},
      {"escaped marker", {0x41, 0x94, 0}, {0x41, 0x94}},
      {"run after run repeats the marker",
       {0x41, 0x94, 3, 0x94, 3},
       {0x41, 0x41, 0x41, 0x94, 0x94}},
      {"run after escape repeats the marker", {0x94, 0, 0x94, 5}, std::vector<uint8_t>(5, 0x94)},
      {"run at the start repeats zero", {0x94, 3}, {0, 0}},
      {"marker at the end stands for itself", {0x41, 0x94}, {0x41, 0x94}},
      {"longest run", {0x41, 0x94, 0xFF}, std::vector<uint8_t>(255, 0x41)},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.input), c.output) << c.what;
}

TEST(RleDecode, StopsAtFirstExhaustedReadAndReadsNoMore) {
  const std::vector<uint8_t> input = {0x41, 0x94};
  MemoryCodecPort port(input);
  RleDecode(port);
  // 0x41, 0x94, the count read past the end, then the read that ends the loop.
  EXPECT_EQ(port.ReadCalls(), 4u);
}

}  // namespace
}  // namespace kq
