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
#include <span>

#include "codecs/common/CodecPort.h"
#include "codecs/common/HuffmanDecodeTable.h"
#include "codecs/common/LzWindow.h"
#include "codecs/lh5/Lh5Format.h"

namespace kq {
namespace lh5 {

// The bit look-ahead and the fetched bits behind it, in one register: the top
// 16 bits of `bits` are the next 16 bits of the stream, the earliest most
// significant, and the `avail` - 16 bits below them were fetched and are not
// yet consumed (one 64-bit register in place of a 16-bit look-ahead and a
// pending byte). `avail` is at least 16 between steps.
struct BitLookahead {
  uint64_t bits = 0;
  uint32_t avail = 0;
};

template <CodecPort Port>
class Decoder {
 public:
  explicit Decoder(Port& port) : port_(port), window_(port) {}

  void Run(int32_t expandedSize);

 private:
  // Codes longer than a table's index go on in second-level tables inside
  // the same table, in place of child trees.
  using MainTable = HuffmanDecodeTable<kMainSymbols, 12>;
  using ShortTable = HuffmanDecodeTable<kLengthCodeSymbols, 8>;
  static_assert(kOffsetSlotSymbols <= kLengthCodeSymbols);

  // Output is decoded behind 8 KiB of history into a 24 KiB work area.
  using Window = LzWindow<Port, kWindowSize, 24 * 1024, kMaxMatch>;

  // Brings `avail` to 16 or more, as a byte-wise reader would: it fetches a
  // byte when fewer than 16 bits are held. Bytes that the port already holds
  // are taken eight at a time; a byte that needs new input is read alone, and
  // only after every byte decoded so far has gone to the port, so that reads
  // and writes reach the port in the same order as byte by byte. Once the
  // port reports its input exhausted nothing more is taken and zero bits
  // follow.
  BitLookahead Refill(BitLookahead s, const uint8_t* decoded) {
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

  [[gnu::noinline]] BitLookahead RefillSlow(BitLookahead s, const uint8_t* decoded) {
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
      const uint8_t byte = window_.ReadAfterOutput(decoded);
      s.bits |= uint64_t{byte} << (56 - s.avail);
      s.avail += 8;
    }
    return s;
  }

  static uint64_t ByteSwap64(uint64_t v) { return __builtin_bswap64(v); }

  // The bit reader for block headers; the symbol loop keeps its own copy in
  // locals and hands it over around each header. All output is emitted
  // before a header is read.
  void ConsumeBits(uint32_t n) {
    bitLookahead_.bits <<= n;
    bitLookahead_.avail -= n;
    if (bitLookahead_.avail < 16) bitLookahead_ = Refill(bitLookahead_, window_.Emitted());
  }
  uint32_t Lookahead16() const { return static_cast<uint32_t>(bitLookahead_.bits >> 48); }
  uint32_t ReadBits(uint32_t n) {
    const uint32_t v = Lookahead16() >> (16 - n);
    ConsumeBits(n);
    return v;
  }

  void ReadBlockHeader(uint32_t& blockSymbolsLeft);
  template <class Table>
  uint32_t ReadLengthCount(Table& table, unsigned symbolCount, uint32_t countBits);
  void ReadShortLengths(unsigned symbolCount, uint32_t countBits, int zeroRunAfter);
  void ReadMainLengths();
  [[noreturn]] void RaiseBadDecodeTable() { port_.RaiseBadDecodeTable(); }

