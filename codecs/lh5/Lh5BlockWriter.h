// Writes lh5 blocks: a block's symbols preceded by its canonical Huffman codes
// (literal/length code sent through the length-code alphabet, offset-slot
// code sent directly), codes of at most 16 bits.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "codecs/common/HuffmanCodeLengths.h"
#include "codecs/lh5/Lh5BitWriter.h"
#include "codecs/lh5/Lh5Format.h"

namespace kq::lh5 {

// One literal or match of a block.
struct Symbol {
  uint16_t code;    // literal/length symbol
  uint16_t offset;  // for a match: distance - 1
};

inline unsigned OffsetSlot(uint32_t offset) {
  return offset == 0 ? 0 : static_cast<unsigned>(std::bit_width(offset));
}

inline constexpr size_t kMaxBlockSymbols = 65535;

// How often each symbol and offset slot occurs in a block.
struct SymbolCounts {
  std::array<uint32_t, kMainSymbols> main{};
  std::array<uint32_t, kOffsetSlotSymbols> slot{};
  uint32_t symbols = 0;

  void Add(std::span<const Symbol> block) {
    for (const Symbol& s : block) {
      ++main[s.code];
      if (s.code >= 256) ++slot[OffsetSlot(s.offset)];
    }
    symbols += static_cast<uint32_t>(block.size());
  }
  void Add(const SymbolCounts& other) {
    for (unsigned s = 0; s < kMainSymbols; ++s) main[s] += other.main[s];
    for (unsigned j = 0; j < kOffsetSlotSymbols; ++j) slot[j] += other.slot[j];
    symbols += other.symbols;
  }
};

// Canonical code values for a set of lengths.
template <size_t N>
inline std::array<uint16_t, N> CanonicalCodes(const std::array<uint8_t, N>& lengths) {
  std::array<uint32_t, kMaxCodeLength + 1> count{};
  for (uint8_t len : lengths) ++count[len];
  std::array<uint32_t, kMaxCodeLength + 2> next{};
  count[0] = 0;
  for (unsigned len = 1; len <= kMaxCodeLength; ++len)
    next[len + 1] = (next[len] + count[len]) << 1;
  std::array<uint16_t, N> codes{};
  for (size_t s = 0; s < N; ++s) {
    if (lengths[s] != 0) codes[s] = static_cast<uint16_t>(next[lengths[s]]++);
  }
  return codes;
}

class BlockWriter {
 public:
  explicit BlockWriter(BitWriter& bits) : bits_(bits) {}

  // Writes one block and leaves the lengths of its codes behind.
  void Write(std::span<const Symbol> symbols) {
    SymbolCounts counts;
    counts.Add(symbols);
    WriteHeader(counts);
    const auto mainCodes = CanonicalCodes(mainLengths);
    const auto slotCodes = CanonicalCodes(slotLengths);
    for (const Symbol& s : symbols) {
      bits_.Put(mainCodes[s.code], mainLengths[s.code]);
      if (s.code < 256) continue;
      const unsigned slot = OffsetSlot(s.offset);
      bits_.Put(slotCodes[slot], slotLengths[slot]);
      if (slot > 1) bits_.Put(s.offset, slot - 1);
    }
  }

  // The bits a block of these symbol counts takes, without writing it.
  static uint64_t MeasureBits(const SymbolCounts& counts) {
    std::vector<uint8_t> scratch;
    BitWriter bits(scratch);
    BlockWriter writer(bits);
    writer.WriteHeader(counts);
    uint64_t total = bits.BitCount();
    for (unsigned s = 0; s < kMainSymbols; ++s)
      total += uint64_t{counts.main[s]} * writer.mainLengths[s];
    for (unsigned j = 0; j < kOffsetSlotSymbols; ++j) {
      total += uint64_t{counts.slot[j]} * (writer.slotLengths[j] + (j > 1 ? j - 1 : 0));
    }
    return total;
  }

