// The folder and file-name parts of a path. Backslash, slash and colon all
// end a folder part, so "C:setup.exe" has the folder "C:".
#pragma once

#include <string>

namespace kq {

// The path up to and including its last backslash, slash or colon.
std::string FolderPart(const std::string& path);
// The path after its last backslash, slash or colon.
std::string FileNamePart(const std::string& path);

}  // namespace kq
