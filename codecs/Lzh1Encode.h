// LZH1 encoder: the counterpart of Lzh1Decode, for tools and tests.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kq {

// Compresses `input` into an LZH1 stream (no header; the expanded size is
// kept by the container). Empty input gives an empty stream.
std::vector<uint8_t> Lzh1Encode(std::span<const uint8_t> input);

}  // namespace kq
