// A two-level lookup table for a canonical prefix code of at most 16 bits.
// The first level is indexed by the next kTableBits bits; a code that is
// longer points to a second-level table indexed by the remaining bits. Each
// entry packs the symbol and its full code length, so one or two lookups
// decode a symbol.
#pragma once

#include <array>
#include <cstdint>

namespace kq {

template <unsigned kSymbols, unsigned kTableBits>
class HuffmanDecodeTable {
 public:
  static constexpr unsigned kMaxLength = 16;
  static constexpr unsigned kSubBits = kMaxLength - kTableBits;
  static_assert(kSymbols <= 512 && kTableBits <= 14 && kSubBits >= 1);

  // Builds the table from the code lengths of symbols 0..symbolCount-1 (0 =
  // the symbol does not occur). Returns false unless the lengths form a
  // complete prefix code with no length above 16.
  bool Build(const uint8_t* lengths, unsigned symbolCount = kSymbols) {
    if (symbolCount > kSymbols) return false;
    std::array<uint32_t, kMaxLength + 2> count{};
    for (unsigned s = 0; s < symbolCount; ++s) {
      if (lengths[s] > kMaxLength) return false;
      ++count[lengths[s]];
    }
    // Code space in units of 2^-16; a complete code fills exactly 2^16.
    uint32_t space = 0;
    for (unsigned len = 1; len <= kMaxLength; ++len) space += count[len] << (kMaxLength - len);
    if (space != 1u << kMaxLength) return false;

    // Symbols in canonical order: by length, then by symbol.
    std::array<uint32_t, kMaxLength + 2> first{};
    for (unsigned len = 1; len <= kMaxLength; ++len) first[len + 1] = first[len] + count[len];
    std::array<uint16_t, kSymbols> order;
    for (unsigned s = 0; s < symbolCount; ++s) {
      if (lengths[s] != 0) order[first[lengths[s]]++] = static_cast<uint16_t>(s);
    }
    const uint32_t used = first[kMaxLength + 1];

    // Codes are handed out upward, left-aligned in 16 bits.
    uint32_t code = 0;
    uint32_t nextSub = kPrimarySize;
    uint32_t currentPrefix = UINT32_MAX;
    uint32_t subStart = 0;
    for (uint32_t k = 0; k < used; ++k) {
      const unsigned s = order[k];
      const unsigned len = lengths[s];
      const auto entry = static_cast<uint16_t>(s | len << kLengthShift);
      const uint32_t span = 1u << (kMaxLength - len);
      if (len <= kTableBits) {
        const uint32_t at = code >> kSubBits;
        Fill(at, span >> kSubBits, entry);
      } else {
        const uint32_t prefix = code >> kSubBits;
        if (prefix != currentPrefix) {
          // Every prefix that long codes share holds at least two of them,
          // so kSymbols / 2 second-level tables always suffice.
          if (nextSub + kSubSize > entries_.size()) return false;
          currentPrefix = prefix;
          subStart = nextSub;
          nextSub += kSubSize;
          entries_[prefix] = static_cast<uint16_t>(kPointerFlag | subStart);
        }
        Fill(subStart + (code & kSubMask), span, entry);
      }
      code += span;
    }
    return true;
  }

  // Every lookup yields `symbol` and consumes no bits.
  void SetSingle(unsigned symbol) { Fill(0, kPrimarySize, static_cast<uint16_t>(symbol)); }

  // Decodes from the next 16 bits of the stream, most significant first.
  // Returns the entry: Symbol() and Length() take it apart.
  uint16_t Lookup(uint32_t next16) const {
    uint16_t e = entries_[next16 >> kSubBits];
    if (e & kPointerFlag) [[unlikely]]
      e = entries_[(e & ~kPointerFlag) + (next16 & kSubMask)];
    return e;
  }
  static unsigned Symbol(uint16_t entry) { return entry & kSymbolMask; }
  static unsigned Length(uint16_t entry) { return entry >> kLengthShift; }

 private:
  static constexpr uint32_t kPrimarySize = 1u << kTableBits;
  static constexpr uint32_t kSubSize = 1u << kSubBits;
  static constexpr uint32_t kSubMask = kSubSize - 1;
  static constexpr uint16_t kPointerFlag = 0x8000;
  static constexpr unsigned kLengthShift = 9;
  static constexpr uint16_t kSymbolMask = (1u << kLengthShift) - 1;
  static_assert(kPrimarySize + kSymbols / 2 * kSubSize < kPointerFlag);

  void Fill(uint32_t at, uint32_t n, uint16_t entry) {
    for (uint32_t i = 0; i < n; ++i) entries_[at + i] = entry;
  }

  std::array<uint16_t, kPrimarySize + kSymbols / 2 * kSubSize> entries_;
};

}  // namespace kq
