/*
 * Reads and writes a byte vector at a signed position that Seek may move anywhere, even before the
 * start or past the end; Read stops at the vector's end, while Write grows the vector to fit.
 */
#include "runtime/MemoryStream.h"

#include <algorithm>
#include <cstring>

namespace kq {

int32_t TMemoryStream::Read(void* buffer, int32_t count) {
  // Before the start there is nothing to read, as after the end.
  if (count <= 0 || position_ < 0) return 0;
  const int64_t available = Size() - position_;
  if (available <= 0) return 0;
  // Example: with 10 bytes, position 7 and count 5, available is 3, so n is 3 and the position
  // ends at 10.
  const auto n = static_cast<int32_t>(std::min<int64_t>(count, available));
  std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
  if (count <= 0 || position_ < 0) return 0;
  const auto end = static_cast<size_t>(position_ + count);
  // Writing past the end grows the vector, so a gap left by seeking beyond the end reads back as
  // zero bytes.
  if (end > bytes_.size()) bytes_.resize(end);
  std::memcpy(bytes_.data() + position_, buffer, static_cast<size_t>(count));
  position_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, SeekOrigin origin) {
  switch (origin) {
    case SeekOrigin::Beginning:
      position_ = offset;
      break;
    case SeekOrigin::Current:
      position_ += offset;
      break;
    case SeekOrigin::End:
      position_ = Size() + offset;
      break;
  }
  return position_;
}

}  // namespace kq
