// The engine's helpers at the wide-character Windows calls: the conversions
// between UTF-8 and UTF-16 (the runtime's), long paths, system errors.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "runtime/WideText.h"

namespace kq {

// A path for the file calls: long absolute paths get the \\?\ prefix, so
// that they are not cut at MAX_PATH.
std::wstring WidePath(std::string_view path);
// Raises EInstallError with the parts followed by why system call failed
// with `error`, in plain words ("...: the disk is full."): SystemErrors.cpp's
// own sentence for the failures people meet most, the system's description
// for the rest. The code and the system's text are the error's detail, which
// the log keeps.
[[noreturn]] void RaiseSystemError(std::initializer_list<std::string_view> parts, DWORD error);

}  // namespace kq
