/*
 * Holds the name-safety rule and the two foldings. FindNameFault runs whole-name checks in a fixed
 * order, then judges each part between separators, and the code-page overload checks for undefined
 * bytes only after that, so the first fault met is the one reported. FoldName and NamesMatch fold
 * only a to z; WindowsFoldName maps each byte through the code page and folds it with FoldCase.
 * NameParts reuses the part walker to split a name.
 */
#include "archive/EntryNames.h"

#include <algorithm>
#include <string_view>

namespace kq {
namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

char FoldLetter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Visits each part between separators, empty ones included, until `visit`
// returns a fault.
template <class Visit>
NameFault FirstPartFault(const std::string& name, Visit visit) {
  // Running while start equals the size makes a trailing separator yield one last empty part:
  // "a\\b\" visits "a", "", "b" and "".
  for (size_t start = 0; start <= name.size();) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    if (const NameFault fault = visit(std::string_view(name.data() + start, end - start));
        fault != NameFault::None)
      return fault;
    start = end + 1;
  }
  return NameFault::None;
}

// CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 open a device on Windows,
// in any letter case and whatever extension follows.
bool IsDeviceName(std::string_view part) {
  // Only the text before the first dot counts, so "con.txt" and "Con.tar.gz" both fold to CON.
  const std::string_view stem = part.substr(0, part.find('.'));
  std::string upper(stem);
  for (char& c : upper) c = FoldLetter(c);
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  // Only the digits 1 to 9 match, so COM0 and LPT10 pass.
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}

NameFault PartFault(std::string_view part) {
  // Tested before the empty and "." case so that ".." gets its own fault.
  if (part == "..") return NameFault::ClimbsOut;
  if (part.empty() || part == ".") return NameFault::EmptyPart;
  // Tested before the device test, so "CON." is reported as ending in a dot.
  if (part.back() == '.' || part.back() == ' ') return NameFault::EndsInDotOrSpace;
  if (IsDeviceName(part)) return NameFault::DeviceName;
  return NameFault::None;
}

}  // namespace

std::string FoldName(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) c = FoldLetter(c);
  return folded;
}

bool NamesMatch(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return FoldLetter(x) == FoldLetter(y);
         });
}

NameFault FindNameFault(const std::string& name) {
  if (name.empty()) return NameFault::Empty;
  // Tested before the control-character loop, which would also catch a zero byte, so it gets its
  // own fault.
  if (name.find('\0') != std::string::npos) return NameFault::ZeroByte;
  // Only the first byte is tested; separators later on become parts, so a doubled separator
  // further in is an empty part.
  if (IsSeparator(name[0])) return NameFault::Absolute;
  // A colon anywhere is refused, not only in the second place.
  if (name.find(':') != std::string::npos) return NameFault::DriveOrStream;
  for (char c : name) {
    // The unsigned compare lets bytes 0x80 and up through; whether they are defined is the code
    // page's question.
    if (static_cast<unsigned char>(c) < 0x20) return NameFault::ControlCharacter;
  }
  if (name.find_first_of("<>\"|?*") != std::string::npos) return NameFault::ForbiddenCharacter;
  return FirstPartFault(name, PartFault);
}

NameFault FindNameFault(const std::string& name, CodePage page) {
  if (const NameFault fault = FindNameFault(name); fault != NameFault::None) return fault;
  for (const char c : name) {
    // CodePageCharacter gives 0 for an undefined byte; a zero byte itself was refused above.
    if (CodePageCharacter(page, static_cast<uint8_t>(c)) == 0) return NameFault::UndefinedByte;
  }
  return NameFault::None;
}

const char* NameFaultText(NameFault fault) {
  switch (fault) {
    case NameFault::None:
      return nullptr;
    case NameFault::Empty:
      return "empty name";
    case NameFault::ZeroByte:
      return "name holds a zero byte";
    case NameFault::Absolute:
      return "absolute path";
    case NameFault::DriveOrStream:
      return "name carries a drive letter or stream name (':')";
    case NameFault::ControlCharacter:
      return "name holds a control character";
    case NameFault::ForbiddenCharacter:
      return "name holds a character Windows forbids (< > \" | ? *)";
    case NameFault::ClimbsOut:
      return "name climbs out with \"..\"";
    case NameFault::EmptyPart:
      return "name has an empty or \".\" part";
    case NameFault::EndsInDotOrSpace:
      return "a name part ends in a dot or a space";
    case NameFault::DeviceName:
      return "a name part is a Windows device name";
    case NameFault::UndefinedByte:
      return "name holds a byte its code page does not define";
  }
  // Reached only for a value outside the enumerators.
  return nullptr;
}

const char* UnsafeNameReason(const std::string& name) {
  return NameFaultText(FindNameFault(name));
}

const char* UnsafeNameReason(const std::string& name, CodePage page) {
  return NameFaultText(FindNameFault(name, page));
}

std::u32string WindowsFoldName(const std::string& name, CodePage page) {
  std::u32string folded;
  // One character per byte, so the key has as many characters as the name has bytes.
  for (const char c : name) folded += FoldCase(CodePageCharacter(page, static_cast<uint8_t>(c)));
  return folded;
}

std::vector<std::string> NameParts(const std::string& name) {
  std::vector<std::string> parts;
  FirstPartFault(name, [&](std::string_view part) {
    // Empty and "." parts are dropped, but ".." is kept as a part.
    if (!part.empty() && part != ".") parts.emplace_back(part);
    return NameFault::None;
  });
  return parts;
}

std::string WithBackslashes(std::string_view path) {
  std::string out(path);
  // Only slashes change; backslashes and every other byte stay as they are.
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

}  // namespace kq
