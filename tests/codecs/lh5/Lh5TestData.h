// Inputs and helpers shared by the lh5 tests.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "codecs/lh5/Lh5BitWriter.h"

namespace kq::test {

struct Sample {
  std::string name;
  std::vector<uint8_t> bytes;
};
inline void PrintTo(const Sample& s, std::ostream* os) {
  *os << s.name << " (" << s.bytes.size() << " bytes)";
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed);
// English text: the GPL from the system's licence folder, or generated words.
std::vector<uint8_t> TextBytes();
// A real 32-bit Windows DLL, empty when none is installed.
std::vector<uint8_t> WindowsDll();

// Empty, one byte, long runs, random, text, a DLL and input of several blocks.
std::vector<Sample> RoundTripSamples();

struct DecodeResult {
  std::vector<uint8_t> output;
  size_t readCalls = 0;
  size_t bytesConsumed = 0;
};
DecodeResult DecodeLh5(std::span<const uint8_t> stream, int32_t expandedSize);

// Writes the short length coding of a code-length list: the count (by default
// the lengths plus the zero run), then each length in 3 bits or as 7 with a
// unary extension; `zeroRunAfter` inserts `zeroRun` (a 2-bit field) after that
// many lengths.
void PutShortLengths(lh5::BitWriter& bits, const std::vector<unsigned>& lengths, unsigned countBits,
                     int zeroRunAfter = -1, unsigned zeroRun = 0, int count = -1);

}  // namespace kq::test
