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
// returns a reason.
template <class Visit>
const char* FirstPartReason(const std::string& name, Visit visit) {
  for (size_t start = 0; start <= name.size();) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    if (const char* why = visit(std::string_view(name.data() + start, end - start))) return why;
    start = end + 1;
  }
  return nullptr;
}

// CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 open a device on Windows,
// in any letter case and whatever extension follows.
bool IsDeviceName(std::string_view part) {
  const std::string_view stem = part.substr(0, part.find('.'));
  std::string upper(stem);
  for (char& c : upper) c = FoldLetter(c);
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}

const char* UnsafePartReason(std::string_view part) {
  if (part == "..") return "name climbs out with \"..\"";
  if (part.empty() || part == ".") return "name has an empty or \".\" part";
  if (part.back() == '.' || part.back() == ' ') return "a name part ends in a dot or a space";
  if (IsDeviceName(part)) return "a name part is a Windows device name";
  return nullptr;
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

const char* UnsafeNameReason(const std::string& name) {
  if (name.empty()) return "empty name";
  if (name.find('\0') != std::string::npos) return "name holds a zero byte";
  if (IsSeparator(name[0])) return "absolute path";
  if (name.find(':') != std::string::npos)
    return "name carries a drive letter or stream name (':')";
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20) return "name holds a control character";
  }
  if (name.find_first_of("<>\"|?*") != std::string::npos)
    return "name holds a character Windows forbids (< > \" | ? *)";
  return FirstPartReason(name, UnsafePartReason);
}

const char* UnsafeNameReason(const std::string& name, CodePage page) {
  if (const char* why = UnsafeNameReason(name)) return why;
  for (const char c : name) {
    if (CodePageCharacter(page, static_cast<uint8_t>(c)) == 0) {
      return "name holds a byte its code page does not define";
    }
  }
  return nullptr;
}

std::u32string WindowsFoldName(const std::string& name, CodePage page) {
  std::u32string folded;
  for (const char c : name) folded += FoldCase(CodePageCharacter(page, static_cast<uint8_t>(c)));
  return folded;
}

std::vector<std::string> NameParts(const std::string& name) {
  std::vector<std::string> parts;
  FirstPartReason(name, [&](std::string_view part) -> const char* {
    if (!part.empty() && part != ".") parts.emplace_back(part);
    return nullptr;
  });
  return parts;
}

std::string WithBackslashes(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

}  // namespace kq
