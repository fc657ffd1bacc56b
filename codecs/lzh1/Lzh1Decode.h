// LZH1 decoder: LZSS over a 4 KiB window whose literals and match lengths
// share one adaptive Huffman code; match offsets carry their upper six bits
// in a fixed prefix code and the lower six bits plain. The stream has no
// header or end marker: the expanded size alone ends decoding.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "codecs/common/CodecPort.h"
#include "codecs/lzh1/Lzh1Tree.h"

namespace kq {

template <CodecPort Port>
class Lzh1Decoder {
 public:
  explicit Lzh1Decoder(Port& port) : port_(port) {}

  // Decodes symbols until `expandedSize` bytes are out. A match is always
  // copied whole, so corrupt input may yield up to 59 bytes more.
  void Run(int32_t expandedSize) {
    // The loop keeps its state in locals: the buffer's byte stores could
    // alias members, which would force them out to memory at every byte.
    BitReader bits{*this};
    uint8_t* const history = buffer_.data();
    uint8_t* const work = history + kLzh1WindowSize;
    uint8_t* const workEnd = work + kWorkSize;
    std::memset(history, kLzh1WindowFill, kLzh1WindowSize);
    uint8_t* out = work;
    emitted_ = work;
    int64_t produced = 0;
    while (produced < expandedSize) {
      if (out >= workEnd) {
        // Keep the last 4 KiB as history for the next stretch.
        Emit(out);
        std::memcpy(history, out - kLzh1WindowSize, kLzh1WindowSize);
        out = work;
        emitted_ = work;
      }
      const int64_t left = expandedSize - produced;
      const int64_t room = workEnd - out;
      uint8_t* const stop = out + (left < room ? left : room);
      uint8_t* const start = out;
      do {
        decoded_ = out;
        const unsigned s = Lzh1DecodeSymbol(bits);
        if (s < 256) {
          *out++ = static_cast<uint8_t>(s);
          continue;
        }
        const unsigned distance = Lzh1DecodeOffset(bits) + 1;
        const unsigned length = s - 253;
        // A source that overlaps the bytes being written repeats them.
        const uint8_t* from = out - distance;
        if (distance >= 8) {
          for (unsigned k = 0; k < length; k += 8) std::memcpy(out + k, from + k, 8);
        } else {
          for (unsigned k = 0; k < length; ++k) out[k] = from[k];
        }
        out += length;
      } while (out < stop);
      produced += out - start;
    }
    Emit(out);
  }

 private:
  // A byte is fetched whenever a read begins with 8 bits or fewer in hand,
  // and one fetched while the input is exhausted counts as 0. The buffer is
  // wider than the 16 bits ever held; bits are left-aligned in it.
  struct BitReader {
    Lzh1Decoder& decoder;
    uint32_t BitBuffer = 0;
    unsigned BitCount = 0;

    void Fetch() {
      uint32_t x = decoder.NextByte();
      if (decoder.port_.InputExhausted()) x = 0;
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
    Emit(decoded_);
    return port_.ReadCodecByte();
  }

  // Hands the bytes decoded up to `end` to the port.
  void Emit(const uint8_t* end) {
    WriteCodecRun(port_, emitted_, static_cast<size_t>(end - emitted_));
    emitted_ = end;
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

  // Output is decoded into a linear buffer behind 4 KiB of history, so that
  // matches copy without wrapping; a match may run 60 bytes past the work
  // area and its 8-byte copy steps 7 more.
  static constexpr size_t kWorkSize = 16 * 1024;
  static constexpr size_t kBufferSize = kLzh1WindowSize + kWorkSize + kLzh1MaxMatch + 8;

  Port& port_;
  const uint8_t* emitted_ = nullptr;  // decoded bytes before this have gone to the port
  const uint8_t* decoded_ = nullptr;  // the end of the bytes decoded before the current symbol
  Lzh1Tree tree_;
  std::array<uint16_t, kLzh1SymbolCount> path_;  // a walk is at most 313 steps
  std::array<uint8_t, kBufferSize> buffer_;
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