  // The symbol count and both codes, built from the counts.
  void WriteHeader(const SymbolCounts& counts) {
    BuildCodeLengths(counts.main, kMaxCodeLength, mainLengths);
    BuildCodeLengths(counts.slot, kMaxCodeLength, slotLengths);
    bits_.Put(counts.symbols, kBlockCountBits);
    const auto mainSingle = SingleSymbol(counts.main);
    if (mainSingle) {
      bits_.Put(0, kLengthCodeCountBits);
      bits_.Put(0, kLengthCodeCountBits);
      bits_.Put(0, kMainCountBits);
      bits_.Put(*mainSingle, kMainCountBits);
    } else {
      WriteMainLengths();
    }
    const auto slotSingle = SingleSymbol(counts.slot);
    if (slotSingle) {
      bits_.Put(0, kOffsetSlotCountBits);
      bits_.Put(*slotSingle, kOffsetSlotCountBits);
    } else {
      WriteShortLengths(slotLengths, kOffsetSlotCountBits, -1);
    }
  }

  std::array<uint8_t, kMainSymbols> mainLengths{};
  std::array<uint8_t, kOffsetSlotSymbols> slotLengths{};

 private:
  // The one symbol of a code that has at most one (0 when none occurs).
  template <size_t N>
  static std::optional<uint32_t> SingleSymbol(const std::array<uint32_t, N>& freq) {
    uint32_t used = 0, symbol = 0;
    for (uint32_t s = 0; s < N; ++s) {
      if (freq[s] != 0) {
        ++used;
        symbol = s;
      }
    }
    if (used > 1) return std::nullopt;
    return symbol;
  }

  template <size_t N>
  void WriteShortLengths(const std::array<uint8_t, N>& lengths, unsigned countBits,
                         int zeroRunAfter) {
    size_t n = N;
    while (n > 0 && lengths[n - 1] == 0) --n;
    bits_.Put(static_cast<uint32_t>(n), countBits);
    size_t i = 0;
    while (i < n) {
      const unsigned len = lengths[i++];
      if (len <= 6) {
        bits_.Put(len, 3);
      } else {
        bits_.Put((1u << (len - 3)) - 2, len - 3);  // len - 4 one bits and a zero bit
      }
      if (static_cast<int>(i) == zeroRunAfter) {
        uint32_t run = 0;
        while (run < 3 && i < n && lengths[i] == 0) ++run, ++i;
        bits_.Put(run, 2);
      }
    }
  }

  // The literal/length lengths, run-length coded in the length-code alphabet,
  // preceded by that alphabet's own code.
  void WriteMainLengths() {
    size_t n = kMainSymbols;
    while (n > 0 && mainLengths[n - 1] == 0) --n;
    struct Item {
      uint8_t code;
      uint16_t extra;
    };
    std::vector<Item> items;
    for (size_t i = 0; i < n;) {
      if (mainLengths[i] != 0) {
        items.push_back({static_cast<uint8_t>(mainLengths[i] + 2), 0});
        ++i;
        continue;
      }
      size_t run = 0;
      while (i < n && mainLengths[i] == 0) ++run, ++i;
      if (run <= 2) {
        for (size_t k = 0; k < run; ++k) items.push_back({0, 0});
      } else if (run <= 18) {
        items.push_back({1, static_cast<uint16_t>(run - kShortZeroRunBase)});
      } else if (run == 19) {
        items.push_back({0, 0});
        items.push_back({1, 15});
      } else {
        items.push_back({2, static_cast<uint16_t>(run - kLongZeroRunBase)});
      }
    }
    std::array<uint32_t, kLengthCodeSymbols> freq{};
    for (const Item& it : items) ++freq[it.code];
    std::array<uint8_t, kLengthCodeSymbols> lengths{};
    BuildCodeLengths(freq, kMaxCodeLength, lengths);
    if (const auto single = SingleSymbol(freq)) {
      bits_.Put(0, kLengthCodeCountBits);
      bits_.Put(*single, kLengthCodeCountBits);
    } else {
      WriteShortLengths(lengths, kLengthCodeCountBits, kLengthCodeZeroRunAfter);
    }
    const auto codes = CanonicalCodes(lengths);
    bits_.Put(static_cast<uint32_t>(n), kMainCountBits);
    for (const Item& it : items) {
      bits_.Put(codes[it.code], lengths[it.code]);
      if (it.code == 1) bits_.Put(it.extra, 4);
      if (it.code == 2) bits_.Put(it.extra, kMainCountBits);
    }
  }

  BitWriter& bits_;
};

}  // namespace kq::lh5
