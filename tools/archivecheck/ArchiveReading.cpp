/*
 * Lists an archive by walking its records with the component's cursor from the start and keeps the
 * header, the method ID, the reached entries, where the walk ended and the sum of their sizes.
 * Expanding one listed entry is handed to the careful expansion with the listed method ID.
 */
#include "tools/archivecheck/ArchiveReading.h"

#include "archive/EntryExpansion.h"

namespace kq {

ArchiveListing ListArchive(TKQInstCompress& component, TStream& archive) {
  ArchiveListing listing;
  listing.size = archive.Size();
  // Rewinds so the walk starts at the header whatever the stream's earlier position.
  archive.SetPosition(0);
  EntryCursor cursor = component.StartWalk(archive);
  listing.header = cursor.Header();
  listing.methodId = cursor.MethodId();
  if (listing.size < ArchiveHeader::kSize) listing.methodId.clear();  // no header: an empty archive
  while (cursor.Next()) listing.entries.push_back(cursor.Entry());
  listing.walkEnd = cursor.DataEnd();
  listing.reachedTotal = cursor.ReachedTotal();
  return listing;
}

void ExpandListedEntry(TKQInstCompress& component, TStream& archive, const ArchiveListing& listing,
                       const ListedEntry& entry, TStream& out) {
  ExpandEntryCarefully(component, archive, listing.methodId, entry, out);
}

}  // namespace kq
