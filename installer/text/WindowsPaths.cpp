#include "installer/text/WindowsPaths.h"

#include <algorithm>
#include <utility>

#include "archive/EntryNames.h"
#include "installer/text/Text.h"

namespace kq {
namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace

const char* BadNamePartReason(std::string_view part) {
  if (part.find_first_of("\\/") != std::string_view::npos) return "name holds a \\ or /";
  return UnsafeNameReason(std::string(part));
}

const char* BadRelativePathReason(std::string_view path) {
  return UnsafeNameReason(std::string(path));
}

bool IsAbsolutePath(std::string_view path) {
  const bool drive = path.size() >= 3 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') &&
                     path[1] == ':' && IsSeparator(path[2]);
  const bool share =
      path.size() >= 5 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2]);
  return drive || share;
}

const char* FolderFaultText(FolderFault fault) {
  switch (fault.kind) {
    case FolderFault::Kind::None:
      return nullptr;
    case FolderFault::Kind::NotFullPath:
      return "not a full path starting with a drive such as C:\\";
    case FolderFault::Kind::NoFolderOnShare:
      return "no folder on the share";
    case FolderFault::Kind::TooLong:
      return "it is too long for Windows to start the uninstaller in it (at most 240 characters)";
    case FolderFault::Kind::Name:
      return NameFaultText(fault.name);
  }
  return nullptr;
}

FolderFault FindFolderFault(std::string_view path) {
  using enum FolderFault::Kind;
  if (!IsAbsolutePath(path)) return {NotFullPath};
  const bool share = IsSeparator(path[0]);
  std::string_view below = path.substr(share ? 2 : 3);
  while (!below.empty() && IsSeparator(below.back())) below.remove_suffix(1);
  if (const NameFault name = FindNameFault(std::string(below)); name != NameFault::None)
    return {Name, name};
  const size_t parts =
      1 + static_cast<size_t>(std::count_if(below.begin(), below.end(), IsSeparator));
  return parts < (share ? 3u : 1u) ? FolderFault{NoFolderOnShare} : FolderFault{};
}

const char* BadFolderPathReason(std::string_view path) {
  return FolderFaultText(FindFolderFault(path));
}

FolderFault FindInstallFolderFault(std::string_view path) {
  if (const FolderFault fault = FindFolderFault(path)) return fault;
  // The length as Windows counts it: UTF-16 units.
  size_t units = 0;
  for (size_t at = 0; at < path.size();) {
    const std::optional<char32_t> c = NextUtf8(path, at);
    units += c && *c >= 0x10000 ? 2 : 1;
  }
  static_assert(kLongestInstallFolder == 240, "FolderFaultText gives the number");
  return units > kLongestInstallFolder ? FolderFault{FolderFault::Kind::TooLong} : FolderFault{};
}

bool IsPathRoot(std::string_view path) {
  while (path.size() > 2 && IsSeparator(path.back())) path.remove_suffix(1);
  if (path.size() == 2 && path[1] == ':') return true;
  if (path.size() < 3 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return false;
  const size_t server = path.find_first_of("\\/", 2);
  return server != std::string_view::npos && server + 1 < path.size() &&
         path.find_first_of("\\/", server + 1) == std::string_view::npos;
}

std::string JoinPath(std::string_view folder, std::string_view relative) {
  std::string out(folder);
  while (!out.empty() && IsSeparator(out.back())) out.pop_back();
  size_t skip = 0;
  while (skip < relative.size() && IsSeparator(relative[skip])) ++skip;
  out += '\\';
  out += WithBackslashes(relative.substr(skip));
  return out;
}

std::string ParentFolder(std::string_view path) {
  const size_t at = path.find_last_of("\\/");
  return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at));
}

std::string LastPart(std::string_view path) {
  const size_t at = path.find_last_of("\\/");
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

bool IsInside(std::string_view path, std::string_view folder) {
  while (!folder.empty() && IsSeparator(folder.back())) folder.remove_suffix(1);
  return path.size() > folder.size() + 1 && IsSeparator(path[folder.size()]) &&
         SameFileName(path.substr(0, folder.size()), folder);
}

bool SplitCommandLine(std::string_view text, std::vector<std::string>& words) {
  std::string word;
  bool inWord = false;
  bool quoted = false;
  size_t backslashes = 0;
  for (const char c : text) {
    if (c == '\\') {
      ++backslashes;
      inWord = true;
      continue;
    }
    if (c == '"') {
      word.append(backslashes / 2, '\\');
      if (backslashes % 2 != 0) {
        word += '"';
      } else {
        quoted = !quoted;
      }
      backslashes = 0;
      inWord = true;
      continue;
    }
    word.append(std::exchange(backslashes, 0), '\\');
    if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  word.append(backslashes, '\\');
  if (inWord) words.push_back(std::move(word));
  return !quoted;
}

std::string QuoteArgument(std::string_view word) {
  if (!word.empty() && word.find_first_of(" \t\"|") == std::string_view::npos)
    return std::string(word);
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (const char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  // Those before the closing quote are doubled too.
  quoted.append(2 * backslashes, '\\');
  return quoted + '"';
}

namespace {

bool NamesFolder(std::string_view entry, std::string_view folder) {
  const auto bare = [](std::string_view path) {
    while (path.size() > 1 && path.back() == '\\') path.remove_suffix(1);
    return path;
  };
  return SameFileName(bare(entry), bare(folder));
}

// The start and the end of the last entry of `value` that names `folder`;
// npos when none does.
std::pair<size_t, size_t> FindPathEntry(std::string_view value, std::string_view folder) {
  std::pair<size_t, size_t> found{std::string_view::npos, 0};
  for (size_t start = 0; !value.empty() && start <= value.size();) {
    const size_t end = std::min(value.find(';', start), value.size());
    if (NamesFolder(value.substr(start, end - start), folder)) found = {start, end};
    start = end + 1;
  }
  return found;
}

}  // namespace

std::string AddPathEntry(std::string_view value, std::string_view folder) {
  if (FindPathEntry(value, folder).first != std::string_view::npos) return std::string(value);
  if (value.empty()) return std::string(folder);
  if (value.back() == ';') return Join({value, folder, ";"});
  return Join({value, ";", folder});
}

std::string RemovePathEntry(std::string_view value, std::string_view folder) {
  const auto [start, end] = FindPathEntry(value, folder);
  std::string text(value);
  if (start == std::string_view::npos) return text;
  // The entry goes with the separator after it, or the one before it when
  // it is the last.
  if (end < text.size()) return text.erase(start, end + 1 - start);
  return text.erase(start > 0 ? start - 1 : 0);
}

}  // namespace kq
