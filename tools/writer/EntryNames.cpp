/*
 * Checks and splits entry names. Both backslash and slash count as separators. Names are compared
 * after ASCII-only case folding.
 */
#include "tools/writer/EntryNames.h"

#include <string_view>

namespace kq {
namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace

// Only a to z change. Bytes 0x80 and above stay as they are, so non-ASCII letters of different
// case stay distinct.
std::string FoldName(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return folded;
}

const char* UnsafeNameReason(const std::string& name) {
  if (name.empty()) return "empty name";
  if (name.find('\0') != std::string::npos) return "name holds a zero byte";
  if (IsSeparator(name[0])) return "absolute path";
  if (name.find(':') != std::string::npos)
    return "name carries a drive letter or stream name (':')";
  // start runs up to size inclusive, so a trailing separator yields a final empty part. For
  // example, "a\b\" gives "a", "b", "" and is refused. "a\\b" is refused for its empty middle
  // part.
  for (size_t start = 0; start <= name.size();) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    const std::string_view part(name.data() + start, end - start);
    if (part == "..") return "name climbs out with \"..\"";
    if (part.empty() || part == ".") return "name has an empty or \".\" part";
    start = end + 1;
  }
  return nullptr;
}

// Splits like UnsafeNameReason but drops empty and "." parts. For example, "a\.\b\" gives {"a",
// "b"}.
std::vector<std::string> NameParts(const std::string& name) {
  std::vector<std::string> parts;
  for (size_t start = 0; start <= name.size();) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    std::string part = name.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

}  // namespace kq
