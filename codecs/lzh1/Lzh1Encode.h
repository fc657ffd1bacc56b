// LZH1 encoder: the counterpart of Lzh1Decode, for tools and tests. The parse
// (which literals and matches) can be made piece by piece on several threads;
// the adaptive Huffman coding that follows (Lzh1SymbolWriter) is one
// sequential pass.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codecs/common/EncoderSettings.h"
#include "codecs/lzh1/Lzh1SymbolWriter.h"

namespace kq {

// The input before a piece that its matches may reach into.
inline constexpr size_t kLzh1PieceHistory = 4096;

// The parse of `piece`; its matches may reach into `history`, the input just
// before it (its last 4 KiB count), or, for the first piece, into the spaces
// the decoder's window starts with. Levels 1 and 2 take the longest match a
// short hash chain finds; 3 to 5 look one byte ahead on hash chains; 6 to 9
// search binary trees for the longest match and look one byte ahead.
std::vector<Lzh1Token> Lzh1ParsePiece(std::span<const uint8_t> history,
                                      std::span<const uint8_t> piece, int level);

// Compresses `input` into an LZH1 stream (no header; the expanded size is
// kept by the container): its pieces of kEncodePieceSize one after the
// other. Empty input gives an empty stream.
std::vector<uint8_t> Lzh1Encode(std::span<const uint8_t> input, int level = kDefaultLevel);

// Always the longest match, as the classic coder does, on the binary trees.
// For comparisons.
std::vector<uint8_t> Lzh1EncodeGreedy(std::span<const uint8_t> input);

}  // namespace kq
