/*
 * Splits a path at its last separator, found by scanning back from the end.
 */
#include "runtime/PathParts.h"

namespace kq {
namespace {

bool IsPathSeparator(char c) {
  return c == '\\' || c == '/' || c == ':';
}

}  // namespace

std::string FolderPart(const std::string& path) {
  size_t end = path.size();
  while (end > 0 && !IsPathSeparator(path[end - 1])) --end;
  return path.substr(0, end);
}

std::string FileNamePart(const std::string& path) {
  return path.substr(FolderPart(path).size());
}

}  // namespace kq
