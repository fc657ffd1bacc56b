// LZH1 encoder: the counterpart of Lzh1Decode, for tools and tests. The parse
// (which literals and matches) can be made piece by piece on several threads;
// the adaptive Huffman coding that follows (Lzh1SymbolWriter) is one
// sequential pass, fed by an Lzh1PieceJoiner.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codecs/common/EncoderSettings.h"
#include "codecs/lzh1/Lzh1SymbolWriter.h"

namespace kq {

// The input before a piece that its matches may reach into.
inline constexpr size_t kLzh1PieceHistory = 4096;

// How far past its end a piece's parse goes on: its last match may run over
// the end, and the parse continues so that the next piece's parse can take
// over where the two meet, as a single pass would have parsed there.
inline constexpr size_t kLzh1PieceOverhang = 4096;
// The input after a piece that its parse reads.
inline constexpr size_t kLzh1PieceLookahead = kLzh1PieceOverhang + kLzh1MaxMatch;

// The parse of one piece, cut where the next piece's parse may take over.
struct Lzh1PieceParse {
  // From the piece's start to the last token boundary at or before its end.
  std::vector<Lzh1Token> body;
  // The rest of the piece, `closingLength` bytes: the match that runs over
  // the piece's end, cut at the end. Used when the next parse never meets
  // this one's `overhang`.
  std::vector<Lzh1Token> closing;
  uint32_t closingLength = 0;
  // The parse on from the end of `body` into the bytes after the piece.
  std::vector<Lzh1Token> overhang;
};

// The parse of `piece`; its matches may reach into `history`, the input just
// before it (its last 4 KiB count), or, for the first piece, into the spaces
// the decoder's window starts with. `lookahead` is the input just after the
// piece (up to kLzh1PieceLookahead bytes; empty for the last piece). Levels 1
// and 2 take the longest match a short hash chain finds; 3 to 5 look one byte
// ahead on hash chains; 6 to 9 search binary trees for the longest match and
// look one byte ahead.
Lzh1PieceParse Lzh1ParsePiece(std::span<const uint8_t> history, std::span<const uint8_t> piece,
                              std::span<const uint8_t> lookahead, int level);

// Puts the parses of consecutive pieces into a symbol writer, in order. Where
// two pieces meet, the first one's overhang is taken up to the first token
// boundary both parses share and the second one's tokens from there on, so
// the seam costs nothing whenever the parses meet within the overhang (they
// nearly always do); otherwise the first piece closes with its cut match.
// The result depends on the pieces only, never on the threads that made them.
class Lzh1PieceJoiner {
 public:
  void Add(Lzh1PieceParse& piece, Lzh1SymbolWriter& writer);
  // Puts what the last piece left open.
  void Finish(Lzh1SymbolWriter& writer);

 private:
  Lzh1PieceParse previous_;  // what the last piece added left open; no body
};

// Compresses `input` into an LZH1 stream (no header; the expanded size is
// kept by the container): its pieces of `pieceSize` bytes one after the
// other, joined. Empty input gives an empty stream.
std::vector<uint8_t> Lzh1Encode(std::span<const uint8_t> input, int level = kDefaultLevel,
                                size_t pieceSize = kEncodePieceSize);

// Always the longest match, as the classic coder does, on the binary trees.
// For comparisons.
std::vector<uint8_t> Lzh1EncodeGreedy(std::span<const uint8_t> input);

}  // namespace kq
