// LZH1 decoder: LZSS over a 4 KiB window whose literals and match lengths
// share one adaptive Huffman code; match offsets carry their upper six bits
// in a fixed prefix code and the lower six bits plain. The stream has no
// header or end marker: the expanded size alone ends decoding.
#pragma once

#include <array>
#include <cstdint>

#include "codecs/CodecPort.h"
#include "codecs/Lzh1Tree.h"

namespace kq {

template <CodecPort Port>
class Lzh1Decoder {
 public:
  explicit Lzh1Decoder(Port& port) : port_(port) { Lzh1Window.fill(kLzh1WindowFill); }

  // Decodes symbols until `expandedSize` bytes are out. A match is always
  // copied whole, so corrupt input may yield up to 59 bytes more.
  void Run(int32_t expandedSize) {
    unsigned r = kLzh1WindowStart;
    int32_t produced = 0;
    while (produced < expandedSize) {
      const unsigned s = Lzh1DecodeSymbol();
      if (s < 256) {
        const auto byte = static_cast<uint8_t>(s);
        port_.WriteCodecByte(byte);
        Lzh1Window[r] = byte;
        r = (r + 1) & kLzh1WindowMask;
        ++produced;
      } else {
        const unsigned offset = Lzh1DecodeOffset();
        const unsigned length = s - 253;
        // Byte by byte: a source that overlaps the bytes being written
        // repeats them.
        unsigned source = r - offset - 1;
        for (unsigned k = 0; k < length; ++k) {
          const uint8_t byte = Lzh1Window[source++ & kLzh1WindowMask];
          port_.WriteCodecByte(byte);
          Lzh1Window[r] = byte;
          r = (r + 1) & kLzh1WindowMask;
        }
        produced += static_cast<int32_t>(length);
      }
    }
  }

 private:
  // A byte is fetched whenever a read begins with 8 bits or fewer in hand,
  // and one fetched while the input is exhausted counts as 0. The buffer is
  // wider than the bits ever held; bits are left-aligned in it.
  void Refill() {
    uint32_t x = port_.ReadCodecByte();
    if (port_.InputExhausted()) x = 0;
    BitBuffer |= x << (24 - BitCount);
    BitCount += 8;
  }

  unsigned Lzh1ReadBits(unsigned n) {
    if (BitCount <= 8) Refill();
    const unsigned result = BitBuffer >> (32 - n);
    BitBuffer <<= n;
    BitCount -= n;
    return result;
  }

  unsigned Lzh1DecodeSymbol() {
    unsigned n = tree_.RootChild();
    while (n < kLzh1LeafBase) {
      if (BitCount <= 8) Refill();
      n = tree_.Child(n + (BitBuffer >> 31));
      BitBuffer <<= 1;
      --BitCount;
    }
    const unsigned s = n - kLzh1LeafBase;
    tree_.Lzh1UpdateTree(s);
    return s;
  }

  unsigned Lzh1DecodeOffset() {
    const unsigned b = Lzh1ReadBits(8);
    const unsigned high = OffsetHighTable[b];
    const unsigned extra = OffsetCodeLengthTable[b] - 2u;
    const unsigned m = Lzh1ReadBits(extra);
    const unsigned low = ((b << extra) | m) & 0x3F;
    return high << 6 | low;
  }

  Port& port_;
  Lzh1Tree tree_;
  std::array<uint8_t, kLzh1WindowSize> Lzh1Window;
  uint32_t BitBuffer = 0;
  unsigned BitCount = 0;
};

// Expands one LZH1 entry of `expandedSize` bytes. A size of 0 or less reads
// and writes nothing.
template <CodecPort Port>
void Lzh1Decode(Port& port, int32_t expandedSize) {
  if (expandedSize <= 0) return;
  Lzh1Decoder<Port> decoder(port);
  decoder.Run(expandedSize);
}

}  // namespace kq
