// A read-only view of `length` bytes of another stream from `start`: it looks
// like a stream of its own, as the region copied into a file of its own
// would. It may own the stream it views.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/Stream.h"

namespace kq {

class RegionStream : public TStream {
 public:
  RegionStream(TStream& inner, int64_t start, int64_t length)
      : inner_(inner), start_(start), length_(length) {}
  RegionStream(std::unique_ptr<TStream> owned, int64_t start, int64_t length)
      : owned_(std::move(owned)), inner_(*owned_), start_(start), length_(length) {}

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void*, int32_t) override { return 0; }
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() override { return length_; }

 private:
  std::unique_ptr<TStream> owned_;
  TStream& inner_;
  int64_t start_;
  int64_t length_;
  int64_t position_ = 0;
};

}  // namespace kq
