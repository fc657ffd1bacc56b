// The LZH1 coding shared by decoder and encoder: constants, the fixed prefix
// code of the upper offset bits, and the adaptive Huffman tree over the 314
// literal/length symbols. Encoder and decoder run the same update and rebuild
// code, so they stay in step symbol by symbol.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace kq {

inline constexpr unsigned kLzh1WindowSize = 4096;
inline constexpr unsigned kLzh1WindowMask = kLzh1WindowSize - 1;
inline constexpr unsigned kLzh1MaxMatch = 60;
inline constexpr unsigned kLzh1MinMatch = 3;
// Positions 0 to 4,035 start as spaces; writing starts right after them.
inline constexpr unsigned kLzh1WindowStart = kLzh1WindowSize - kLzh1MaxMatch;
inline constexpr uint8_t kLzh1WindowFill = 0x20;

inline constexpr unsigned kLzh1SymbolCount = 256 + kLzh1MaxMatch - kLzh1MinMatch + 1;  // 314
inline constexpr unsigned kLzh1NodeCount = 2 * kLzh1SymbolCount - 1;                   // 627
inline constexpr unsigned kLzh1Root = kLzh1NodeCount - 1;                              // 626
// A child entry of kLzh1LeafBase + s stands for the leaf of symbol s.
inline constexpr unsigned kLzh1LeafBase = kLzh1NodeCount;
inline constexpr uint16_t kLzh1WeightLimit = 0x8000;

// The upper six offset bits are sent in a fixed prefix code: value 0 in 3
// bits, then 3, 8, 12, 24 and 16 values in 4 to 8 bits, codes of each length
// counting on from the last code of the previous length. Both tables are
// indexed by the next 8 bits of the stream.
struct Lzh1OffsetCodeGroup {
  uint8_t length;      // code length in bits
  uint8_t valueCount;  // how many upper-offset values have this length
};
inline constexpr std::array<Lzh1OffsetCodeGroup, 6> kLzh1OffsetCodeGroups = {
    {{3, 1}, {4, 3}, {5, 8}, {6, 12}, {7, 24}, {8, 16}}};

// The code is complete: it has all 64 values and covers all 256 byte values.
consteval bool Lzh1OffsetCodeIsComplete() {
  unsigned values = 0;
  unsigned covered = 0;
  for (const auto& group : kLzh1OffsetCodeGroups) {
    values += group.valueCount;
    covered += group.valueCount * (1u << (8 - group.length));
  }
  return values == 64 && covered == 256;
}
static_assert(Lzh1OffsetCodeIsComplete());

namespace detail {

struct Lzh1OffsetTables {
  std::array<uint8_t, 256> high{};
  std::array<uint8_t, 256> length{};
  std::array<uint8_t, 64> code{};        // prefix code of each upper-offset value
  std::array<uint8_t, 64> codeLength{};  // and its length
};

consteval Lzh1OffsetTables MakeLzh1OffsetTables() {
  Lzh1OffsetTables t;
  unsigned value = 0;
  unsigned code = 0;  // next free code, as a left-aligned 8-bit prefix
  for (const auto& group : kLzh1OffsetCodeGroups) {
    const unsigned span = 1u << (8 - group.length);  // bytes that begin with one code
    for (unsigned n = 0; n < group.valueCount; ++n, ++value, code += span) {
      t.code[value] = static_cast<uint8_t>(code >> (8 - group.length));
      t.codeLength[value] = group.length;
      for (unsigned b = code; b < code + span; ++b) {
        t.high[b] = static_cast<uint8_t>(value);
        t.length[b] = group.length;
      }
    }
  }
  return t;
}

inline constexpr Lzh1OffsetTables kLzh1OffsetTables = MakeLzh1OffsetTables();

}  // namespace detail

inline constexpr const std::array<uint8_t, 256>& OffsetHighTable = detail::kLzh1OffsetTables.high;
inline constexpr const std::array<uint8_t, 256>& OffsetCodeLengthTable =
    detail::kLzh1OffsetTables.length;

// The adaptive Huffman tree. Nodes are kept in ascending weight order, with a
// sentinel weight above the root that stops every upward scan; the two
// children of an internal node are adjacent, the first one at an even index.
class Lzh1Tree {
 public:
  Lzh1Tree() { Lzh1ResetTree(); }

  void Lzh1ResetTree() {
    for (unsigned s = 0; s < kLzh1SymbolCount; ++s) {
      nodeWeight_[s] = 1;
      nodeChild_[s] = static_cast<uint16_t>(kLzh1LeafBase + s);
      nodeParent_[kLzh1LeafBase + s] = static_cast<uint16_t>(s);
    }
    for (unsigned j = kLzh1SymbolCount, i = 0; j < kLzh1NodeCount; ++j, i += 2) {
      nodeWeight_[j] = static_cast<uint16_t>(nodeWeight_[i] + nodeWeight_[i + 1]);
      nodeChild_[j] = static_cast<uint16_t>(i);
      nodeParent_[i] = nodeParent_[i + 1] = static_cast<uint16_t>(j);
    }
    std::fill(nodeWeight_.begin() + kLzh1NodeCount, nodeWeight_.end(), 0xFFFF);
    nodeParent_[kLzh1Root] = 0;
  }

  // The first child of the root: where every decode walk starts.
  unsigned RootChild() const { return nodeChild_[kLzh1Root]; }
  // Node n's entry: the first of its two children, or kLzh1LeafBase + symbol.
  unsigned Child(unsigned n) const { return nodeChild_[n]; }
  unsigned LeafOf(unsigned symbol) const { return nodeParent_[kLzh1LeafBase + symbol]; }
  unsigned Parent(unsigned n) const { return nodeParent_[n]; }
  unsigned Weight(unsigned n) const { return nodeWeight_[n]; }

