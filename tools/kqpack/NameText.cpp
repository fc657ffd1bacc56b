#include "tools/kqpack/NameText.h"

#include <cstdio>

namespace kq {
namespace {

void AppendEscape(std::string& out, uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "<0x%02X>", value);
  out += text;
}

}  // namespace

std::string Printable(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) {
    const size_t start = at;
    const std::optional<char32_t> c = NextUtf8(utf8, at);
    if (!c) {
      AppendEscape(out, static_cast<uint8_t>(utf8[start]));
      at = start + 1;
    } else if (*c < 0x20 || (*c >= 0x7F && *c <= 0x9F)) {
      AppendEscape(out, *c);
    } else {
      out.append(utf8.substr(start, at - start));
    }
  }
  return out;
}

std::string ShowName(std::string_view name, CodePage page) {
  std::string shown;
  std::string utf8;
  for (const char byte : name) {
    const auto b = static_cast<uint8_t>(byte);
    const char32_t c = CodePageCharacter(page, b);
    if (c == 0 && b != 0) {  // a byte the code page leaves undefined
      shown += Printable(utf8);
      utf8.clear();
      AppendEscape(shown, b);
    } else {
      AppendUtf8(utf8, c);
    }
  }
  return shown + Printable(utf8);
}

std::string ShowPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return Printable({reinterpret_cast<const char*>(text.data()), text.size()});
}

}  // namespace kq
