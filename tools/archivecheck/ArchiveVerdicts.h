// What is wrong with an archive without expanding it: bytes a reader never
// reaches, a TotalSize that does not match the entries, and names that could
// not become files. t reports these as x does.
#pragma once

#include <span>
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
// Entries whose names the archive's name rule refuses, judged in archive
// order as the writer and the installer engine judge them: unsafe names,
// bytes the code page leaves undefined, a name Windows takes for an earlier
// one, a name that is a file and a folder, and `reservedNames`.
std::vector<ArchiveProblem> NameProblems(const ArchiveListing& listing, CodePage page,
                                         std::span<const char* const> reservedNames = {});

}  // namespace kq
