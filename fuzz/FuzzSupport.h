// Pieces shared by the fuzz harnesses.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "archive/InstCompress.h"
#include "runtime/Stream.h"

namespace kq::fuzz {

// Accepts output up to a limit and then refuses writes, which ends any
// expansion with EWriteError: this bounds the time one input can take.
class BoundedOutputStream : public TStream {
 public:
  explicit BoundedOutputStream(int64_t limit) : limit_(limit) {}
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void*, int32_t count) override {
    if (written_ + count > limit_) return 0;
    written_ += count;
    return count;
  }
  int64_t Seek(int64_t, SeekOrigin) override { return written_; }

 private:
  int64_t limit_;
  int64_t written_ = 0;
};

// Takes fields off the front of the fuzzer's input.
class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size) : rest_(data, size) {}
  uint8_t Byte() {
    if (rest_.empty()) return 0;
    const uint8_t b = rest_[0];
    rest_ = rest_.subspan(1);
    return b;
  }
  int32_t Int32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{Byte()} << (8 * i);
    return static_cast<int32_t>(v);
  }
  std::span<const uint8_t> Rest() const { return rest_; }

 private:
  std::span<const uint8_t> rest_;
};

// Sets up the component from a flags byte: bit 0 gives it a key, bit 1 a
// progress handler that cancels at every ((flags >> 4) + 1)-th report.
// `progressCalls` counts the reports and must outlive the component's use.
inline void ConfigureComponent(TKQInstCompress& component, uint8_t flags, int& progressCalls) {
  if (flags & 1) component.Key = static_cast<int32_t>(0x9E3779B9u * (flags | 1u));
  component.StopAtInputOverrun = (flags & 0x20) != 0;
  if (flags & 2) {
    component.OnShowProgress = [&progressCalls, flags](int32_t& percent) {
      if (++progressCalls % ((flags >> 4) + 1) == 0) percent = -1;
    };
  }
}

}  // namespace kq::fuzz
