#include "tools/archivecheck/ArchiveVerdicts.h"

#include <map>

#include "archive/EntryNames.h"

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

std::vector<ArchiveProblem> NameProblems(const ArchiveListing& listing, CodePage page) {
  std::vector<ArchiveProblem> problems;
  // Names a reader takes for one (equal after ASCII folding) make one file;
  // names that only Windows takes for one would overwrite each other.
  std::map<std::u32string, std::string> readerNameByWindowsName;
  for (const ListedEntry& e : listing.entries) {
    if (const char* why = UnsafeNameReason(e.name, page)) {
      problems.push_back({&e, std::string("refused: ") + why});
      continue;
    }
    const auto [it, added] =
        readerNameByWindowsName.emplace(WindowsFoldName(e.name, page), FoldName(e.name));
    if (!added && it->second != FoldName(e.name)) {
      problems.push_back({&e,
                          "refused: another entry's name differs only in letter case; "
                          "Windows would make one file of both"});
    }
  }
  return problems;
}

}  // namespace kq
