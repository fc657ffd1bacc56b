// The smallest lh5 parse this encoder knows: all matches of every position,
// a shortest path under the Huffman costs of the block being built, blocks
// sized by merging 8 KiB units while that makes the output smaller.
#pragma once

#include <cstdint>
#include <span>

#include "codecs/lh5/Lh5BitWriter.h"

namespace kq::lh5 {

struct OptimalParseSettings {
  uint32_t chainDepth;  // candidates searched per position
  uint32_t niceLength;  // a match this long is taken without weighing the positions it covers
};

// Writes data[start..] as blocks into `bits`; matches may reach back into
// data[..start] (its last 8 KiB).
void EncodeOptimal(std::span<const uint8_t> data, uint32_t start,
                   const OptimalParseSettings& settings, BitWriter& bits);

}  // namespace kq::lh5
