// A stream that counts what is written to it and sums its bytes, passing it
// on to another stream when given one: how a check learns what an expansion
// produced without keeping it.
#pragma once

#include <cstdint>

#include "runtime/Stream.h"

namespace kq {

class CountingStream : public TStream {
 public:
  explicit CountingStream(TStream* inner = nullptr) : inner_(inner) {}
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t, SeekOrigin) override { return written_; }
  int64_t Written() const { return written_; }
  uint32_t Sum() const { return sum_; }

 private:
  TStream* inner_;
  int64_t written_ = 0;
  uint32_t sum_ = 0;
};

}  // namespace kq