  bool operator==(const Lzh1Tree&) const = default;

  // Adds 1 to the weights on the path of `symbol` and restores the order by
  // moving each grown node past the run of nodes that now weigh less.
  void Lzh1UpdateTree(unsigned symbol) {
    if (nodeWeight_[kLzh1Root] == kLzh1WeightLimit) [[unlikely]]
      Lzh1RebuildTree();
    Climb(nodeParent_[kLzh1LeafBase + symbol]);
  }

  // Lzh1UpdateTree for the symbol whose leaf was reached through `path`: the
  // nodes from a child of the root down to the leaf. The path is the chain of
  // parents, and stays so past an exchange that leaves the grown node under
  // the same parent; only when the exchange moves it elsewhere does the
  // update go on by parent links.
  void Lzh1UpdatePath(unsigned symbol, const uint16_t* path, unsigned depth) {
    if (nodeWeight_[kLzh1Root] == kLzh1WeightLimit) [[unlikely]] {
      Lzh1UpdateTree(symbol);  // the rebuild reshapes the tree
      return;
    }
    uint16_t* const weight = nodeWeight_.data();
    const uint16_t* const parent = nodeParent_.data();
    while (depth > 0) {
      const unsigned c = path[--depth];
      const unsigned k = ++weight[c];
      if (k > weight[c + 1]) {
        const unsigned above = parent[Exchange(c, k)];
        if (above != (depth > 0 ? path[depth - 1] : kLzh1Root)) {
          Climb(above);
          return;
        }
      }
    }
    ++weight[kLzh1Root];
  }

  // Halves the leaf weights (rounding up) and builds the tree afresh.
  void Lzh1RebuildTree() {
    unsigned j = 0;
    for (unsigned i = 0; i < kLzh1NodeCount; ++i) {
      if (nodeChild_[i] >= kLzh1LeafBase) {
        nodeWeight_[j] = static_cast<uint16_t>((nodeWeight_[i] + 1u) / 2u);
        nodeChild_[j] = nodeChild_[i];
        ++j;
      }
    }
    for (unsigned i = 0, n = kLzh1SymbolCount; n < kLzh1NodeCount; ++n, i += 2) {
      const auto f = static_cast<uint16_t>(nodeWeight_[i] + nodeWeight_[i + 1]);
      unsigned k = n - 1;
      while (f < nodeWeight_[k]) --k;
      ++k;  // after every node of equal or smaller weight
      std::copy_backward(&nodeWeight_[k], &nodeWeight_[n], &nodeWeight_[n + 1]);
      std::copy_backward(&nodeChild_[k], &nodeChild_[n], &nodeChild_[n + 1]);
      nodeWeight_[k] = f;
      nodeChild_[k] = static_cast<uint16_t>(i);
    }
    for (unsigned i = 0; i < kLzh1NodeCount; ++i) {
      const unsigned k = nodeChild_[i];
      nodeParent_[k] = nodeParent_[k + (k < kLzh1LeafBase)] = static_cast<uint16_t>(i);
    }
  }

 private:
  // Node c has grown to weight k, more than the next node: moves it past the
  // last node that weighs less, and returns where it went.
  unsigned Exchange(unsigned c, unsigned k) {
    uint16_t* const weight = nodeWeight_.data();
    uint16_t* const child = nodeChild_.data();
    uint16_t* const parent = nodeParent_.data();
    // The nodes that weigh less than k form a run after c; count it four
    // nodes at a time (the sentinels stop it).
    unsigned l = c;
    unsigned step;
    do {
      step = (weight[l + 1] < k) + (weight[l + 2] < k) + (weight[l + 3] < k) + (weight[l + 4] < k);
      l += step;
    } while (step == 4);
    weight[c] = weight[l];
    weight[l] = static_cast<uint16_t>(k);
    // Exchange the subtrees of c and l. A leaf's entry has no second child;
    // writing its own entry twice keeps the exchange branch-free.
    const unsigned i = child[c];
    const unsigned j = child[l];
    parent[i] = parent[i + (i < kLzh1LeafBase)] = static_cast<uint16_t>(l);
    parent[j] = parent[j + (j < kLzh1LeafBase)] = static_cast<uint16_t>(c);
    child[l] = static_cast<uint16_t>(i);
    child[c] = static_cast<uint16_t>(j);
    return l;
  }

  // Adds 1 to node c and each node above it up to the root, exchanging where
  // the order requires. The root's parent entry, 0, ends the climb.
  void Climb(unsigned c) {
    uint16_t* const weight = nodeWeight_.data();
    const uint16_t* const parent = nodeParent_.data();
    do {
      const unsigned k = ++weight[c];
      if (k > weight[c + 1]) c = Exchange(c, k);
      c = parent[c];
    } while (c != 0);
  }

  // Entries from 627 on are sentinels, above every weight; there are four so
  // that the exchange can look four nodes ahead.
  std::array<uint16_t, kLzh1NodeCount + 4> nodeWeight_;
  std::array<uint16_t, kLzh1NodeCount> nodeChild_;
  // Entries 0 to 626: each node's parent (the root's is 0); entry 627 + s:
  // the leaf node of symbol s.
  std::array<uint16_t, kLzh1NodeCount + kLzh1SymbolCount> nodeParent_;
};

}  // namespace kq
