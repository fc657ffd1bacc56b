// What the install folder page asks of the drive a folder would go on.
#pragma once

#include <windows.h>

#include <string>

#include "installer/ui/FolderSpace.h"

namespace kq {

// `path` or the nearest of its parents that is an existing folder; empty
// when there is none.
std::wstring NearestExistingFolder(std::wstring path);

// Whether the drive or share that `folder` (a full path, UTF-8; it need not
// exist yet) would be on is there, its cluster size and the bytes free for
// this user. Only its root is asked until it answers: a share that does not
// answer keeps the window waiting once, not once per part of the path.
DriveFacts AskDrive(const std::string& folder);

}  // namespace kq
