// The engine's helpers at the wide-character Windows calls: the conversions
// between UTF-8 and UTF-16 (the runtime's), long paths, system errors.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "installer/core/InstallerErrors.h"
#include "runtime/WideText.h"

namespace kq {

// A path for the file calls: long absolute paths get the \\?\ prefix, so
// that they are not cut at MAX_PATH.
std::wstring WidePath(std::string_view path);
// Raises an error saying what could not be done (`what`, a text of the
// language with its values) and why the system call failed with `error`,
// its {why} ("...: the disk is full."): in English SystemErrors.cpp's own
// words for the failures people meet most, else the system's description,
// in the language the run speaks. The code and the system's text are the
// error's detail, which the log keeps.
[[noreturn]] void RaiseSystemError(TextId what, std::initializer_list<ESaidError::Value> values,
                                   DWORD error);
// The same in English words only, for failures of the engine's own workings
// that a person can do nothing about.
[[noreturn]] void RaiseSystemError(std::initializer_list<std::string_view> parts, DWORD error);

}  // namespace kq
