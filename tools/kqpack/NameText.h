// Names and messages as they are shown: converted from the archive's code
// page, with control characters written out, so that a name can neither move
// the cursor, ring the bell nor make a failure line read "ok".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "archive/CodePages.h"

namespace kq {

// UTF-8 text with every control character (C0, DEL and C1) and every byte
// that is not part of valid UTF-8 written as <0x1B>. Windows forbids '<' and
// '>' in names, so the form cannot be mistaken for a name's own text.
std::string Printable(std::string_view utf8);
// An entry name as it is shown: from the code page to UTF-8, then printable.
std::string ShowName(std::string_view name, CodePage page);
// A path on disk as it is shown.
std::string ShowPath(const std::filesystem::path& path);

}  // namespace kq
