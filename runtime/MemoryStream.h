// A growable in-memory stream for tests and tools.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "runtime/Stream.h"

namespace kq {

// Keeps the whole content in bytes_; Size is the vector's length rather than TStream's seek-to-end
// measure, and the position is kept apart from the content, so it may lie beyond Size.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  explicit TMemoryStream(std::span<const uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  // A change made through this reference does not move the position, so a later Read or Write
  // still uses the old one.
  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  int64_t position_ = 0;
};

}  // namespace kq
