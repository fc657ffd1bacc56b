// What is wrong with an archive without expanding it: bytes a reader never
// reaches, a TotalSize that does not match the entries, and names that could
// not become files. t reports these as x does.
#pragma once

#include <string>
#include <vector>

#include "archive/CodePages.h"
#include "tools/archivecheck/ArchiveReading.h"

namespace kq {

struct ArchiveProblem {
  const ListedEntry* entry = nullptr;  // nullptr: the archive as a whole
  std::string message;
};

// Problems of the archive as a whole.
std::vector<ArchiveProblem> ArchiveLevelProblems(const ArchiveListing& listing);
// Entries whose names cannot become files on Windows or elsewhere: unsafe
// names, bytes the code page leaves undefined, and names that differ from an
// earlier entry's only in letter case beyond ASCII (a reader takes them for
// two files, Windows for one).
std::vector<ArchiveProblem> NameProblems(const ArchiveListing& listing, CodePage page);

}  // namespace kq
