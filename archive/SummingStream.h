// Passes writes on to another stream (or drops them, given none), counting
// the bytes and keeping their additive sum: how an expansion is checked
// against the entry's record without keeping what it produced.
#pragma once

#include <cstdint>

#include "runtime/FunctionRef.h"
#include "runtime/Stream.h"

namespace kq {

class SummingStream : public TStream {
 public:
  // Called after each write with the count so far.
  using OnWrite = FunctionRef<void(int64_t written)>;

  explicit SummingStream(TStream* inner = nullptr, OnWrite onWrite = {})
      : inner_(inner), onWrite_(onWrite) {}
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t, SeekOrigin) override { return written_; }

  int64_t Written() const { return written_; }
  uint32_t Sum() const { return sum_; }

 private:
  TStream* inner_;
  OnWrite onWrite_;
  int64_t written_ = 0;
  uint32_t sum_ = 0;
};

}  // namespace kq
