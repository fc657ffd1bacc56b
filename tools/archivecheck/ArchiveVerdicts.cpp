/*
 * Judges a listing without expanding it. Archive-level problems come from comparing where the walk
 * ended with the file size and TotalSize with the reached sizes. Name problems come from feeding
 * each entry name, in archive order, to one name set.
 */
#include "tools/archivecheck/ArchiveVerdicts.h"

#include "archive/ArchiveShape.h"
#include "archive/EntryNameSet.h"

namespace kq {

std::vector<ArchiveProblem> ArchiveLevelProblems(const ArchiveListing& listing) {
  std::vector<ArchiveProblem> problems;
  // A file shorter than a header counts as empty and has no problems.
  if (listing.size < ArchiveHeader::kSize) return problems;  // an empty archive
  for (std::string& problem : WalkEndProblems(
           {listing.walkEnd, listing.size, listing.header.TotalSize, listing.reachedTotal}))
    problems.push_back({nullptr, std::move(problem)});
  return problems;
}

std::vector<ArchiveProblem> NameProblems(const ArchiveListing& listing, CodePage page,
                                         std::span<const char* const> reservedNames) {
  std::vector<ArchiveProblem> problems;
  EntryNameSet names(page, reservedNames);
  for (const ListedEntry& e : listing.entries) {
    // Each name is judged against the names added before it, so a clash is reported on the later
    // entry.
    const NameVerdict verdict = names.Add(e.name);
    if (!verdict.Accepted())
      problems.push_back({&e, "refused: " + DescribeRefusal(verdict, e.name)});
  }
  return problems;
}

}  // namespace kq
