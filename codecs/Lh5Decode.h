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
#include <cstdint>
#include <memory>

#include "codecs/CodecPort.h"
#include "codecs/HuffmanDecodeTable.h"
#include "codecs/Lh5Format.h"

namespace kq {
namespace lh5 {

// Bits of input held beyond what has been consumed. `avail` is at least 16
// between steps; the low `avail` bits of `bits` are the upcoming ones, the
// earliest most significant.
struct BitState {
  uint32_t bits = 0;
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

  // The bit reader for block headers; the symbol loop keeps its own copy in
  // locals and hands it over around each header.
  void Fetch(BitState& s) {
    const uint8_t byte = port_.InputExhausted() ? uint8_t{0} : port_.ReadCodecByte();
    s.bits = s.bits << 8 | byte;
    s.avail += 8;
  }
  // Drops n (0..16) bits and refills the look-ahead.
  void Consume(BitState& s, uint32_t n) {
    s.avail -= n;
    while (s.avail < 16) Fetch(s);
  }
  static uint32_t Next16(const BitState& s) { return (s.bits >> (s.avail - 16)) & 0xFFFF; }
  uint32_t ReadBits(BitState& s, uint32_t n) {
    const uint32_t v = Next16(s) >> (16 - n);
    Consume(s, n);
    return v;
  }

  void ReadBlockHeader(BitState& s, uint32_t& blockLeft);
  template <class Table>
  void ReadShortLengths(BitState& s, Table& table, unsigned symbols, uint32_t countBits,
                        int zeroRunAfter);
  void ReadMainLengths(BitState& s);
  [[noreturn]] void Bad() { port_.RaiseBadDecodeTable(); }

