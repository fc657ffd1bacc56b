// A plain, slow decoder of the lh5 stream that follows the published
// algorithm step by step: a 16-bit look-ahead fed from a pending byte, lookup
// tables of 12 and 8 bits with trees for longer codes, and a ring window.
// Tests compare the fast decoder with it, read for read and byte for byte.
// It refuses corrupt tables at the same points as the fast decoder.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "codecs/common/CodecPort.h"

namespace kq::test {

// Port supplies ReadCodecByte, InputExhausted, WriteCodecByte and RaiseBadDecodeTable, which are
// the only port calls made here.
template <CodecPort Port>
class ReferenceLh5Decoder {
 public:
  explicit ReferenceLh5Decoder(Port& port) : port_(port) {}

  // A size of 0 returns before any read. Otherwise the first two bytes are loaded into the
  // look-ahead, and the window is preset to spaces, so matches that reach back before the first
  // output copy 0x20.
  void Decode(int32_t expandedSize) {
    if (expandedSize == 0) return;
    ConsumeBits(16);
    std::memset(window_, 0x20, sizeof window_);
    uint32_t position = 0;
    uint32_t produced = 0;
    // A match is always written whole, so produced can pass expandedSize on the last symbol.
    while (static_cast<int32_t>(produced) < expandedSize) {
      const unsigned c = DecodeMainSymbol();
      if (c <= 255) {
        window_[position] = static_cast<uint8_t>(c);
        port_.WriteCodecByte(static_cast<uint8_t>(c));
        position = (position + 1) & 8191;
        ++produced;
      } else {
        // Symbols 256 to 509 are matches: 256 gives length 3 and 509 gives length 256.
        const unsigned length = c - 253;
        const unsigned offset = DecodeOffset();
        // Offset 0 means the byte just written; for example position 5 with offset 0 gives source
        // 4. The mask wraps within the 8192-byte window.
        unsigned source = (position - offset - 1) & 8191;
        produced += length;
        // The copy goes one byte at a time, so an overlapping match repeats bytes it has just
        // written.
        for (unsigned k = 0; k < length; ++k) {
          const uint8_t b = window_[source];
          window_[position] = b;
          port_.WriteCodecByte(b);
          source = (source + 1) & 8191;
          position = (position + 1) & 8191;
        }
      }
    }
  }

 private:
  // Shifts n bits, most significant first, from pendingByte_ into lookahead_, refilling from the
  // port when the pending bits run out. Once the input is exhausted, zero bytes are fed in.
  void ConsumeBits(unsigned n) {
    while (n > pendingBits_) {
      lookahead_ = static_cast<uint16_t>((lookahead_ << pendingBits_) +
                                         (pendingByte_ >> (8 - pendingBits_)));
      n -= pendingBits_;
      pendingByte_ = port_.InputExhausted() ? 0 : port_.ReadCodecByte();
      pendingBits_ = 8;
    }
    lookahead_ = static_cast<uint16_t>((lookahead_ << n) + (pendingByte_ >> (8 - n)));
    pendingByte_ = static_cast<uint8_t>(pendingByte_ << n);
    pendingBits_ = static_cast<uint8_t>(pendingBits_ - n);
  }
  // Returns the top n bits of the look-ahead and then consumes them; n of 0 yields 0 and reads
  // nothing, which DecodeOffset relies on when j is 1.
  unsigned ReadBits(unsigned n) {
    const unsigned v = lookahead_ >> (16 - n);
    ConsumeBits(n);
    return v;
  }

  // Indices at or above alphabet are tree nodes and those below are symbols; mask selects the
  // look-ahead bit that decides each step.
  unsigned Walk(unsigned j, unsigned mask, unsigned alphabet) {
    while (j >= alphabet) {
      j = (lookahead_ & mask) ? oneChild_[j] : zeroChild_[j];
      mask >>= 1;
    }
    return j;
  }

