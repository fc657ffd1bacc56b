/*
 * Counts and sums only the bytes the inner stream accepted, or every byte when there is none; a
 * write returning zero or less changes nothing.
 */
#include "archive/SummingStream.h"

#include "archive/ArchiveFormat.h"

namespace kq {

int32_t SummingStream::Write(const void* buffer, int32_t count) {
  const int32_t n = inner_ ? inner_->Write(buffer, count) : count;
  if (n <= 0) return n;
  written_ += n;
  sum_ = ByteSum({static_cast<const uint8_t*>(buffer), static_cast<size_t>(n)}, sum_);
  if (onWrite_) onWrite_(written_);
  return n;
}

}  // namespace kq
