// Base of every error the system raises: a fixed English message plus the
// class name that the default error report shows.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace kq {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}

  const std::string& Message() const noexcept { return message_; }
  virtual const char* ClassName() const noexcept { return "Exception"; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Declares an exception class with a fixed message: `Name` derives from `Base`
// and reports "Name" as its class name.
#define KQ_FIXED_EXCEPTION(Name, Base, Text)                          \
  class Name : public Base {                                          \
   public:                                                            \
    Name() : Base(Text) {}                                            \
    const char* ClassName() const noexcept override { return #Name; } \
                                                                      \
   protected:                                                         \
    explicit Name(std::string message) : Base(std::move(message)) {}  \
  }

// Declares an exception class whose message is built from one path argument
// by replacing "%s" in `Format`.
#define KQ_PATH_EXCEPTION(Name, Base, Format)                                                    \
  class Name : public Base {                                                                     \
   public:                                                                                       \
    explicit Name(const std::string& path) : Base(::kq::detail::FormatWithPath(Format, path)) {} \
    const char* ClassName() const noexcept override { return #Name; }                            \
  }

namespace detail {
// Built by appending rather than by replacing in place: the launcher links
// this, and appending needs the least of the string class's code.
inline std::string FormatWithPath(const char* format, const std::string& path) {
  const std::string_view pattern = format;
  const size_t at = pattern.find("%s");
  if (at == std::string_view::npos) return std::string(pattern);
  std::string text(pattern.substr(0, at));
  text += path;
  text += pattern.substr(at + 2);
  return text;
}
}  // namespace detail

// Every error of the code shared with the launcher is raised here, built
// from its arguments: Raise<EFCreateError>(path). Programs built with C++
// exceptions throw it. The launcher is built without them: it defines
// EndWithError, which reports the error where it arose and ends the process,
// so nothing is ever unwound there.
#if defined(__cpp_exceptions)
template <class Error, class... Args>
[[noreturn]] inline void Raise(Args&&... args) {
  throw Error(std::forward<Args>(args)...);
}
#else
[[noreturn]] void EndWithError(const Exception& error);
template <class Error, class... Args>
[[noreturn]] inline void Raise(Args&&... args) {
  EndWithError(Error(std::forward<Args>(args)...));
}
#endif

// The runtime's own stream and file errors.
KQ_FIXED_EXCEPTION(EReadError, Exception, "Stream read error");
KQ_FIXED_EXCEPTION(EWriteError, Exception, "Stream write error");
KQ_PATH_EXCEPTION(EFOpenError, Exception, "Cannot open file %s");
KQ_PATH_EXCEPTION(EFCreateError, Exception, "Cannot create file %s");
KQ_FIXED_EXCEPTION(EOutOfMemory, Exception, "Out of memory");

}  // namespace kq
