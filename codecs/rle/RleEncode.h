// Run-length encoder, the inverse of RleDecode: produces the shortest group
// sequence that decodes back to the input.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kq {

// Encodes the input piece by piece (pieces of kEncodePieceSize).
std::vector<uint8_t> RleEncode(std::span<const uint8_t> input);

// Appends the code of one piece to `out`. `previousByte` is the decoder's
// previous byte before the piece (0 at the start of an entry) and after it.
void RleEncodePiece(std::span<const uint8_t> input, uint8_t& previousByte,
                    std::vector<uint8_t>& out);

}  // namespace kq