  // Each block opens with a 16-bit symbol count and then three tables in a fixed order. The
  // code-length code must be read before ReadMainLengths, which uses it, and the offset code then
  // overwrites the same shortLengths_ and shortTable_.
  unsigned DecodeMainSymbol() {
    if (blockLeft_ == 0) {
      blockLeft_ = static_cast<uint16_t>(ReadBits(16));
      ReadShortLengths(19, 5, 3);
      ReadMainLengths();
      ReadShortLengths(14, 4, -1);
    }
    --blockLeft_;
    // The top 12 bits index the table. A value of 510 or more is a tree root for a longer code;
    // after the 12 table bits are consumed, its next bit sits at 0x8000.
    unsigned j = mainTable_[lookahead_ >> 4];
    if (j < 510) {
      ConsumeBits(mainLengths_[j]);
    } else {
      ConsumeBits(12);
      j = Walk(j, 0x8000, 510);
      ConsumeBits(mainLengths_[j] - 12u);
    }
    return j;
  }

  unsigned DecodeOffset() {
    unsigned j = shortTable_[lookahead_ >> 8];
    if (j < 14) {
      ConsumeBits(shortLengths_[j]);
    } else {
      ConsumeBits(8);
      j = Walk(j, 0x8000, 14);
      ConsumeBits(shortLengths_[j] - 8u);
    }
    // Position code j gives 0 for j of 0, and otherwise 2^(j-1) plus j-1 plain bits; for example j
    // of 3 gives 4 to 7.
    return j == 0 ? 0 : (1u << (j - 1)) + ReadBits(j - 1);
  }

  // specialIndex is the count of lengths after which a 2-bit run of zero lengths follows, and -1
  // turns it off. A count of 0 means one symbol c: every table slot holds c and every length is 0,
  // so lookups consume no bits.
  void ReadShortLengths(unsigned symbolCount, unsigned countBits, int specialIndex) {
    const unsigned n = ReadBits(countBits);
    if (n == 0) {
      const unsigned c = ReadBits(countBits);
      if (c >= symbolCount) port_.RaiseBadDecodeTable();
      for (unsigned k = 0; k < symbolCount; ++k) shortLengths_[k] = 0;
      for (auto& e : shortTable_) e = static_cast<uint16_t>(c);
      return;
    }
    unsigned i = 0;
    while (i < n) {
      // Lengths 0 to 6 take 3 bits. A value of 7 is extended by each following 1 bit, and a 0 ends
      // it; for example 111 11 0 gives 9 using 6 bits, which is c - 3.
      unsigned c = lookahead_ >> 13;
      if (c == 7) {
        for (unsigned mask = 1u << 12; mask != 0 && (lookahead_ & mask); mask >>= 1) ++c;
      }
      ConsumeBits(c < 7 ? 3 : c - 3);
      shortLengths_[i++] = static_cast<uint8_t>(c);
      if (static_cast<int>(i) == specialIndex) {
        unsigned r = ReadBits(2);
        while (r-- > 0) shortLengths_[i++] = 0;
      }
    }
    while (i < symbolCount) shortLengths_[i++] = 0;
    Build(symbolCount, shortLengths_, 8, shortTable_);
  }

  // Code-length symbol 0 gives one zero, 1 gives 3 to 18 zeros, 2 gives 20 to 531 zeros, and a
  // symbol of 3 or more gives length c - 2, so symbol 5 means length 3.
  void ReadMainLengths() {
    const unsigned n = ReadBits(9);
    if (n == 0) {
      const unsigned c = ReadBits(9);
      if (c >= 510) port_.RaiseBadDecodeTable();
      for (unsigned k = 0; k < 510; ++k) mainLengths_[k] = 0;
      for (auto& e : mainTable_) e = static_cast<uint16_t>(c);
      return;
    }
    unsigned i = 0;
    while (i < n) {
      unsigned c = shortTable_[lookahead_ >> 8];
      // Nothing is consumed before this walk, so the bit after the 8 table bits is at 0x80.
      if (c >= 19) c = Walk(c, 0x80, 19);
      ConsumeBits(shortLengths_[c]);
      if (c <= 2) {
        unsigned count = c == 0 ? 1 : c == 1 ? ReadBits(4) + 3 : ReadBits(9) + 20;
        // mainLengths_ has 511 entries, so a run may end one slot past the 510 symbols without
        // overrunning the array.
        if (i + count > 511) port_.RaiseBadDecodeTable();
        while (count-- > 0) mainLengths_[i++] = 0;
      } else {
        mainLengths_[i++] = static_cast<uint8_t>(c - 2);
      }
    }
    while (i < 510) mainLengths_[i++] = 0;
    Build(510, mainLengths_, 12, mainTable_);
  }

