/*
 * Turns an ended walk into sentences: first any trailing bytes a reader never reaches, then any
 * TotalSize mismatch; an archive with neither gives an empty list.
 */
#include "archive/ArchiveShape.h"

namespace kq {

std::vector<std::string> WalkEndProblems(const WalkEnd& end) {
  std::vector<std::string> problems;
  // Data ending at or past the stream's size gives no message here.
  if (end.dataEnd < end.archiveSize) {
    problems.push_back(std::to_string(end.archiveSize - end.dataEnd) +
                       " bytes after the last entry are never reached by a reader");
  }
  if (end.reachedTotal != end.headerTotal) {
    problems.push_back("the header's TotalSize is " + std::to_string(end.headerTotal) +
                       ", the entries a reader reaches hold " +
                       std::to_string(end.reachedTotal) + " bytes");
  }
  return problems;
}

}  // namespace kq
