/*
 * UTF-8 helpers: validation and file-name folding both walk the text with NextUtf8,
 * FillPlaceholders puts values in for brace keys, and the rest split lines, join parts, fold ASCII
 * keywords and find control bytes.
 */
#include "installer/text/Text.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "archive/CodePages.h"

namespace kq {
size_t FindInvalidUtf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const size_t start = at;
    if (!NextUtf8(text, at)) return start;
  }
  return std::string_view::npos;
}

std::string FoldFileName(std::string_view utf8) {
  std::string folded;
  folded.reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) {
    const size_t start = at;
    if (const std::optional<char32_t> c = NextUtf8(utf8, at)) {
      AppendUtf8(folded, FoldCase(*c));
    } else {
      // Bytes that are not valid UTF-8 are copied unchanged, so folding keeps all input.
      folded.append(utf8.substr(start, at - start));
    }
  }
  return folded;
}

bool SameFileName(std::string_view a, std::string_view b) {
  return FoldFileName(a) == FoldFileName(b);
}

std::string Join(std::initializer_list<std::string_view> parts) {
  size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  std::string text;
  text.reserve(size);
  for (std::string_view part : parts) text += part;
  return text;
}

std::string FillPlaceholders(std::string_view text,
                             std::span<const std::pair<std::string_view, std::string_view>> values) {
  std::string filled;
  for (size_t i = 0; i < text.size();) {
    // Keys are tried in their given order without regard to ASCII case; substr stops at the text's
    // end, so a key longer than the rest never matches.
    const auto p = std::find_if(values.begin(), values.end(), [&](const auto& candidate) {
      return EqualsIgnoringAsciiCase(text.substr(i, candidate.first.size()), candidate.first);
    });
    // A key counts only at a brace, so keys must start with '{': {APP}\x with {app} = C:\P gives
    // C:\P\x.
    if (text[i] == '{' && p != values.end()) {
      filled += p->second;
      i += p->first.size();
    } else {
      filled += text[i++];
    }
  }
  return filled;
}

bool IsControlCharacter(char c) {
  // The cast keeps bytes from 0x80 up, the parts of UTF-8 sequences, from counting.
  return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

bool HoldsControlCharacter(std::string_view text) {
  for (const char c : text) {
    if (IsControlCharacter(c)) return true;
  }
  return false;
}

std::string FoldAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && FoldAscii(a) == FoldAscii(b);
}

void ForEachLine(std::string_view text, FunctionRef<void(std::string_view)> line) {
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    // The last line runs to the end, so "a\nb\n" gives "a", "b" and an empty line; a CR stays in
    // its line.
    line(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

}  // namespace kq