  Port& port_;
  std::array<uint8_t, kWindowSize> window_;
  MainTable main_;
  LengthCodeTable lengthCode_;
  OffsetTable offset_;
  // A 5-bit count plus a 3-entry zero run writes at most 34 entries.
  std::array<uint8_t, 40> shortLengths_;
  std::array<uint8_t, kMainLengthSlots> mainLengths_;
};

template <CodecPort Port>
void Decoder<Port>::ReadBlockHeader(BitState& s, uint32_t& blockLeft) {
  blockLeft = ReadBits(s, kBlockCountBits);
  if (blockLeft == 0) blockLeft = 1u << kBlockCountBits;
  ReadShortLengths(s, lengthCode_, kLengthCodeSymbols, kLengthCodeCountBits,
                   kLengthCodeZeroRunAfter);
  ReadMainLengths(s);
  ReadShortLengths(s, offset_, kOffsetSlotSymbols, kOffsetSlotCountBits, -1);
}

// Lengths of a short alphabet: 3 bits give 0..6, the value 7 is extended by
// one for each following 1 bit up to a 0 bit. A count above the alphabet size
// is read in full; the surplus lengths take no part in the code.
template <CodecPort Port>
template <class Table>
void Decoder<Port>::ReadShortLengths(BitState& s, Table& table, unsigned symbols,
                                     uint32_t countBits, int zeroRunAfter) {
  const uint32_t n = ReadBits(s, countBits);
  if (n == 0) {
    const uint32_t only = ReadBits(s, countBits);
    if (only >= symbols) Bad();
    table.SetSingle(only);
    return;
  }
  uint32_t i = 0;
  while (i < n) {
    const uint32_t next = Next16(s);
    uint32_t len = next >> 13;
    if (len == 7) {
      for (uint32_t mask = 1u << 12; mask != 0 && (next & mask); mask >>= 1) ++len;
      Consume(s, 3);
      Consume(s, len - 6);  // the extension bits and the closing 0 bit
    } else {
      Consume(s, 3);
    }
    shortLengths_[i++] = static_cast<uint8_t>(len);
    if (static_cast<int>(i) == zeroRunAfter) {
      const uint32_t run = ReadBits(s, 2);
      for (uint32_t k = 0; k < run; ++k) shortLengths_[i++] = 0;
    }
  }
  for (; i < symbols; ++i) shortLengths_[i] = 0;
  if (!table.Build(shortLengths_.data())) Bad();
}

template <CodecPort Port>
void Decoder<Port>::ReadMainLengths(BitState& s) {
  const uint32_t n = ReadBits(s, kMainCountBits);
  if (n == 0) {
    const uint32_t only = ReadBits(s, kMainCountBits);
    if (only >= kMainSymbols) Bad();
    main_.SetSingle(only);
    return;
  }
  uint32_t i = 0;
  while (i < n) {
    const uint16_t e = lengthCode_.Lookup(Next16(s));
    Consume(s, LengthCodeTable::Length(e));
    const uint32_t c = LengthCodeTable::Symbol(e);
    if (c <= 2) {
      const uint32_t run = c == 0   ? 1
                           : c == 1 ? ReadBits(s, 4) + kShortZeroRunBase
                                    : ReadBits(s, kMainCountBits) + kLongZeroRunBase;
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
  BitState state;
  Fetch(state);  // the look-ahead starts with the first two bytes
  Fetch(state);
  window_.fill(kWindowFill);

  // The symbol loop keeps the bit reader in locals: the port's byte stores
  // could otherwise alias it and force a reload after every output byte. Here
  // the held bits are left-aligned in 64 bits, so a lookup takes the top bits
  // with a constant shift. The port's own end flag is tested before each
  // fetch; it changes only inside ReadCodecByte, so once set no further byte
  // is requested.
  uint64_t bits = 0;
  uint32_t avail = 0;
  auto load = [&] {
    bits = uint64_t{state.bits} << (64 - state.avail);
    avail = state.avail;
  };
  auto store = [&] { state = {static_cast<uint32_t>(bits >> (64 - avail)), avail}; };
  load();
  Port& port = port_;
  auto consume = [&](uint32_t n) {
    bits <<= n;
    avail -= n;
    while (avail < 16) {
      const uint8_t byte = port.InputExhausted() ? uint8_t{0} : port.ReadCodecByte();
      bits |= uint64_t{byte} << (56 - avail);
      avail += 8;
    }
  };
  auto next16 = [&] { return static_cast<uint32_t>(bits >> 48); };

  uint32_t position = 0;
  uint32_t blockLeft = 0;
  uint32_t produced = 0;  // compared as signed, wrapping like a 32-bit counter
  while (static_cast<int32_t>(produced) < expandedSize) {
    if (blockLeft == 0) {
      store();
      ReadBlockHeader(state, blockLeft);
      load();
    }
    --blockLeft;
    const uint16_t e = main_.Lookup(next16());
    consume(MainTable::Length(e));
    const unsigned symbol = MainTable::Symbol(e);
    if (symbol < 256) {
      const auto byte = static_cast<uint8_t>(symbol);
      window_[position] = byte;
      port.WriteCodecByte(byte);
      position = (position + 1) & kWindowMask;
      ++produced;
      continue;
    }
    const uint32_t length = symbol - kMatchSymbolBias;
    const uint16_t o = offset_.Lookup(next16());
    consume(OffsetTable::Length(o));
    uint32_t offset = OffsetTable::Symbol(o);
    if (offset != 0) {
      const uint32_t extraBits = offset - 1;
      const uint32_t extra = next16() >> (16 - extraBits);
      consume(extraBits);
      offset = (1u << extraBits) + extra;
    }
    // Whole matches are copied even past the expanded size.
    produced += length;
    uint32_t source = (position - offset - 1) & kWindowMask;
    for (uint32_t k = 0; k < length; ++k) {
      const uint8_t byte = window_[source];
      window_[position] = byte;
      port.WriteCodecByte(byte);
      source = (source + 1) & kWindowMask;
      position = (position + 1) & kWindowMask;
    }
  }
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
