// The engine's own errors. Their messages are plain words for the person at
// the machine; the log adds what the message leaves out.
#pragma once

#include <exception>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "installer/lang/Language.h"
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
  // The message in the language the run speaks; the message itself (for
  // the log) is English.
  virtual std::string Said(const Language&) const { return Message(); }

 private:
  std::string detail_;
};

// Raises EInstallError with the parts as one message. The engine fails in
// many places; one call each in place of building and throwing there keeps
// the program small.
[[noreturn]] void RaiseInstallError(std::initializer_list<std::string_view> parts,
                                    std::string detail = {});

// An error said by one of the language's texts. Its placeholders take
// words as they are (a name, a path) or another text of the same language.
class ESaidError : public EInstallError {
 public:
  using Value = std::pair<std::string_view, std::variant<std::string, TextId>>;
  ESaidError(TextId id, std::span<const Value> values, std::string detail = {});
  ESaidError(TextId id, std::initializer_list<Value> values, std::string detail = {})
      : ESaidError(id, std::span(values.begin(), values.size()), std::move(detail)) {}
  const char* ClassName() const noexcept override { return "ESaidError"; }
  std::string Said(const Language& language) const override { return SaidWith(language, {}); }

 protected:
  // Said, with `first` put in before the values (in place of one of the
  // same placeholder).
  std::string SaidWith(const Language& language,
                       std::pair<std::string_view, std::string_view> first) const;

 private:
  TextId id_;
  std::vector<std::pair<std::string, std::variant<std::string, TextId>>> values_;
};

[[noreturn]] void RaiseSaidError(TextId id, std::initializer_list<ESaidError::Value> values);

// A setup file whose content is not what it was built with. `what` (an
// entry's name, the reader's words) stays as it is in every language.
class ESetupDamaged : public ESaidError {
 public:
  explicit ESetupDamaged(std::string_view what)
      : ESaidError(TextId::SetupDamaged, {{"{what}", std::string(what)}}) {}
  const char* ClassName() const noexcept override { return "ESetupDamaged"; }
};

[[noreturn]] void RaiseSetupDamaged(std::initializer_list<std::string_view> what);

// An install that failed, or was cancelled, and could not undo every change:
// its journal stays, and the product's next run finishes the undo. Says the
// cause, then that some changes stay.
class EInstallNotUndone : public EInstallError {
 public:
  explicit EInstallNotUndone(std::exception_ptr cause);
  const char* ClassName() const noexcept override { return "EInstallNotUndone"; }
  bool EverythingUndone() const noexcept override { return false; }
  std::string Said(const Language& language) const override;

 private:
  std::exception_ptr cause_;
};

class EInstallCancelled : public Exception {
 public:
  EInstallCancelled() : Exception(std::string(English().Text(TextId::InstallCancelled))) {}
  const char* ClassName() const noexcept override { return "EInstallCancelled"; }
};

}  // namespace kq
