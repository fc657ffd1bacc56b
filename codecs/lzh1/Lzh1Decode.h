// LZH1 decoder: LZSS over a 4 KiB window whose literals and match lengths
// share one adaptive Huffman code; match offsets carry their upper six bits
// in a fixed prefix code and the lower six bits plain. The stream has no
// header or end marker: the expanded size alone ends decoding.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "codecs/common/CodecPort.h"
#include "codecs/common/LzWindow.h"
#include "codecs/lzh1/Lzh1Tree.h"

namespace kq {

template <CodecPort Port>
class Lzh1Decoder {
 public:
  explicit Lzh1Decoder(Port& port) : port_(port), window_(port) {}

  // Decodes symbols until `expandedSize` bytes are out. A match is always
  // copied whole, so corrupt input may yield up to 59 bytes more.
  void Run(int32_t expandedSize) {
    // The loop keeps its state in locals: the window's byte stores could
    // alias members, which would force them out to memory at every byte.
    BitReader bits{*this};
    window_.Expand(expandedSize, kLzh1WindowFill, [&](uint8_t* out, uint8_t* const stop) {
      do {
        decoded_ = out;
        const unsigned s = Lzh1DecodeSymbol(bits);
        if (s < 256) {
          *out++ = static_cast<uint8_t>(s);
          continue;
        }
        const uint32_t distance = Lzh1DecodeOffset(bits) + 1;
        const uint32_t length = s - 253;
        out = Window::CopyMatch(out, distance, length);
      } while (out < stop);
      return out;
    });
  }

 private:
  // A byte is fetched whenever a read begins with 8 bits or fewer in hand,
  // and one fetched while the input is exhausted counts as 0. The buffer is
  // wider than the 16 bits ever held; bits are left-aligned in it.
  struct BitReader {
    Lzh1Decoder& decoder;
    uint32_t bitBuffer = 0;
    unsigned bitCount = 0;

    void Fetch() {
      uint32_t x = decoder.NextByte();
      if (decoder.port_.InputExhausted()) x = 0;
      bitBuffer |= x << (24 - bitCount);
      bitCount += 8;
    }
    void RefillIfLow() {
      if (bitCount <= 8) Fetch();
    }
    unsigned Lzh1ReadBits(unsigned n) {
      RefillIfLow();
      const unsigned result = bitBuffer >> (32 - n);
      bitBuffer <<= n;
      bitCount -= n;
      return result;
    }
  };

  // The next input byte. One the port already holds is taken directly; one
  // that needs new input is read only after every byte decoded so far has
  // gone to the port, so that reads and writes reach it in the same order as
  // byte by byte.
  uint8_t NextByte() {
    if constexpr (HeldInputPort<Port>) {
      const std::span<const uint8_t> held = port_.HeldInput();
      if (!held.empty()) [[likely]] {
        port_.TakeHeldInput(1);
        return held[0];
      }
    }
    return window_.ReadAfterOutput(decoded_);
  }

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
      const unsigned batchStart = depth;
      const unsigned batchEnd = depth + (bits.bitCount < 9 ? bits.bitCount : 9);
      uint32_t buffer = bits.bitBuffer;
      do {
        const unsigned node = n + (buffer >> 31);
        buffer <<= 1;
        path_[depth++] = static_cast<uint16_t>(node);
        n = tree_.Child(node);
      } while (n < kLzh1LeafBase && depth < batchEnd);
      const unsigned taken = depth - batchStart;
      bits.bitBuffer = buffer;
      bits.bitCount -= taken;
      if (bits.bitCount <= 7 && taken >= 2) bits.Fetch();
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

  // Output is decoded behind 4 KiB of history into a 16 KiB work area.
  using Window = LzWindow<Port, kLzh1WindowSize, 16 * 1024, kLzh1MaxMatch>;

  Port& port_;
  const uint8_t* decoded_ = nullptr;  // the end of the bytes decoded before the current symbol
  Lzh1Tree tree_;
  std::array<uint16_t, kLzh1SymbolCount> path_;  // a walk is at most 313 steps
  Window window_;
};

// Expands one LZH1 entry of `expandedSize` bytes. A size of 0 or less reads
// and writes nothing.
template <CodecPort Port>
void Lzh1Decode(Port& port, int32_t expandedSize) {
  if (expandedSize <= 0) return;
  // The state lives on the stack (tens of KB): no allocation can fail, and
  // its members sit at fixed offsets from the frame, which keeps a register
  // free in the symbol loop.
  Lzh1Decoder<Port> decoder(port);
  decoder.Run(expandedSize);
}

}  // namespace kq
