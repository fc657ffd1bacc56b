// Longest-match search for the LZH1 encoder: binary trees of the positions
// in the window, one tree per hash of the first three bytes, ordered by the
// strings that start there and by age (every node is newer than the nodes
// below it). The search for a position inserts it as its tree's new root, so
// every position is searched or skipped exactly once, in order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codecs/lzh1/Lzh1Tree.h"

namespace kq {

struct Lzh1Match {
  unsigned length = 0;    // 0 when no match of at least 3 bytes exists
  unsigned distance = 0;  // 1 to 4,096 bytes back
};

class Lzh1MatchFinder {
 public:
  // `text` is what the decoder's window will have seen: the preset spaces
  // followed by the input.
  explicit Lzh1MatchFinder(std::span<const uint8_t> text)
      : text_(text), head_(kHashSize, kNone), son_(2 * kCycle) {}

  // Inserts `pos` and returns its longest match within the window; of equal
  // lengths the nearest. Positions must come in ascending order.
  Lzh1Match Find(uint32_t pos) { return Insert<true>(pos); }
  void Skip(uint32_t pos) { Insert<false>(pos); }

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFF;
  static constexpr unsigned kHashBits = 16;
  static constexpr size_t kHashSize = size_t{1} << kHashBits;
  static constexpr uint32_t kCycle = 2 * kLzh1WindowSize;  // holds a window and more
  static constexpr uint32_t kCycleMask = kCycle - 1;

  template <bool kReport>
  Lzh1Match Insert(uint32_t pos) {
    Lzh1Match best;
    const size_t left = text_.size() - pos;
    const unsigned limit = left < kLzh1MaxMatch ? static_cast<unsigned>(left) : kLzh1MaxMatch;
    if (limit < kLzh1MinMatch) return best;
    const uint8_t* const cur = text_.data() + pos;
    const uint32_t h =
        (uint32_t{cur[0]} | uint32_t{cur[1]} << 8 | uint32_t{cur[2]} << 16) * 2654435761u >>
        (32 - kHashBits);
    uint32_t candidate = head_[h];
    head_[h] = pos;

    // Split the tree around the new string: ptrSmaller collects the nodes
    // whose strings sort below it, ptrLarger those above.
    uint32_t* ptrSmaller = &son_[2 * (pos & kCycleMask)];
    uint32_t* ptrLarger = ptrSmaller + 1;
    unsigned lenSmaller = 0;
    unsigned lenLarger = 0;
    for (;;) {
      if (candidate == kNone || pos - candidate > kLzh1WindowSize) {
        *ptrSmaller = *ptrLarger = kNone;
        return best;
      }
      uint32_t* const pair = &son_[2 * (candidate & kCycleMask)];
      const uint8_t* const p = text_.data() + candidate;
      // Both sides' strings share at least the shorter of the two lengths.
      unsigned len = lenSmaller < lenLarger ? lenSmaller : lenLarger;
      if (p[len] == cur[len]) {
        while (++len < limit && p[len] == cur[len]) {
        }
        if (kReport && len > best.length) best = {len, pos - candidate};
        if (len == limit) {
          // The candidate equals the new string as far as it can be matched:
          // the new node takes its place and its subtrees.
          *ptrSmaller = pair[0];
          *ptrLarger = pair[1];
          return best;
        }
      }
      if (p[len] < cur[len]) {
        *ptrSmaller = candidate;
        ptrSmaller = pair + 1;
        candidate = *ptrSmaller;
        lenSmaller = len;
      } else {
        *ptrLarger = candidate;
        ptrLarger = pair;
        candidate = *ptrLarger;
        lenLarger = len;
      }
    }
  }

  std::span<const uint8_t> text_;
  std::vector<uint32_t> head_;
  std::vector<uint32_t> son_;  // per position: the smaller and the larger subtree
};

}  // namespace kq
