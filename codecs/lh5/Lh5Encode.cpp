#include "codecs/lh5/Lh5Encode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>

#include "codecs/common/HuffmanCodeLengths.h"
#include "codecs/lh5/Lh5BitWriter.h"
#include "codecs/lh5/Lh5Format.h"

namespace kq {
namespace {

using namespace lh5;

constexpr uint32_t kMaxDistance = kWindowSize;  // offset 8,191 reaches 8,192 bytes back
constexpr uint32_t kHashBits = 16;
constexpr uint32_t kChainDepth = 128;
// A match at least this long is taken without weighing the positions it covers.
constexpr uint32_t kNiceLength = 192;
// Input is parsed in units of this many bytes; neighbouring units share a
// block while that makes the output smaller.
constexpr uint32_t kUnitInput = 8192;
constexpr size_t kMaxBlockSymbols = 65535;

struct Match {
  uint16_t length;
  uint16_t distance;  // 1..8,192; the stream carries distance - 1
};

struct Symbol {
  uint16_t code;    // literal/length symbol
  uint16_t offset;  // for a match: distance - 1
};

unsigned OffsetSlot(uint32_t offset) {
  return offset == 0 ? 0 : std::bit_width(offset);
}

// How many bytes (up to maxLength) at a and b agree; eight at a time.
uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t maxLength) {
  uint32_t len = 0;
  while (len + 8 <= maxLength) {
    uint64_t x, y;
    std::memcpy(&x, a + len, 8);
    std::memcpy(&y, b + len, 8);
    if (x != y) {
      const uint64_t diff = x ^ y;
      return len + static_cast<uint32_t>((std::endian::native == std::endian::little
                                              ? std::countr_zero(diff)
                                              : std::countl_zero(diff)) /
                                         8);
    }
    len += 8;
  }
  while (len < maxLength && a[len] == b[len]) ++len;
  return len;
}

// Hash chains over the whole buffer, limited to the window.
class MatchFinder {
 public:
  explicit MatchFinder(std::span<const uint8_t> data)
      : data_(data), head_(size_t{1} << kHashBits, -1), prev_(kMaxDistance * 2, -1) {}

  void Insert(uint32_t p) {
    if (p + 3 > data_.size()) return;
    const uint32_t h = Hash(p);
    prev_[p & (prev_.size() - 1)] = head_[h];
    head_[h] = static_cast<int32_t>(p);
  }

  // Appends to `out` the matches at p whose lengths grow with distance, the
  // nearest match of each length first; returns the longest length found.
  uint32_t Find(uint32_t p, uint32_t maxLength, std::vector<Match>& out) const {
    if (maxLength < kMinMatch || p + 3 > data_.size()) return 0;
    const uint8_t* here = data_.data() + p;
    uint32_t best = kMinMatch - 1;
    int32_t candidate = head_[Hash(p)];
    for (uint32_t depth = 0; candidate >= 0 && depth < kChainDepth; ++depth) {
      const uint32_t c = static_cast<uint32_t>(candidate);
      const uint32_t distance = p - c;
      if (distance > kMaxDistance) break;
      const uint8_t* there = data_.data() + c;
      if (there[best] == here[best] && there[0] == here[0] && there[1] == here[1]) {
        const uint32_t len = MatchLength(there, here, maxLength);
        if (len > best) {
          best = len;
          out.push_back({static_cast<uint16_t>(len), static_cast<uint16_t>(distance)});
          if (len >= maxLength) break;
        }
      }
      candidate = prev_[c & (prev_.size() - 1)];
    }
    return best >= kMinMatch ? best : 0;
  }

 private:
  uint32_t Hash(uint32_t p) const {
    const uint32_t v = data_[p] | uint32_t{data_[p + 1]} << 8 | uint32_t{data_[p + 2]} << 16;
    return (v * 2654435761u) >> (32 - kHashBits);
  }

  std::span<const uint8_t> data_;
  std::vector<int32_t> head_;
  std::vector<int32_t> prev_;
};

// Bit costs of the symbols under the codes of a block.
struct Costs {
  std::array<uint32_t, kMainSymbols> main;
  std::array<uint32_t, kOffsetSlotSymbols> slot;  // code length plus extra bits

  uint32_t MatchCost(uint32_t length, uint32_t distance) const {
    return main[length + kMatchSymbolBias] + slot[OffsetSlot(distance - 1)];
  }

