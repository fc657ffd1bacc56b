// Settings the encoders share: compression levels, and the pieces a long
// input is cut into so that its match finding can run on several threads.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace kq {

// 1 is the fastest, 9 the smallest output; levels between trade one for the
// other. Every level writes a stream that any decoder of the method reads.
inline constexpr int kFastestLevel = 1;
inline constexpr int kDefaultLevel = 5;
inline constexpr int kSmallestLevel = 9;

inline void CheckLevel(int level) {
  if (level < kFastestLevel || level > kSmallestLevel) {
    throw std::invalid_argument("compression level " + std::to_string(level) +
                                " is not between 1 and 9");
  }
}

// A long input is encoded in pieces of this size, each primed with the
// window before it. The size is fixed, never derived from the number of
// threads, so the output is the same however many threads share the work.
inline constexpr size_t kEncodePieceSize = size_t{1} << 20;

}  // namespace kq
