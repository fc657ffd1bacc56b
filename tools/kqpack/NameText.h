// Names and paths as they are shown: converted from the archive's code page,
// with control characters written out (ShownText), so that a name can neither
// move the cursor, ring the bell nor make a failure line read "ok".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "archive/CodePages.h"
#include "archive/ShownText.h"

namespace kq {

// An entry name as it is shown: from the code page to UTF-8, then printable.
std::string ShowName(std::string_view name, CodePage page);
// A path on disk as it is shown.
std::string ShowPath(const std::filesystem::path& path);

}  // namespace kq
