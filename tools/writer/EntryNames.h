// Entry names: relative paths whose parts are separated by backslashes,
// compared after folding the ASCII letters a to z to upper case.
#pragma once

#include <string>
#include <vector>

namespace kq {

// The name with a to z folded to A to Z, as a reader compares names.
std::string FoldName(const std::string& name);
// Why a name cannot safely become a file path below a target folder
// (absolute, a drive letter or stream name, ".." parts, empty or "." parts, a
// zero byte), or nullptr when it can. Backslash and slash both separate parts.
const char* UnsafeNameReason(const std::string& name);
// The name's non-empty parts other than ".", in order.
std::vector<std::string> NameParts(const std::string& name);

}  // namespace kq
