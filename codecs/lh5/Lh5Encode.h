// Encoder of the lh5 stream that Lh5Decode reads: LZSS over the 8 KiB window
// with hash-chain match finding; blocks of at most 65,535 symbols, each with
// its own canonical codes of at most 16 bits. Levels 1 and 2 take the longest
// match found (greedy), 3 to 6 look one byte ahead before taking it (lazy),
// 7 to 9 weigh every match by the Huffman costs of the block (shortest path).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codecs/common/EncoderSettings.h"
#include "codecs/lh5/Lh5BitWriter.h"

namespace kq {

// The input before a piece that its matches may reach into.
inline constexpr size_t kLh5PieceHistory = 8192;

// The lh5 code of `piece` as whole blocks; its matches may reach into
// `history`, the input just before it (its last 8 KiB count).
lh5::BitString Lh5EncodePiece(std::span<const uint8_t> history, std::span<const uint8_t> piece,
                              int level);

// The lh5 stream for `input`: its pieces of kEncodePieceSize one after the
// other. Empty input gives an empty stream. Input of 2 GiB or more raises
// std::length_error.
std::vector<uint8_t> Lh5Encode(std::span<const uint8_t> input, int level = kDefaultLevel);

}  // namespace kq
