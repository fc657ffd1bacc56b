// Entry names: relative paths whose parts are separated by backslashes,
// compared after folding the ASCII letters a to z to upper case. The rule for
// which names may become files is here too, so that the writer refuses what
// extraction would refuse.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/CodePages.h"

namespace kq {

// The name with a to z folded to A to Z, as a reader compares names.
std::string FoldName(const std::string& name);
// Names are equal when their lengths match and every byte matches after
// folding; every other byte, non-ASCII and backslash included, is compared
// exactly.
bool NamesMatch(const std::string& a, const std::string& b);

// Why a name cannot safely become a file path below a target folder on
// Windows or elsewhere. Backslash and slash both separate parts. Refused: the
// empty name, an absolute path, a drive letter or stream name, empty, "."
// and ".." parts, control characters (a zero byte included) and the
// characters Windows forbids in names, parts that end in a dot or a space,
// and the device names (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, with
// or without an extension).
enum class NameFault : uint8_t {
  None,
  Empty,
  ZeroByte,
  Absolute,
  DriveOrStream,
  ControlCharacter,
  ForbiddenCharacter,
  ClimbsOut,
  EmptyPart,
  EndsInDotOrSpace,
  DeviceName,
  UndefinedByte,  // only for a name in a code page
};
NameFault FindNameFault(const std::string& name);
// The same rule for a name known to be in code page `page`: a byte the code
// page leaves undefined is refused too.
NameFault FindNameFault(const std::string& name, CodePage page);
// The fault in English words, as the tools and the logs say it; nullptr for
// None.
const char* NameFaultText(NameFault fault);
// FindNameFault in English words, or nullptr when the name is safe.
const char* UnsafeNameReason(const std::string& name);
const char* UnsafeNameReason(const std::string& name, CodePage page);
// The name as Windows compares file names: the letters of the code page
// folded as well, not only a to z. Names that fold alike here but not with
// FoldName are two entries to a reader and one file to Windows.
std::u32string WindowsFoldName(const std::string& name, CodePage page);
// The text with every slash turned into a backslash: slash and backslash
// separate parts alike, and are the same bytes in every code page.
std::string WithBackslashes(std::string_view path);
// The name's non-empty parts other than ".", in order.
std::vector<std::string> NameParts(const std::string& name);

}  // namespace kq
