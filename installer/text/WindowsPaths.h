// Windows paths as the installer handles them: UTF-8 text, parts separated by
// backslashes, absolute paths starting with a drive ("C:\") or a share
// ("\\server\share").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// WithBackslashes, shared with the archive's entry names.
#include "archive/EntryNames.h"

namespace kq {

// Why `path` cannot be a relative path below a folder, or nullptr: the
// archive's safe-name rule, which archive entries, the product file's paths
// and the uninstall record all follow.
const char* BadRelativePathReason(std::string_view path);
// The same for a single name part (no backslash or slash).
const char* BadNamePartReason(std::string_view part);

// A drive path ("C:\...") or a share path ("\\server\share...").
bool IsAbsolutePath(std::string_view path);

// Why a path cannot be a folder: not a full path, a share without a folder
// on it, too long to install into, or a fault of a name in it. The wizard
// says it in the person's language; the tools and the logs in English.
struct FolderFault {
  enum class Kind : uint8_t { None, NotFullPath, NoFolderOnShare, TooLong, Name };
  Kind kind = Kind::None;
  NameFault name = NameFault::None;  // what is wrong with a name in it (Kind::Name)
  explicit operator bool() const { return kind != Kind::None; }
  bool operator==(const FolderFault&) const = default;
};
// The fault in English words; nullptr for none.
const char* FolderFaultText(FolderFault fault);

// Why `path` cannot be a folder to install into: it must be a full path
// below a drive or share whose parts pass BadNamePartReason.
FolderFault FindFolderFault(std::string_view path);
// The same in English words, or nullptr when it can.
const char* BadFolderPathReason(std::string_view path);

// The longest install folder, in UTF-16 units: Uninstall.exe in it, quoted
// and with its options, stays below MAX_PATH, the longest program path that
// Windows starts.
inline constexpr size_t kLongestInstallFolder = 259 - 2 - 14 - 3;  // 240
// Why `path` cannot be an install folder: FindFolderFault's faults, or a
// length Windows could not start the uninstaller from.
FolderFault FindInstallFolderFault(std::string_view path);

// A drive ("C:", "C:\") or a share ("\\server\share"): nothing above it can
// be made.
bool IsPathRoot(std::string_view path);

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

// PATH's text: folders separated by ';', empty entries and %VAR% ones kept
// as they are. An entry names a folder when the two are the same, letter
// case and a backslash at the end aside.
// `value` with `folder` appended, or `value` itself when an entry names the
// folder already. A value that ends in ';' keeps that end: the folder goes
// before it, so that RemovePathEntry gives the value back to the byte.
std::string AddPathEntry(std::string_view value, std::string_view folder);
// `value` without its last entry that names `folder`; every other entry
// stays, empty ones too, in its order.
std::string RemovePathEntry(std::string_view value, std::string_view folder);

// Windows command lines, read as CommandLineToArgvW and the C runtime read
// them: blanks separate words outside double quotes; 2n backslashes before a
// quote stand for n and the quote opens or closes, 2n+1 for n and a quote
// character; other backslashes are ordinary. Splits `text` into its words;
// false when a quote is left open.
bool SplitCommandLine(std::string_view text, std::vector<std::string>& words);
// A word as it goes into a command line, read back whole by those rules:
// quoted when it is empty or holds a blank, a quote or a |.
std::string QuoteArgument(std::string_view word);

}  // namespace kq
