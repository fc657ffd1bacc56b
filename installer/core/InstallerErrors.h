// The engine's own errors. Their messages are plain words for the person at
// the machine; the log adds what the message leaves out.
#pragma once

#include "runtime/Exception.h"

namespace kq {

// Exit codes of the engine and of the uninstaller.
inline constexpr int kExitInstalled = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitCancelled = 2;

class EInstallError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EInstallError"; }
};

class EInstallCancelled : public Exception {
 public:
  EInstallCancelled() : Exception("The installation was cancelled.") {}
  const char* ClassName() const noexcept override { return "EInstallCancelled"; }
};

}  // namespace kq
