// What the install folder page asks of the drive a folder would go on.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace kq {

// `path` or the nearest of its parents that is an existing folder; empty
// when there is none.
std::wstring NearestExistingFolder(std::wstring path);

// Bytes free for this user on the drive that `folder` (which need not
// exist yet) would be on; nothing when no part of the path exists.
std::optional<uint64_t> FreeSpaceFor(const std::wstring& folder);

}  // namespace kq
