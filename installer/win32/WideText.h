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
// The system's description of an error code, without the line end.
std::string SystemMessage(DWORD error);

}  // namespace kq
