#include "tools/archivecheck/ArchiveReading.h"

#include "tools/archivecheck/CountingStream.h"

namespace kq {

ArchiveListing ListArchive(TKQInstCompress& component, TStream& archive) {
  ArchiveListing listing;
  listing.size = archive.Size();
  archive.SetPosition(0);
  EntryCursor cursor = component.StartWalk(archive);
  listing.header = cursor.Header();
  listing.methodId = cursor.MethodId();
  if (listing.size < ArchiveHeader::kSize) listing.methodId.clear();  // no header: an empty archive
  listing.walkEnd = archive.Position();
  while (cursor.Next()) {
    listing.entries.push_back(cursor.Entry());
    listing.walkEnd = cursor.Entry().dataOffset + cursor.Entry().record.CompressedSize;
  }
  return listing;
}

void ExpandListedEntry(TKQInstCompress& component, TStream& archive, const ArchiveListing& listing,
                       const ListedEntry& entry, TStream& out) {
  const EntryHeader& r = entry.record;
  if (r.Method == kMethodCustom) {
    throw Exception("method CUS is carried out by the host program's own handler");
  }
  if (r.Method >= kMethodIds.size()) {
    throw Exception("unknown method number " + std::to_string(r.Method));
  }
  if (entry.dataOffset + r.CompressedSize > listing.size) {
    throw Exception("the entry's data is cut off by the end of the archive");
  }
  CountingStream counted(&out);
  component.StopAtInputOverrun = true;  // damaged data must not expand from nothing
  component.ExpandReached(archive, listing.methodId, entry, counted);
  const int64_t used = archive.Position() - entry.dataOffset;
  if (used != r.CompressedSize) {
    throw Exception("the decoder used " + std::to_string(used) + " of the entry's " +
                    std::to_string(r.CompressedSize) + " data bytes");
  }
  // The reader never checks stored data; a test can. A locked entry's checksum
  // holds the key, which is only known when one was given.
  if (r.Method == kMethodStored && static_cast<int32_t>(counted.Sum()) != r.Checksum) {
    if (r.LockFlag <= 0) throw EBadChecksum();
    if (component.Key != 0 && EntryChecksum(counted.Sum(), true, component.Key) != r.Checksum) {
      throw EInvalidKey();
    }
  }
  if (counted.Written() != r.ExpandedSize) {
    throw Exception("expanded to " + std::to_string(counted.Written()) +
                    " bytes, the record says " + std::to_string(r.ExpandedSize));
  }
}

}  // namespace kq
