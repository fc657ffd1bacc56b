// Text as the system shows it to a person, in a log, a message or on a
// console: every character that would break a line or change how the rest
// reads appears as its code, so that a name can neither start a line of its
// own, move the cursor, ring the bell nor turn the text's direction.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kq {

// UTF-8 text with its codes shown, "<0x0A>" for a line break: bytes below
// 0x20 and DEL, C1 controls, Unicode's line and paragraph separators and its
// direction marks ("<0x202E>"), and bytes that are no UTF-8 ("<0xE9>").
// Windows file names cannot hold '<', so in a path such a code is always one.
std::string ShownText(std::string_view utf8);
// Appends the shown code of one character or byte.
void AppendShownCode(std::string& out, uint32_t code);

}  // namespace kq
