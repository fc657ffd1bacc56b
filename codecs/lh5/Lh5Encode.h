// Encoder of the lh5 stream that Lh5Decode reads: LZSS over the 8 KiB window
// with hash-chain match finding and a shortest-path parse under Huffman costs;
// blocks of at most 65,535 symbols, each with its own canonical codes of at
// most 16 bits, sized by merging 8 KiB units while that makes the output smaller.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kq {

// The lh5 stream for `input`; empty input gives an empty stream. Input of 2 GiB
// or more raises std::length_error.
std::vector<uint8_t> Lh5Encode(std::span<const uint8_t> input);

}  // namespace kq
