// Small streams for the commands: a region of another stream, and a stream
// onto std::ostream.
#pragma once

#include <ostream>

#include "runtime/Stream.h"

namespace kq {

// A read-only view of `length` bytes of `inner` from `start`; it looks like a
// stream of its own, as a block copied into a file of its own would.
class RegionStream : public TStream {
 public:
  RegionStream(TStream& inner, int64_t start, int64_t length)
      : inner_(inner), start_(start), length_(length) {}
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void*, int32_t) override { return 0; }
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() override { return length_; }

 private:
  TStream& inner_;
  int64_t start_;
  int64_t length_;
  int64_t position_ = 0;
};

// Writes onto a std::ostream (standard output); a failed write raises with
// the system's reason.
class OStreamStream : public TStream {
 public:
  explicit OStreamStream(std::ostream& out) : out_(out) {}
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t, SeekOrigin) override { return written_; }

 private:
  std::ostream& out_;
  int64_t written_ = 0;
};

}  // namespace kq
