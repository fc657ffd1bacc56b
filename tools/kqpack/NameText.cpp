/*
 * Turns entry names and disk paths into console text, and both routes end in ShownText so that
 * control characters are written out.
 */
#include "tools/kqpack/NameText.h"

namespace kq {
std::string ShowName(std::string_view name, CodePage page) {
  std::string shown;
  std::string utf8;
  for (const char byte : name) {
    const auto b = static_cast<uint8_t>(byte);
    const char32_t c = CodePageCharacter(page, b);
    // Convertible bytes gather in utf8 and are flushed before an undefined byte is shown as a
    // code, so the output keeps the original order; a real zero byte converts like any other.
    if (c == 0 && b != 0) {  // a byte the code page leaves undefined
      shown += ShownText(utf8);
      utf8.clear();
      AppendShownCode(shown, b);
    } else {
      AppendUtf8(utf8, c);
    }
  }
  return shown + ShownText(utf8);
}

std::string ShowPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return ShownText({reinterpret_cast<const char*>(text.data()), text.size()});
}

}  // namespace kq
