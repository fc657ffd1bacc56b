// Text as the installer handles it: the product file is UTF-8, and the
// engine keeps all text as UTF-8 until the Windows calls at its edge (archive
// entry names, 8-bit Windows-1252, are read through archive/CodePages).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "archive/ShownText.h"
#include "runtime/FunctionRef.h"

namespace kq {

// The offset of the first byte that does not belong to well-formed UTF-8
// (overlong forms, surrogates and values past U+10FFFF included), or npos.
size_t FindInvalidUtf8(std::string_view text);

// The parts as one text. The engine builds its many messages with it: one
// call in place of a chain of + keeps the program small.
std::string Join(std::initializer_list<std::string_view> parts);

// A file name or path folded as Windows compares them (archive/CodePages'
// FoldCase for each character), so that equal results name the same file.
std::string FoldFileName(std::string_view utf8);
bool SameFileName(std::string_view a, std::string_view b);

// A byte below 0x20 or DEL: what no option value and no line of the log may
// carry as it is.
bool IsControlCharacter(char c);
bool HoldsControlCharacter(std::string_view text);

// Calls `line` with each part of `text` between line feeds (an empty text
// is one empty line).
void ForEachLine(std::string_view text, FunctionRef<void(std::string_view)> line);

// ASCII letters folded to upper case; other bytes unchanged. For keywords.
std::string FoldAscii(std::string_view text);
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// `text` with each placeholder of `values` ({app}, letter case ignored) put
// in; other text in braces stays as it is.
std::string FillPlaceholders(std::string_view text,
                             std::span<const std::pair<std::string_view, std::string_view>> values);
inline std::string FillPlaceholders(
    std::string_view text,
    std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  return FillPlaceholders(text, std::span(values.begin(), values.size()));
}

}  // namespace kq
