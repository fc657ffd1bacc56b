// Windows paths as the installer handles them: UTF-8 text, parts separated by
// backslashes, absolute paths starting with a drive ("C:\") or a share
// ("\\server\share").
#pragma once

#include <string>
#include <string_view>

namespace kq {

// Why `part` cannot name a file or folder on Windows, or nullptr: empty, "."
// or "..", a control character or one of < > : " / \ | ? *, a trailing dot or
// space (Windows drops them, so two names would meet), or a device name such
// as CON or COM1, with or without an extension.
const char* BadNamePartReason(std::string_view part);

// Why `path` cannot be a relative path below a folder, or nullptr. Backslash
// and slash both separate parts; every part must pass BadNamePartReason.
const char* BadRelativePathReason(std::string_view path);

// A drive path ("C:\...") or a share path ("\\server\share...").
bool IsAbsolutePath(std::string_view path);

// Why `path` cannot be a folder to install into, or nullptr: it must be a
// full path below a drive or share whose parts pass BadNamePartReason.
const char* BadFolderPathReason(std::string_view path);

// A drive ("C:", "C:\") or a share ("\\server\share"): nothing above it can
// be made.
bool IsPathRoot(std::string_view path);

// The path with every slash turned into a backslash.
std::string WithBackslashes(std::string_view path);
// `folder` and `relative` joined by exactly one backslash.
std::string JoinPath(std::string_view folder, std::string_view relative);
// The path without its last part and the backslash before it; empty when it
// has one part only.
std::string ParentFolder(std::string_view path);
// The last part of the path.
std::string LastPart(std::string_view path);
// `path` lies inside `folder` (at any depth), compared without regard to ASCII
// letter case; the folder itself does not count.
bool IsInside(std::string_view path, std::string_view folder);

}  // namespace kq