  static Costs Initial() {
    Costs c;
    for (unsigned s = 0; s < kMainSymbols; ++s) c.main[s] = s < 256 ? 9 : 7 + (s > 266) + (s > 300);
    for (unsigned j = 0; j < kOffsetSlotSymbols; ++j) c.slot[j] = 4 + (j == 0 ? 0 : j - 1);
    return c;
  }

  // Costs of a coded block; symbols that did not occur get a little more
  // than the longest code.
  static Costs FromLengths(std::span<const uint8_t> mainLengths,
                           std::span<const uint8_t> slotLengths) {
    Costs c;
    auto fill = [](std::span<const uint8_t> lengths, std::span<uint32_t> out) {
      const unsigned longest = *std::max_element(lengths.begin(), lengths.end());
      for (size_t s = 0; s < lengths.size(); ++s)
        out[s] = lengths[s] != 0 ? lengths[s] : (longest == 0 ? 1 : longest + 1);
    };
    fill(mainLengths, c.main);
    fill(slotLengths, c.slot);
    for (unsigned j = 1; j < kOffsetSlotSymbols; ++j) c.slot[j] += j - 1;
    return c;
  }
};

// Canonical code values for a set of lengths.
template <size_t N>
std::array<uint16_t, N> CanonicalCodes(const std::array<uint8_t, N>& lengths) {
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
    std::array<uint32_t, kMainSymbols> mainFreq{};
    std::array<uint32_t, kOffsetSlotSymbols> slotFreq{};
    for (const Symbol& s : symbols) {
      ++mainFreq[s.code];
      if (s.code >= 256) ++slotFreq[OffsetSlot(s.offset)];
    }
    BuildCodeLengths(mainFreq, kMaxCodeLength, mainLengths);
    BuildCodeLengths(slotFreq, kMaxCodeLength, slotLengths);

    bits_.Put(static_cast<uint32_t>(symbols.size()), kBlockCountBits);
    const auto mainSingle = SingleSymbol(mainFreq);
    if (mainSingle) {
      bits_.Put(0, kLengthCodeCountBits);
      bits_.Put(0, kLengthCodeCountBits);
      bits_.Put(0, kMainCountBits);
      bits_.Put(*mainSingle, kMainCountBits);
    } else {
      WriteMainLengths();
    }
    const auto slotSingle = SingleSymbol(slotFreq);
    if (slotSingle) {
      bits_.Put(0, kOffsetSlotCountBits);
      bits_.Put(*slotSingle, kOffsetSlotCountBits);
    } else {
      WriteShortLengths(slotLengths, kOffsetSlotCountBits, -1);
    }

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

// Chooses the cheapest sequence of literals and matches for one block under
// given costs, by a shortest path over the block's positions.
class Parser {
 public:
  Parser(std::span<const uint8_t> data, MatchFinder& finder) : data_(data), finder_(finder) {}

  // Finds the matches of positions begin..end-1 (end - begin <= kUnitInput).
  void Collect(uint32_t begin, uint32_t end) {
    begin_ = begin;
    const uint32_t n = end - begin;
    matches_.clear();
    first_.assign(n + 1, 0);
    skipped_.assign(n, false);
    for (uint32_t i = 0; i < n;) {
      const uint32_t p = begin + i;
      first_[i] = static_cast<uint32_t>(matches_.size());
      const uint32_t longest = finder_.Find(p, std::min<uint32_t>(kMaxMatch, end - p), matches_);
      finder_.Insert(p);
      ++i;
      if (longest >= kNiceLength) {
        for (uint32_t k = 1; k < longest; ++k, ++i) {
          first_[i] = static_cast<uint32_t>(matches_.size());
          skipped_[i] = true;
          finder_.Insert(begin + i);
        }
      }
    }
    first_[n] = static_cast<uint32_t>(matches_.size());
  }

  void Parse(const Costs& costs, std::vector<Symbol>& out) {
    const uint32_t n = static_cast<uint32_t>(first_.size() - 1);
    constexpr uint32_t kUnreached = std::numeric_limits<uint32_t>::max();
    price_.assign(n + 1, kUnreached);
    step_.assign(n + 1, Match{0, 0});
    price_[0] = 0;
    for (uint32_t i = 0; i < n; ++i) {
      if (skipped_[i] || price_[i] == kUnreached) continue;
      const uint32_t base = price_[i];
      const uint32_t literal = base + costs.main[data_[begin_ + i]];
      if (literal < price_[i + 1]) {
        price_[i + 1] = literal;
        step_[i + 1] = {1, 0};
      }
      uint32_t length = kMinMatch;
      for (uint32_t m = first_[i]; m < first_[i + 1]; ++m) {
        const Match match = matches_[m];
        const uint32_t slotCost = costs.slot[OffsetSlot(match.distance - 1u)];
        // A long match is only worth taking whole.
        if (match.length >= kNiceLength) length = match.length;
        for (; length <= match.length; ++length) {
          const uint32_t cost = base + costs.main[length + kMatchSymbolBias] + slotCost;
          if (cost < price_[i + length]) {
            price_[i + length] = cost;
            step_[i + length] = {static_cast<uint16_t>(length), match.distance};
          }
        }
      }
    }
    // Walk back from the end, then emit forward.
    size_t mark = out.size();
    for (uint32_t at = n; at > 0;) {
      const Match s = step_[at];
      if (s.length == 1) {
        out.push_back({data_[begin_ + at - 1], 0});
      } else {
        out.push_back({static_cast<uint16_t>(s.length + kMatchSymbolBias),
                       static_cast<uint16_t>(s.distance - 1)});
      }
      at -= s.length;
    }
    std::reverse(out.begin() + static_cast<std::ptrdiff_t>(mark), out.end());
  }

 private:
  std::span<const uint8_t> data_;
  MatchFinder& finder_;
  uint32_t begin_ = 0;
  std::vector<Match> matches_;
  std::vector<uint32_t> first_;
  std::vector<bool> skipped_;
  std::vector<uint32_t> price_;
  std::vector<Match> step_;
};

// The symbols of one block waiting to be written, with their size in bits.
struct PendingBlock {
  std::vector<Symbol> symbols;
  uint64_t bits = 0;
};

// Writes blocks into `out`; measures a block by writing it to scratch space.
class BlockSink {
 public:
  explicit BlockSink(std::vector<uint8_t>& out) : bits_(out), writer_(bits_) {}

  // The bits a block of `symbols` takes; `costs` receives its code's costs.
  uint64_t Measure(std::span<const Symbol> symbols, Costs& costs) {
    scratch_.clear();
    BitWriter bits(scratch_);
    BlockWriter writer(bits);
    writer.Write(symbols);
    costs = Costs::FromLengths(writer.mainLengths, writer.slotLengths);
    return bits.BitCount();
  }
  void Write(std::span<const Symbol> symbols) { writer_.Write(symbols); }
  void Finish() { bits_.Flush(); }

 private:
  BitWriter bits_;
  BlockWriter writer_;
  std::vector<uint8_t> scratch_;
};

}  // namespace

std::vector<uint8_t> Lh5Encode(std::span<const uint8_t> input) {
  std::vector<uint8_t> out;
  if (input.empty()) return out;
  // Positions are 32-bit, and an entry's size is a signed 32-bit number anyway.
  if (input.size() > 0x7FFFFFFF) throw std::length_error("lh5 input too large");

  // Matches never reach back before the input, into the spaces the decoder's
  // window starts with: some decoders (7-Zip's) refuse such matches.
  const std::span<const uint8_t> data = input;
  MatchFinder finder(data);
  Parser parser(data, finder);
  BlockSink sink(out);
  Costs costs = Costs::Initial();
  PendingBlock pending;
  std::vector<Symbol> unit, merged;
  const auto total = static_cast<uint32_t>(data.size());
  for (uint32_t begin = 0; begin < total;) {
    const uint32_t end = begin + std::min(kUnitInput, total - begin);
    parser.Collect(begin, end);
    // Parse once under the costs of the block so far, once more under the
    // costs of this unit's first parse.
    unit.clear();
    parser.Parse(costs, unit);
    Costs unitCosts;
    sink.Measure(unit, unitCosts);
    unit.clear();
    parser.Parse(unitCosts, unit);
    const uint64_t unitBits = sink.Measure(unit, unitCosts);
    begin = end;

    if (!pending.symbols.empty() && pending.symbols.size() + unit.size() <= kMaxBlockSymbols) {
      merged = pending.symbols;
      merged.insert(merged.end(), unit.begin(), unit.end());
      Costs mergedCosts;
      const uint64_t mergedBits = sink.Measure(merged, mergedCosts);
      if (mergedBits <= pending.bits + unitBits) {
        std::swap(pending.symbols, merged);
        pending.bits = mergedBits;
        costs = mergedCosts;
        continue;
      }
    }
    if (!pending.symbols.empty()) sink.Write(pending.symbols);
    std::swap(pending.symbols, unit);
    pending.bits = unitBits;
    costs = unitCosts;
  }
  sink.Write(pending.symbols);
  sink.Finish();
  return out;
}

}  // namespace kq
