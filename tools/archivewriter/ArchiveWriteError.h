// The error of the archive writer and its encoders.
#pragma once

#include "runtime/Exception.h"

namespace kq {

// An archive that cannot be written as asked.
class EArchiveWriteError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EArchiveWriteError"; }
};

}  // namespace kq
