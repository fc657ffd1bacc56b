// Reading archives through the component: the walk that finds every entry
// the reader reaches, and the expansion of one entry with its verdict.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/InstCompress.h"

namespace kq {

using ListedEntry = ArchiveEntry;

struct ArchiveListing {
  std::string methodId;
  ArchiveHeader header;
  std::vector<ListedEntry> entries;
  // Where the walk stopped: after the data of the last entry reached.
  int64_t walkEnd = 0;
  // The reached entries' sizes as the walk sums them.
  int32_t reachedTotal = 0;
  int64_t size = 0;
};

// Walks the archive as TKQInstCompress::ExpandFile does: the header check,
// then records until one is cut short or TotalSize has been reached.
ArchiveListing ListArchive(TKQInstCompress& component, TStream& archive);

// Expands one listed entry into `out` through the component, carefully (see
// archive/EntryExpansion.h). Raises on every failure.
void ExpandListedEntry(TKQInstCompress& component, TStream& archive, const ArchiveListing& listing,
                       const ListedEntry& entry, TStream& out);

}  // namespace kq
