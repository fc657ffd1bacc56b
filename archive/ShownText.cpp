/*
 * Copies UTF-8 text one decoded character at a time, except controls, hidden line and direction
 * characters, and bytes that do not decode; AppendShownCode writes each of these as a bracketed
 * hex code.
 */
#include "archive/ShownText.h"

#include <optional>

#include "archive/CodePages.h"

namespace kq {
namespace {

// Characters that end a line or turn the direction of what follows, beyond
// the C0 controls and DEL.
bool IsHiddenControl(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

void AppendShownCode(std::string& out, uint32_t code) {
  constexpr char kHex[] = "0123456789ABCDEF";
  out += "<0x";
  // Codes up to 0xFF get two hex digits and larger ones get four: 0x0A gives "<0x0A>" and 0x202E
  // gives "<0x202E>".
  for (int shift = code > 0xFF ? 12 : 4; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
  out += '>';
}

std::string ShownText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) {
    const size_t start = at;
    const std::optional<char32_t> c = NextUtf8(utf8, at);
    if (!c) {
      // Each byte NextUtf8 stepped over without decoding gets its own code.
      for (size_t i = start; i < at; ++i) AppendShownCode(out, static_cast<uint8_t>(utf8[i]));
    } else if (*c < 0x20 || *c == 0x7F || IsHiddenControl(*c)) {
      AppendShownCode(out, *c);
    } else {
      out.append(utf8.substr(start, at - start));
    }
  }
  return out;
}

}  // namespace kq
