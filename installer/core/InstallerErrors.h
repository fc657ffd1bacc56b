// The engine's own errors. Their messages are plain words for the person at
// the machine; the log adds what the message leaves out.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/Exception.h"

namespace kq {

// Exit codes of the engine and of the uninstaller.
inline constexpr int kExitInstalled = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitCancelled = 2;

// The message is for the person at the machine; the detail, when there is
// one (the system's error code and wording), goes to the log only.
class EInstallError : public Exception {
 public:
  explicit EInstallError(std::string message, std::string detail = {})
      : Exception(std::move(message)), detail_(std::move(detail)) {}
  const char* ClassName() const noexcept override { return "EInstallError"; }
  const std::string& Detail() const noexcept { return detail_; }
  // False when an install failed and some of its changes stay.
  virtual bool EverythingUndone() const noexcept { return true; }

 private:
  std::string detail_;
};

// Raises EInstallError with the parts as one message. The engine fails in
// many places; one call each in place of building and throwing there keeps
// the program small.
[[noreturn]] void RaiseInstallError(std::initializer_list<std::string_view> parts,
                                    std::string detail = {});

// An install that failed, or was cancelled, and could not undo every change:
// its journal stays, and the product's next run finishes the undo.
class EInstallNotUndone : public EInstallError {
 public:
  using EInstallError::EInstallError;
  const char* ClassName() const noexcept override { return "EInstallNotUndone"; }
  bool EverythingUndone() const noexcept override { return false; }
};

class EInstallCancelled : public Exception {
 public:
  EInstallCancelled() : Exception("The installation was cancelled.") {}
  const char* ClassName() const noexcept override { return "EInstallCancelled"; }
};

}  // namespace kq
