// Writes an LZH1 stream symbol by symbol: literals and matches coded with
// the adaptive tree, offsets with the fixed prefix code plus six plain bits.
// The encoder drives it; tests use it to compose streams of their choice.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "codecs/lzh1/Lzh1Tree.h"

namespace kq {

// One literal (length 0) or match of a parse.
struct Lzh1Token {
  uint16_t length;  // 0 for a literal, else 3 to 60
  uint16_t value;   // the literal byte, or the match offset (distance - 1)
};

class Lzh1SymbolWriter {
 public:
  void Put(const Lzh1Token& token) {
    if (token.length == 0) {
      Literal(static_cast<uint8_t>(token.value));
    } else {
      Match(token.length, token.value);
    }
  }

  void Literal(uint8_t byte) { PutSymbol(byte); }

  // A match of `length` (3 to 60) bytes from `offset` + 1 bytes back.
  void Match(unsigned length, unsigned offset) {
    PutSymbol(length + 253);
    const unsigned high = (offset >> 6) & 0x3F;
    PutBits(detail::kLzh1OffsetTables.code[high], detail::kLzh1OffsetTables.codeLength[high]);
    PutBits(offset & 0x3F, 6);
  }

  // The length in bits of the current code of `symbol`.
  unsigned CodeLength(unsigned symbol) const {
    unsigned length = 0;
    for (unsigned n = tree_.LeafOf(symbol); n != kLzh1Root; n = tree_.Parent(n)) ++length;
    return length;
  }

  // Pads the last byte with zero bits and hands over the stream.
  std::vector<uint8_t> Finish() {
    if (pendingBits_ > 0) out_.push_back(static_cast<uint8_t>(pending_ << (8 - pendingBits_)));
    pending_ = 0;
    pendingBits_ = 0;
    return std::move(out_);
  }

  void Reserve(size_t bytes) { out_.reserve(bytes); }

  // Moves the whole bytes written so far to the end of `out`; the bits of an
  // unfinished byte stay.
  void MoveBytesTo(std::vector<uint8_t>& out) {
    out.insert(out.end(), out_.begin(), out_.end());
    out_.clear();
  }
  bool HasPendingBits() const { return pendingBits_ > 0; }

 private:
  void PutSymbol(unsigned symbol) {
    // Walk from the leaf to the root; a node's bit is its place among its
    // parent's two children, which sit at an even and the next odd index.
    // The nodes passed, stored from the back, make the root-to-leaf path
    // that the update takes.
    uint64_t code = 0;
    unsigned length = 0;
    size_t start = path_.size();
    for (unsigned n = tree_.LeafOf(symbol); n != kLzh1Root; n = tree_.Parent(n)) {
      code |= uint64_t{n & 1u} << length;
      ++length;
      path_[--start] = static_cast<uint16_t>(n);
    }
    // The tree is a Huffman tree of weights of at least 1 adding up to at
    // most 0x8000, which bounds its depth far below this.
    if (length > 32) throw std::logic_error("LZH1 code longer than 32 bits");
    PutBits(static_cast<uint32_t>(code), length);
    tree_.Lzh1UpdatePath(symbol, &path_[start], length);
  }

  // Appends the low `n` (up to 32) bits of `bits`, most significant first.
  void PutBits(uint32_t bits, unsigned n) {
    pending_ = (pending_ << n) | (bits & ((uint64_t{1} << n) - 1));
    pendingBits_ += n;
    while (pendingBits_ >= 8) {
      pendingBits_ -= 8;
      out_.push_back(static_cast<uint8_t>(pending_ >> pendingBits_));
    }
  }

  Lzh1Tree tree_;
  std::array<uint16_t, kLzh1SymbolCount> path_;  // a path is at most 313 nodes
  std::vector<uint8_t> out_;
  uint64_t pending_ = 0;  // the low pendingBits_ bits are not yet written
  unsigned pendingBits_ = 0;
};

}  // namespace kq
