// What a command talks to: standard output, standard error, and whether
// standard error is a terminal that may show progress bars.
#pragma once

#include <ostream>

#include "runtime/Exception.h"

namespace kq {

struct Console {
  std::ostream& out;
  std::ostream& err;
  bool terminal = false;
};

inline constexpr int kExitOk = 0;
inline constexpr int kExitDataError = 1;
inline constexpr int kExitUsageError = 2;

// A command line that asks for something impossible; exit code 2.
class EUsage : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EUsage"; }
};

}  // namespace kq