  Port& port_;
  BitLookahead bitLookahead_;
  MainTable mainTable_;
  // The length-code code while the main lengths are read, then the
  // offset-slot code.
  ShortTable shortTable_;
  // A 5-bit count plus a 3-entry zero run writes at most 34 entries.
  std::array<uint8_t, 40> shortLengths_;
  std::array<uint8_t, kMainLengthSlots> mainLengths_;
  Window window_;  // the history window, with the work area after it
};

template <CodecPort Port>
void Decoder<Port>::ReadBlockHeader(uint32_t& blockSymbolsLeft) {
  blockSymbolsLeft = ReadBits(kBlockCountBits);
  if (blockSymbolsLeft == 0) blockSymbolsLeft = 1u << kBlockCountBits;
  ReadShortLengths(kLengthCodeSymbols, kLengthCodeCountBits, kLengthCodeZeroRunAfter);
  ReadMainLengths();
  ReadShortLengths(kOffsetSlotSymbols, kOffsetSlotCountBits, -1);
}

// The count of code lengths that follow. A count of 0 is followed instead by
// the code's one symbol, which then decodes from no bits at all.
template <CodecPort Port>
template <class Table>
uint32_t Decoder<Port>::ReadLengthCount(Table& table, unsigned symbolCount, uint32_t countBits) {
  const uint32_t n = ReadBits(countBits);
  if (n == 0) {
    const uint32_t only = ReadBits(countBits);
    if (only >= symbolCount) RaiseBadDecodeTable();
    table.SetSingle(only);
  }
  return n;
}

// Lengths of a short alphabet: 3 bits give 0..6, the value 7 is extended by
// one for each following 1 bit up to a 0 bit. A count above the alphabet size
// is read in full; the surplus lengths take no part in the code.
template <CodecPort Port>
void Decoder<Port>::ReadShortLengths(unsigned symbolCount, uint32_t countBits, int zeroRunAfter) {
  const uint32_t n = ReadLengthCount(shortTable_, symbolCount, countBits);
  if (n == 0) return;
  uint32_t i = 0;
  while (i < n) {
    const uint32_t next = Lookahead16();
    uint32_t len = next >> 13;
    if (len == 7) {
      for (uint32_t mask = 1u << 12; mask != 0 && (next & mask); mask >>= 1) ++len;
      ConsumeBits(3);
      ConsumeBits(len - 6);  // the extension bits and the closing 0 bit
    } else {
      ConsumeBits(3);
    }
    shortLengths_[i++] = static_cast<uint8_t>(len);
    if (static_cast<int>(i) == zeroRunAfter) {
      const uint32_t run = ReadBits(2);
      for (uint32_t k = 0; k < run; ++k) shortLengths_[i++] = 0;
    }
  }
  for (; i < symbolCount; ++i) shortLengths_[i] = 0;
  if (!shortTable_.Build(shortLengths_.data(), symbolCount)) RaiseBadDecodeTable();
}

template <CodecPort Port>
void Decoder<Port>::ReadMainLengths() {
  const uint32_t n = ReadLengthCount(mainTable_, kMainSymbols, kMainCountBits);
  if (n == 0) return;
  uint32_t i = 0;
  while (i < n) {
    const uint16_t e = shortTable_.Lookup(Lookahead16());
    ConsumeBits(ShortTable::Length(e));
    const uint32_t c = ShortTable::Symbol(e);
    if (c <= 2) {
      const uint32_t run = c == 0   ? 1
                           : c == 1 ? ReadBits(4) + kShortZeroRunBase
                                    : ReadBits(kMainCountBits) + kLongZeroRunBase;
      if (i + run > kMainLengthSlots) RaiseBadDecodeTable();
      for (uint32_t k = 0; k < run; ++k) mainLengths_[i++] = 0;
    } else {
      mainLengths_[i++] = static_cast<uint8_t>(c - 2);
    }
  }
  for (; i < kMainSymbols; ++i) mainLengths_[i] = 0;
  if (!mainTable_.Build(mainLengths_.data())) RaiseBadDecodeTable();
}

template <CodecPort Port>
void Decoder<Port>::Run(int32_t expandedSize) {
  // The look-ahead starts with the first two bytes; nothing is decoded yet.
  bitLookahead_ = Refill({}, nullptr);
  // Kept local, like the bit reader in the symbol loop: the byte stores into
  // the window could otherwise alias them and force a reload after every
  // output byte.
  uint32_t blockSymbolsLeft = 0;
  window_.Expand(expandedSize, kWindowFill, [&](uint8_t* out, uint8_t* const stop) {
    if (blockSymbolsLeft == 0) {
      window_.Emit(out);
      ReadBlockHeader(blockSymbolsLeft);
    }
    uint32_t symbolsLeft = blockSymbolsLeft;
    uint64_t bits = bitLookahead_.bits;
    uint32_t avail = bitLookahead_.avail;
    auto consumeBits = [&](uint32_t n) {
      bits <<= n;
      avail -= n;
      if (avail < 16) [[unlikely]] {
        const BitLookahead refilled = Refill({bits, avail}, out);
        bits = refilled.bits;
        avail = refilled.avail;
      }
    };
    auto lookahead16 = [&] { return static_cast<uint32_t>(bits >> 48); };
    auto decodeOffset = [&] {
      const uint16_t e = shortTable_.Lookup(lookahead16());
      consumeBits(ShortTable::Length(e));
      const uint32_t slot = ShortTable::Symbol(e);
      if (slot == 0) return 0u;
      const uint32_t extraBits = slot - 1;
      const uint32_t extra = lookahead16() >> (16 - extraBits);
      consumeBits(extraBits);
      return (1u << extraBits) + extra;
    };
    do {
      --symbolsLeft;
      const uint16_t e = mainTable_.Lookup(lookahead16());
      consumeBits(MainTable::Length(e));
      const unsigned symbol = MainTable::Symbol(e);
      if (symbol < 256) {
        *out++ = static_cast<uint8_t>(symbol);
        continue;
      }
      const uint32_t length = symbol - kMatchSymbolBias;
      const uint32_t distance = decodeOffset() + 1;
      // Whole matches are copied even past the expanded size.
      out = Window::CopyMatch(out, distance, length);
    } while (symbolsLeft != 0 && out < stop);
    blockSymbolsLeft = symbolsLeft;
    bitLookahead_ = {bits, avail};
    return out;
  });
}

}  // namespace lh5

// Expands an lh5 stream from `port` until expandedSize bytes (or, when the
// last match runs over, up to 255 more) have been written. Code lengths that
// do not form a complete prefix code, and headers that would reach outside
// the decoder's tables, raise through port.RaiseBadDecodeTable().
template <CodecPort Port>
void Lh5Decode(Port& port, int32_t expandedSize) {
  if (expandedSize == 0) return;
  // The state lives on the stack (tens of KB): no allocation can fail, and
  // its members sit at fixed offsets from the frame, which keeps a register
  // free in the symbol loop.
  lh5::Decoder<Port> decoder(port);
  decoder.Run(expandedSize);
}

}  // namespace kq
