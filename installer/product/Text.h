// Text encodings the installer meets: the product file is UTF-8, archive entry
// names are 8-bit Windows-1252, and the engine keeps all text as UTF-8 until
// the Windows calls at its edge.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kq {

// The offset of the first byte that does not belong to well-formed UTF-8
// (overlong forms, surrogates and values past U+10FFFF included), or npos.
size_t FindInvalidUtf8(std::string_view text);

// Windows-1252 text as UTF-8. The five bytes the code page leaves undefined
// become the C1 control characters of the same value, as Windows maps them.
std::string Windows1252ToUtf8(std::string_view text);

// The parts as one text. The engine builds its many messages with it: one
// call in place of a chain of + keeps the program small.
std::string Join(std::initializer_list<std::string_view> parts);

// ASCII letters folded to upper case; other bytes unchanged.
std::string FoldAscii(std::string_view text);
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace kq
