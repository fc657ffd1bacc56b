#include "codecs/lh5/Lh5OptimalParse.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "codecs/common/HashChainMatchFinder.h"
#include "codecs/lh5/Lh5BlockWriter.h"
#include "codecs/lh5/Lh5Format.h"

namespace kq::lh5 {
namespace {

using MatchFinder = HashChainMatchFinder<kWindowSize>;

// Input is parsed in units of this many bytes; neighbouring units share a
// block while that makes the output smaller.
constexpr uint32_t kUnitInput = 8192;

struct Match {
  uint16_t length;
  uint16_t distance;  // 1..8,192; the stream carries distance - 1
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

// Chooses the cheapest sequence of literals and matches for one block under
// given costs, by a shortest path over the block's positions.
class Parser {
 public:
  Parser(std::span<const uint8_t> data, MatchFinder& finder, uint32_t niceLength)
      : data_(data), finder_(finder), niceLength_(niceLength) {}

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
      const uint32_t longest = finder_.All(p, std::min<uint32_t>(kMaxMatch, end - p), matches_);
      finder_.Insert(p);
      ++i;
      if (longest >= niceLength_) {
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
        if (match.length >= niceLength_) length = match.length;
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
  uint32_t niceLength_;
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

}  // namespace

void EncodeOptimal(std::span<const uint8_t> data, uint32_t start,
                   const OptimalParseSettings& settings, BitWriter& bits) {
  MatchFinder finder(data, settings.chainDepth);
  for (uint32_t p = start > kWindowSize ? start - kWindowSize : 0; p < start; ++p) finder.Insert(p);
  Parser parser(data, finder, settings.niceLength);
  std::vector<uint8_t> scratch;
  // The bits a block of `symbols` takes; `costs` receives its code's costs.
  auto measure = [&scratch](std::span<const Symbol> symbols, Costs& costs) {
    scratch.clear();
    BitWriter scratchBits(scratch);
    BlockWriter writer(scratchBits);
    writer.Write(symbols);
    costs = Costs::FromLengths(writer.mainLengths, writer.slotLengths);
    return scratchBits.BitCount();
  };
  BlockWriter sink(bits);
  Costs costs = Costs::Initial();
  PendingBlock pending;
  std::vector<Symbol> unit, merged;
  const auto total = static_cast<uint32_t>(data.size());
  for (uint32_t begin = start; begin < total;) {
    const uint32_t end = begin + std::min(kUnitInput, total - begin);
    parser.Collect(begin, end);
    // Parse once under the costs of the block so far, once more under the
    // costs of this unit's first parse.
    unit.clear();
    parser.Parse(costs, unit);
    Costs unitCosts;
    measure(unit, unitCosts);
    unit.clear();
    parser.Parse(unitCosts, unit);
    const uint64_t unitBits = measure(unit, unitCosts);
    begin = end;

    if (!pending.symbols.empty() && pending.symbols.size() + unit.size() <= kMaxBlockSymbols) {
      merged = pending.symbols;
      merged.insert(merged.end(), unit.begin(), unit.end());
      Costs mergedCosts;
      const uint64_t mergedBits = measure(merged, mergedCosts);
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
  if (!pending.symbols.empty()) sink.Write(pending.symbols);
}

}  // namespace kq::lh5
