/*
 * Maps the view's own position onto the inner stream at start_ plus that position, and seeks the
 * inner stream before every read, so other users of it may move it in between.
 */
#include "runtime/RegionStream.h"

#include <algorithm>

namespace kq {

int32_t RegionStream::Read(void* buffer, int32_t count) {
  const int64_t left = length_ - position_;
  if (count <= 0 || left <= 0) return 0;
  const auto want = static_cast<int32_t>(std::min<int64_t>(count, left));
  if (inner_.Seek(start_ + position_, SeekOrigin::Beginning) != start_ + position_) return 0;
  const int32_t n = inner_.Read(buffer, want);
  if (n > 0) position_ += n;
  return n > 0 ? n : 0;
}

int64_t RegionStream::Seek(int64_t offset, SeekOrigin origin) {
  const int64_t base = origin == SeekOrigin::Beginning ? 0
                       : origin == SeekOrigin::Current ? position_
                                                       : length_;
  // Seeking is clamped at 0 but not at length_; a position past the end makes Read return 0.
  position_ = std::max<int64_t>(0, base + offset);
  return position_;
}

}  // namespace kq
