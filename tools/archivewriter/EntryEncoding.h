// Encoding one entry's content piece by piece: the part of each piece that
// may run on any thread (PreparePiece), and the part that must run in order
// (EntryCoder), which turns prepared pieces into the entry's data bytes.
// Each method's part is a row of the table in MethodEncoders.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "codecs/lh5/Lh5BitWriter.h"
#include "codecs/lzh1/Lzh1Encode.h"

namespace kq {

struct PreparedPiece {
  lh5::BitString bits;         // LH5: the piece's blocks
  Lzh1PieceParse parse;        // LZH1: the piece's parse
  std::vector<uint8_t> bytes;  // stored and RLE: the piece itself
};

// How much of the input before a piece its encoding looks at.
size_t PieceHistory(uint8_t method);
// How much of the input after a piece its encoding looks at.
size_t PieceLookahead(uint8_t method);

// Thread-safe: the work on one piece that needs nothing of the other pieces
// but the last bytes before it (`history`) and the first bytes after it
// (`lookahead`, empty for the last piece).
PreparedPiece PreparePiece(uint8_t method, int level, std::span<const uint8_t> history,
                           std::vector<uint8_t> piece, std::span<const uint8_t> lookahead);

// The in-order part for one entry.
class EntryCoder {
 public:
  virtual ~EntryCoder() = default;
  // Appends the whole bytes that the piece completes to `out`.
  virtual void Append(PreparedPiece& piece, std::vector<uint8_t>& out) = 0;
  // True while bits wait for their byte (they will take one more byte).
  virtual bool HasPendingBits() const { return false; }
  // Appends what is left at the end of the entry.
  virtual void Finish(std::vector<uint8_t>&) {}
};

std::unique_ptr<EntryCoder> MakeEntryCoder(uint8_t method);

class Lzma2ChainEncoder;
// The in-order part of an entry of the custom method: its share of the
// archive's LZMA2 stream.
std::unique_ptr<EntryCoder> MakeChainCoder(Lzma2ChainEncoder& chain);

}  // namespace kq
