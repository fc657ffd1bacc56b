#include "tools/archivecheck/ArchiveVerdicts.h"

#include "archive/EntryNameSet.h"

namespace kq {

std::vector<ArchiveProblem> ArchiveLevelProblems(const ArchiveListing& listing) {
  std::vector<ArchiveProblem> problems;
  if (listing.size < ArchiveHeader::kSize) return problems;  // an empty archive
  if (listing.walkEnd < listing.size) {
    problems.push_back({nullptr, std::to_string(listing.size - listing.walkEnd) +
                                     " bytes after the last entry are never reached by a reader"});
  }
  uint32_t total = 0;  // wraps, as a reader's running total does
  for (const ListedEntry& e : listing.entries)
    total += static_cast<uint32_t>(e.record.ExpandedSize);
  if (total != static_cast<uint32_t>(listing.header.TotalSize)) {
    problems.push_back({nullptr, "the header's TotalSize is " +
                                     std::to_string(listing.header.TotalSize) +
                                     ", the entries a reader reaches hold " +
                                     std::to_string(static_cast<int32_t>(total)) + " bytes"});
  }
  return problems;
}

std::vector<ArchiveProblem> NameProblems(const ArchiveListing& listing, CodePage page,
                                         std::span<const char* const> reservedNames) {
  std::vector<ArchiveProblem> problems;
  EntryNameSet names(page, reservedNames);
  for (const ListedEntry& e : listing.entries) {
    const NameVerdict verdict = names.Add(e.name);
    if (!verdict.Accepted())
      problems.push_back({&e, "refused: " + DescribeRefusal(verdict, e.name)});
  }
  return problems;
}

}  // namespace kq
