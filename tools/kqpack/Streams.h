// A stream onto std::ostream, for the commands that write to standard output.
#pragma once

#include <ostream>

#include "runtime/Stream.h"

namespace kq {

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
