// Hash chains over a buffer for the LZSS encoders: every position is filed
// under a hash of its first three bytes, and a search walks the positions of
// the same hash from the nearest back to the edge of the window.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace kq {

struct LzMatch {
  uint32_t length = 0;    // 0: none of at least three bytes
  uint32_t distance = 0;  // 1 .. window size
};

// How many bytes (up to maxLength) at a and b agree; eight at a time.
inline uint32_t CommonLength(const uint8_t* a, const uint8_t* b, uint32_t maxLength) {
  uint32_t len = 0;
  while (len + 8 <= maxLength) {
    uint64_t x, y;
    std::memcpy(&x, a + len, 8);
    std::memcpy(&y, b + len, 8);
    if (x != y) {
      const uint64_t diff = x ^ y;
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(diff)
                                                                 : std::countl_zero(diff);
      return len + static_cast<uint32_t>(bit / 8);
    }
    len += 8;
  }
  while (len < maxLength && a[len] == b[len]) ++len;
  return len;
}

template <uint32_t kWindow>
class HashChainMatchFinder {
 public:
  static constexpr uint32_t kMinLength = 3;

  HashChainMatchFinder(std::span<const uint8_t> data, uint32_t chainDepth)
      : data_(data), depth_(chainDepth), head_(kHashSize, kNone), prev_(kRing, kNone) {}

  // Files position p (positions come in ascending order).
  void Insert(uint32_t p) {
    if (p + kMinLength > data_.size()) return;
    const uint32_t h = Hash(p);
    prev_[p & (kRing - 1)] = head_[h];
    head_[h] = p;
  }

  // The longest match at p of at most maxLength bytes, the nearest of equal
  // length; the search ends early at niceLength. p itself must not be filed yet.
  LzMatch Longest(uint32_t p, uint32_t maxLength, uint32_t niceLength) const {
    LzMatch best;
    if (maxLength < kMinLength || p + kMinLength > data_.size()) return best;
    const uint8_t* here = data_.data() + p;
    uint32_t bestLength = kMinLength - 1;
    uint32_t candidate = head_[Hash(p)];
    for (uint32_t depth = depth_; candidate != kNone && depth > 0; --depth) {
      const uint32_t distance = p - candidate;
      if (distance > kWindow) break;
      const uint8_t* there = data_.data() + candidate;
      if (there[bestLength] == here[bestLength] && there[0] == here[0] && there[1] == here[1]) {
        const uint32_t len = CommonLength(there, here, maxLength);
        if (len > bestLength) {
          bestLength = len;
          best = {len, distance};
          if (len >= niceLength || len >= maxLength) break;
        }
      }
      candidate = prev_[candidate & (kRing - 1)];
    }
    return best;
  }

  // Appends to `out` the matches at p whose lengths grow with distance, the
  // nearest of each length first; returns the longest length (0: none).
  template <class MatchList>
  uint32_t All(uint32_t p, uint32_t maxLength, MatchList& out) const {
    if (maxLength < kMinLength || p + kMinLength > data_.size()) return 0;
    const uint8_t* here = data_.data() + p;
    uint32_t best = kMinLength - 1;
    uint32_t candidate = head_[Hash(p)];
    for (uint32_t depth = depth_; candidate != kNone && depth > 0; --depth) {
      const uint32_t distance = p - candidate;
      if (distance > kWindow) break;
      const uint8_t* there = data_.data() + candidate;
      if (there[best] == here[best] && there[0] == here[0] && there[1] == here[1]) {
        const uint32_t len = CommonLength(there, here, maxLength);
        if (len > best) {
          best = len;
          out.push_back({static_cast<uint16_t>(len), static_cast<uint16_t>(distance)});
          if (len >= maxLength) break;
        }
      }
      candidate = prev_[candidate & (kRing - 1)];
    }
    return best >= kMinLength ? best : 0;
  }

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFF;
  static constexpr unsigned kHashBits = 16;
  static constexpr size_t kHashSize = size_t{1} << kHashBits;
  static constexpr uint32_t kRing = 2 * kWindow;  // more than a window of positions

  uint32_t Hash(uint32_t p) const {
    const uint8_t* b = data_.data() + p;
    const uint32_t v = b[0] | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16;
    return (v * 2654435761u) >> (32 - kHashBits);
  }

  std::span<const uint8_t> data_;
  uint32_t depth_;
  std::vector<uint32_t> head_;
  std::vector<uint32_t> prev_;
};

}  // namespace kq
