// Between the engine's UTF-8 text and the UTF-16 of the wide-character
// Windows calls.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace kq {

std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);
// A path for the file calls: long absolute paths get the \\?\ prefix, so
// that they are not cut at MAX_PATH.
std::wstring WidePath(std::string_view path);
// Why a system call failed, in plain words to follow "...: " in a message:
// SystemErrors.cpp's own sentence for the failures people meet most, the
// system's description for the rest. The code and the system's text go to
// the debugger output as well.
std::string SystemMessage(DWORD error);

}  // namespace kq