  // Builds a canonical Huffman lookup. Codes of at most tableBits bits fill weight[len]
  // consecutive slots. A longer code roots a binary tree at its slot, with nodes numbered from
  // symbolCount upward in zeroChild_ and oneChild_.
  void Build(unsigned symbolCount, const uint8_t* lengths, unsigned tableBits, uint16_t* table) {
    uint16_t count[17] = {};
    uint32_t total = 0;
    for (unsigned s = 0; s < symbolCount; ++s) {
      if (lengths[s] > 16) port_.RaiseBadDecodeTable();
      if (lengths[s] != 0) {
        ++count[lengths[s]];
        total += 1u << (16 - lengths[s]);
      }
    }
    uint16_t start[18] = {}, weight[17] = {};
    for (unsigned len = 1; len <= 16; ++len) {
      weight[len] = static_cast<uint16_t>(1u << (16 - len));
      start[len + 1] = static_cast<uint16_t>(start[len] + count[len] * weight[len]);
    }
    // The code must be complete, with a Kraft sum of exactly 65536; for example lengths {1,2,2}
    // give 32768+16384+16384. start[17] wraps to 0 only in that case.
    if (start[17] != 0 || total != 65536) port_.RaiseBadDecodeTable();
    const unsigned shift = 16 - tableBits;
    for (unsigned len = 1; len <= tableBits; ++len) {
      start[len] = static_cast<uint16_t>(start[len] >> shift);
      weight[len] = static_cast<uint16_t>(1u << (tableBits - len));
    }
    const unsigned first = start[tableBits + 1] >> shift;
    // Slots from first onward belong to long codes and are zeroed, so 0 can mark a slot with no
    // node yet; nodes are numbered from symbolCount and are never 0.
    if (first != 0) {
      for (unsigned k = first; k < (1u << tableBits); ++k) table[k] = 0;
    }
    unsigned nextNode = symbolCount;
    for (unsigned s = 0; s < symbolCount; ++s) {
      const unsigned len = lengths[s];
      if (len == 0) continue;
      const uint16_t code = start[len];
      const auto next = static_cast<uint16_t>(code + weight[len]);
      if (len <= tableBits) {
        for (unsigned k = code; k < static_cast<unsigned>(code + weight[len]); ++k)
          table[k] = static_cast<uint16_t>(s);
      } else {
        uint16_t* slot = &table[code >> shift];
        // path holds the code bits below the table bits, with the next branch bit at 0x8000.
        auto path = static_cast<uint16_t>(code << tableBits);
        for (unsigned k = 0; k < len - tableBits; ++k) {
          if (*slot == 0) {
            *slot = static_cast<uint16_t>(nextNode);
            zeroChild_[nextNode] = oneChild_[nextNode] = 0;
            ++nextNode;
          }
          slot = (path & 0x8000) ? &oneChild_[*slot] : &zeroChild_[*slot];
          path = static_cast<uint16_t>(path << 1);
        }
        *slot = static_cast<uint16_t>(s);
      }
      start[len] = next;
    }
  }

  Port& port_;
  // The next 16 bits of the stream, most significant bit first.
  uint16_t lookahead_ = 0;
  uint8_t pendingByte_ = 0;
  uint8_t pendingBits_ = 0;
  // Symbols left in the current block; 0 makes the next DecodeMainSymbol read new tables.
  uint16_t blockLeft_ = 0;
  uint8_t window_[8192];
  // Indexed by node number, and numbering starts at the alphabet size.
  uint16_t zeroChild_[1020];
  uint16_t oneChild_[1020];
  uint16_t shortTable_[256];
  uint8_t mainLengths_[511];
  uint16_t mainTable_[4096];
  uint8_t shortLengths_[129];
};

}  // namespace kq::test
