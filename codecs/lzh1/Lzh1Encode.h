// LZH1 encoder: the counterpart of Lzh1Decode, for tools and tests.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kq {

// Compresses `input` into an LZH1 stream (no header; the expanded size is
// kept by the container). Empty input gives an empty stream. Takes the
// longest match at each position, or a literal first when the next position
// has a longer one.
std::vector<uint8_t> Lzh1Encode(std::span<const uint8_t> input);

// The same with a plain greedy parse, as the classic coder does: always the
// longest match. For comparisons.
std::vector<uint8_t> Lzh1EncodeGreedy(std::span<const uint8_t> input);

}  // namespace kq
