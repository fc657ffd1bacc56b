// The text of the default error report that ends the launcher when an error
// escapes the launch sequence.
#pragma once

#include <cstdint>
#include <string>

namespace kq {

inline constexpr char kErrorReportCaption[] = "Application Error";
inline constexpr uint32_t kErrorReportStyle = 0x2010;  // stop icon, task-modal
inline constexpr int kErrorExitCode = 1;

struct ErrorDescription {
  std::string ClassName;
  std::string Message;
};

class Exception;

// The class name and message of one of the system's errors.
ErrorDescription DescribeError(const Exception& error);

#if defined(__cpp_exceptions)
// The class name and message of the exception being handled; call it only
// inside a handler.
ErrorDescription DescribeCurrentError();
#endif

// "Exception <class> in module <module> at <offset>.\n<message><stop>": the
// offset in eight upper-case hex digits, <stop> a full stop unless the message
// is empty or already ends in one.
std::string FormatErrorReport(const ErrorDescription& error, const std::string& moduleName,
                              uint32_t codeOffset);

}  // namespace kq
