// Decoder of the lh5 stream: LZSS over an 8 KiB window with static canonical
// Huffman codes sent at the head of every block. The stream has no end marker;
// the expanded size ends it.
//
// Input is fetched a byte at a time exactly when the decoder needs more bits
// than it holds beyond a 16-bit look-ahead, so after every step the number of
// bytes taken is ceil((16 + bits consumed) / 8). A valid stream is therefore
// read two bytes past its end; once the port reports its input exhausted no
// further byte is requested and zero bits are shifted in instead.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "codecs/common/CodecPort.h"
#include "codecs/common/HuffmanDecodeTable.h"
#include "codecs/lh5/Lh5Format.h"

namespace kq {
namespace lh5 {

// Bits of input held beyond what has been consumed, left-aligned: the top
// `avail` bits of `bits` are the upcoming ones, the earliest most significant,
// and the bits below are zero or the next bits of the stream. `avail` is at
// least 16 between steps.
struct BitState {
  uint64_t bits = 0;
  uint32_t avail = 0;
};

template <CodecPort Port>
class Decoder {
 public:
  explicit Decoder(Port& port) : port_(port) {}

  void Run(int32_t expandedSize);

 private:
  using MainTable = HuffmanDecodeTable<kMainSymbols, 12>;
  using LengthCodeTable = HuffmanDecodeTable<kLengthCodeSymbols, 8>;
  using OffsetTable = HuffmanDecodeTable<kOffsetSlotSymbols, 8>;

  // Output is decoded into a linear buffer behind 8 KiB of history, so that
  // matches copy without wrapping; a match may run kMaxMatch bytes past the
  // work area and its 8-byte copy steps 7 more.
  static constexpr size_t kWorkSize = 24 * 1024;
  static constexpr size_t kBufferSize = kWindowSize + kWorkSize + kMaxMatch + 8;

  // Brings `avail` to 16 or more, as a byte-wise reader would: it fetches a
  // byte when fewer than 16 bits are held. Bytes that the port already holds
  // are taken eight at a time; a byte that needs new input is read alone, and
  // only after every byte decoded so far has gone to the port, so that reads
  // and writes reach the port in the same order as byte by byte. Once the
  // port reports its input exhausted nothing more is taken and zero bits
  // follow.
  BitState Refill(BitState s, const uint8_t* decoded) {
    if constexpr (HeldInputPort<Port>) {
      if (!port_.InputExhausted()) {
        const std::span<const uint8_t> held = port_.HeldInput();
        if (held.size() >= 8) [[likely]] {
          uint64_t next;
          std::memcpy(&next, held.data(), 8);
          if constexpr (std::endian::native == std::endian::little) next = ByteSwap64(next);
          s.bits |= next >> s.avail;
          const uint32_t taken = (63 - s.avail) >> 3;
          port_.TakeHeldInput(taken);
          s.avail += taken * 8;
          return s;
        }
      }
    }
    return RefillSlow(s, decoded);
  }

  [[gnu::noinline]] BitState RefillSlow(BitState s, const uint8_t* decoded) {
    while (s.avail < 16) {
      if (port_.InputExhausted()) {
        s.avail = 56;  // zeros from here on
        return s;
      }
      if constexpr (HeldInputPort<Port>) {
        const std::span<const uint8_t> held = port_.HeldInput();
        if (!held.empty()) {
          // Near the end of a block: take what fits of its last bytes.
          size_t k = 0;
          while (k < held.size() && s.avail <= 56) {
            s.bits |= uint64_t{held[k++]} << (56 - s.avail);
            s.avail += 8;
          }
          port_.TakeHeldInput(k);
          continue;
        }
      }
      Emit(decoded);
      const uint8_t byte = port_.ReadCodecByte();
      s.bits |= uint64_t{byte} << (56 - s.avail);
      s.avail += 8;
    }
    return s;
  }

  // Hands the bytes decoded up to `end` to the port.
  void Emit(const uint8_t* end) {
    WriteCodecRun(port_, emitted_, static_cast<size_t>(end - emitted_));
    emitted_ = end;
  }

  static uint64_t ByteSwap64(uint64_t v) { return __builtin_bswap64(v); }

