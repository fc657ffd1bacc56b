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
    // The loop keeps its state in locals: the port's byte stores could alias
    // members, which would force them out to memory at every byte.
    BitReader bits{port_};
    uint8_t* const window = Lzh1Window.data();
    unsigned r = kLzh1WindowStart;
    int32_t produced = 0;
    while (produced < expandedSize) {
      const unsigned s = Lzh1DecodeSymbol(bits);
      if (s < 256) {
        const auto byte = static_cast<uint8_t>(s);
        port_.WriteCodecByte(byte);
        window[r] = byte;
        r = (r + 1) & kLzh1WindowMask;
        ++produced;
      } else {
        const unsigned offset = Lzh1DecodeOffset(bits);
        const unsigned length = s - 253;
        // Byte by byte: a source that overlaps the bytes being written
        // repeats them.
        unsigned source = r - offset - 1;
        for (unsigned k = 0; k < length; ++k) {
          const uint8_t byte = window[source++ & kLzh1WindowMask];
          port_.WriteCodecByte(byte);
          window[r] = byte;
          r = (r + 1) & kLzh1WindowMask;
        }
        produced += static_cast<int32_t>(length);
      }
    }
  }

 private:
  // A byte is fetched whenever a read begins with 8 bits or fewer in hand,
  // and one fetched while the input is exhausted counts as 0. The buffer is
  // wider than the 16 bits ever held; bits are left-aligned in it.
  struct BitReader {
    Port& port;
    uint32_t BitBuffer = 0;
    unsigned BitCount = 0;

    void Fetch() {
      uint32_t x = port.ReadCodecByte();
      if (port.InputExhausted()) x = 0;
      BitBuffer |= x << (24 - BitCount);
      BitCount += 8;
    }
    void RefillIfLow() {
      if (BitCount <= 8) Fetch();
    }
    unsigned Lzh1ReadBits(unsigned n) {
      RefillIfLow();
      const unsigned result = BitBuffer >> (32 - n);
      BitBuffer <<= n;
      BitCount -= n;
      return result;
    }
  };

  // Walks from the root one bit per step and records the path for the
  // update. The steps run in batches on the bits in hand, with no fetch
  // inside a batch: a reader taking one bit per call would fetch its next
  // byte at the step that begins with 8 bits left, and since nothing is
  // written during a walk, fetching that byte after the batch keeps every
  // call to the port in the same order.
  unsigned Lzh1DecodeSymbol(BitReader& bits) {
    unsigned n = tree_.RootChild();
    unsigned depth = 0;
    for (;;) {
      bits.RefillIfLow();  // the fetch of the batch's first step
      // At most 9 steps: from 9 bits in hand on, the byte fetched inside
      // the batch is not needed before its tenth step. Only the stream's
      // very first batch starts with 8 bits.
      const unsigned limit = bits.BitCount < 9 ? bits.BitCount : 9;
      uint32_t buffer = bits.BitBuffer;
      unsigned taken = 0;
      do {
        const unsigned node = n + (buffer >> 31);
        buffer <<= 1;
        path_[depth++] = static_cast<uint16_t>(node);
        n = tree_.Child(node);
        ++taken;
      } while (n < kLzh1LeafBase && taken < limit);
      bits.BitBuffer = buffer;
      bits.BitCount -= taken;
      if (bits.BitCount <= 7 && taken >= 2) bits.Fetch();
      if (n >= kLzh1LeafBase) break;
    }
    const unsigned s = n - kLzh1LeafBase;
    tree_.Lzh1UpdatePath(s, path_.data(), depth);
    return s;
  }

  static unsigned Lzh1DecodeOffset(BitReader& bits) {
    const unsigned b = bits.Lzh1ReadBits(8);
    const unsigned high = OffsetHighTable[b];
    const unsigned extra = OffsetCodeLengthTable[b] - 2u;
    const unsigned m = bits.Lzh1ReadBits(extra);
    const unsigned low = ((b << extra) | m) & 0x3F;
    return high << 6 | low;
  }

  Port& port_;
  Lzh1Tree tree_;
  std::array<uint16_t, kLzh1SymbolCount> path_;  // a walk is at most 313 steps
  std::array<uint8_t, kLzh1WindowSize> Lzh1Window;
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
