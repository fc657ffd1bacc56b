// The system's folder picker (the Open dialog in folder mode).
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace kq {

// Lets the person choose a folder, starting in `start` (or its nearest
// existing parent). Nothing when they cancel or the picker cannot be shown.
std::optional<std::wstring> PickFolder(HWND owner, const std::wstring& start);

}  // namespace kq