  // The bit reader for block headers; the symbol loop keeps its own copy in
  // locals and hands it over around each header. All output is emitted
  // before a header is read.
  void Consume(uint32_t n) {
    hdr_.bits <<= n;
    hdr_.avail -= n;
    if (hdr_.avail < 16) hdr_ = Refill(hdr_, emitted_);
  }
  uint32_t Next16() const { return static_cast<uint32_t>(hdr_.bits >> 48); }
  uint32_t ReadBits(uint32_t n) {
    const uint32_t v = Next16() >> (16 - n);
    Consume(n);
    return v;
  }

  void ReadBlockHeader(uint32_t& blockLeft);
  template <class Table>
  void ReadShortLengths(Table& table, unsigned symbols, uint32_t countBits, int zeroRunAfter);
  void ReadMainLengths();
  [[noreturn]] void Bad() { port_.RaiseBadDecodeTable(); }

  Port& port_;
  BitState hdr_;
  const uint8_t* emitted_ = nullptr;  // decoded bytes before this have gone to the port
  MainTable main_;
  LengthCodeTable lengthCode_;
  OffsetTable offset_;
  // A 5-bit count plus a 3-entry zero run writes at most 34 entries.
  std::array<uint8_t, 40> shortLengths_;
  std::array<uint8_t, kMainLengthSlots> mainLengths_;
  std::array<uint8_t, kBufferSize> buffer_;
};

template <CodecPort Port>
void Decoder<Port>::ReadBlockHeader(uint32_t& blockLeft) {
  blockLeft = ReadBits(kBlockCountBits);
  if (blockLeft == 0) blockLeft = 1u << kBlockCountBits;
  ReadShortLengths(lengthCode_, kLengthCodeSymbols, kLengthCodeCountBits, kLengthCodeZeroRunAfter);
  ReadMainLengths();
  ReadShortLengths(offset_, kOffsetSlotSymbols, kOffsetSlotCountBits, -1);
}

// Lengths of a short alphabet: 3 bits give 0..6, the value 7 is extended by
// one for each following 1 bit up to a 0 bit. A count above the alphabet size
// is read in full; the surplus lengths take no part in the code.
template <CodecPort Port>
template <class Table>
void Decoder<Port>::ReadShortLengths(Table& table, unsigned symbols, uint32_t countBits,
                                     int zeroRunAfter) {
  const uint32_t n = ReadBits(countBits);
  if (n == 0) {
    const uint32_t only = ReadBits(countBits);
    if (only >= symbols) Bad();
    table.SetSingle(only);
    return;
  }
  uint32_t i = 0;
  while (i < n) {
    const uint32_t next = Next16();
    uint32_t len = next >> 13;
    if (len == 7) {
      for (uint32_t mask = 1u << 12; mask != 0 && (next & mask); mask >>= 1) ++len;
      Consume(3);
      Consume(len - 6);  // the extension bits and the closing 0 bit
    } else {
      Consume(3);
    }
    shortLengths_[i++] = static_cast<uint8_t>(len);
    if (static_cast<int>(i) == zeroRunAfter) {
      const uint32_t run = ReadBits(2);
      for (uint32_t k = 0; k < run; ++k) shortLengths_[i++] = 0;
    }
  }
  for (; i < symbols; ++i) shortLengths_[i] = 0;
  if (!table.Build(shortLengths_.data())) Bad();
}

template <CodecPort Port>
void Decoder<Port>::ReadMainLengths() {
  const uint32_t n = ReadBits(kMainCountBits);
  if (n == 0) {
    const uint32_t only = ReadBits(kMainCountBits);
    if (only >= kMainSymbols) Bad();
    main_.SetSingle(only);
    return;
  }
  uint32_t i = 0;
  while (i < n) {
    const uint16_t e = lengthCode_.Lookup(Next16());
    Consume(LengthCodeTable::Length(e));
    const uint32_t c = LengthCodeTable::Symbol(e);
    if (c <= 2) {
      const uint32_t run = c == 0   ? 1
                           : c == 1 ? ReadBits(4) + kShortZeroRunBase
                                    : ReadBits(kMainCountBits) + kLongZeroRunBase;
      if (i + run > kMainLengthSlots) Bad();
      for (uint32_t k = 0; k < run; ++k) mainLengths_[i++] = 0;
    } else {
      mainLengths_[i++] = static_cast<uint8_t>(c - 2);
    }
  }
  for (; i < kMainSymbols; ++i) mainLengths_[i] = 0;
  if (!main_.Build(mainLengths_.data())) Bad();
}

template <CodecPort Port>
void Decoder<Port>::Run(int32_t expandedSize) {
  uint8_t* const history = buffer_.data();
  uint8_t* const work = history + kWindowSize;
  uint8_t* const workEnd = work + kWorkSize;
  std::memset(history, kWindowFill, kWindowSize);
  uint8_t* out = work;
  emitted_ = work;

  // The look-ahead starts with the first two bytes.
  BitState s = Refill({}, out);

  // The symbol loop keeps the bit reader in locals: the byte stores into the
  // buffer could otherwise alias it and force a reload after every output
  // byte.
  uint64_t bits = s.bits;
  uint32_t avail = s.avail;
  auto consume = [&](uint32_t n) {
    bits <<= n;
    avail -= n;
    if (avail < 16) [[unlikely]] {
      s = Refill({bits, avail}, out);
      bits = s.bits;
      avail = s.avail;
    }
  };
  auto next16 = [&] { return static_cast<uint32_t>(bits >> 48); };

  uint32_t blockLeft = 0;
  uint32_t produced = 0;  // compared as signed, wrapping like a 32-bit counter
  while (static_cast<int32_t>(produced) < expandedSize) {
    if (blockLeft == 0) {
      Emit(out);
      hdr_ = {bits, avail};
      ReadBlockHeader(blockLeft);
      bits = hdr_.bits;
      avail = hdr_.avail;
    }
    if (out >= workEnd) {
      // Keep the last 8 KiB as history for the next stretch.
      Emit(out);
      std::memcpy(history, out - kWindowSize, kWindowSize);
      out = work;
      emitted_ = work;
    }
    // The size test stands before each symbol: stop where it would fail.
    const int64_t left = int64_t{expandedSize} - static_cast<int32_t>(produced);
    const int64_t room = workEnd - out;
    uint8_t* const stop = out + (left < room ? left : room);
    uint8_t* const start = out;
    do {
      --blockLeft;
      const uint16_t e = main_.Lookup(next16());
      consume(MainTable::Length(e));
      const unsigned symbol = MainTable::Symbol(e);
      if (symbol < 256) {
        *out++ = static_cast<uint8_t>(symbol);
        continue;
      }
      const uint32_t length = symbol - kMatchSymbolBias;
      const uint16_t o = offset_.Lookup(next16());
      consume(OffsetTable::Length(o));
      const uint32_t slot = OffsetTable::Symbol(o);
      uint32_t distance = 1;
      if (slot != 0) {
        const uint32_t extraBits = slot - 1;
        const uint32_t extra = next16() >> (16 - extraBits);
        consume(extraBits);
        distance += (1u << extraBits) + extra;
      }
      // Whole matches are copied even past the expanded size. A source that
      // overlaps the bytes being written repeats them.
      const uint8_t* from = out - distance;
      if (distance >= 8) {
        for (uint32_t k = 0; k < length; k += 8) std::memcpy(out + k, from + k, 8);
      } else if (distance == 1) {
        std::memset(out, *from, length);
      } else {
        for (uint32_t k = 0; k < length; ++k) out[k] = from[k];
      }
      out += length;
    } while (blockLeft != 0 && out < stop);
    produced += static_cast<uint32_t>(out - start);
  }
  Emit(out);
}

}  // namespace lh5

// Expands an lh5 stream from `port` until expandedSize bytes (or, when the
// last match runs over, up to 255 more) have been written. Code lengths that
// do not form a complete prefix code, and headers that would reach outside
// the decoder's tables, raise through port.RaiseBadDecodeTable().
template <CodecPort Port>
void Lh5Decode(Port& port, int32_t expandedSize) {
  if (expandedSize == 0) return;
  auto decoder = std::make_unique<lh5::Decoder<Port>>(port);
  decoder->Run(expandedSize);
}

}  // namespace kq
