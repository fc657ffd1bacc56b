// Between the system's UTF-8 text and the UTF-16 of the wide-character
// Windows calls (Windows builds only).
#pragma once

#include <string>
#include <string_view>

namespace kq {

std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);
// The text in the system's ANSI code page, for the calls that have no wide
// form; a character the page lacks becomes the page's default character.
std::string ToAnsiCodePage(std::string_view text);

}  // namespace kq
