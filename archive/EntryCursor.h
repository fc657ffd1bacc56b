// The archive walk, one entry at a time: the header, then entry records until
// one is cut short or carries a negative size, or until the running total of
// expanded sizes reaches the header's TotalSize. Every reader of archives
// walks through it.
#pragma once

#include <cstdint>

#include "archive/ArchiveFormat.h"
#include "archive/InstCompressEvents.h"
#include "runtime/Stream.h"

namespace kq {

class TKQInstCompress;

// One entry as the walk reaches it.
struct ArchiveEntry {
  EntryHeader record;
  String name;
  int64_t dataOffset = 0;  // where the entry's data starts in the archive stream
};

class EntryCursor {
 public:
  // Reads and checks the archive header at the stream's position through the
  // component: its OnRecognize may accept other method IDs, its Key fills a
  // short stream's default header. Raises the header errors.
  EntryCursor(TKQInstCompress& reader, TStream& archive);
  EntryCursor(const EntryCursor&) = delete;
  EntryCursor& operator=(const EntryCursor&) = delete;

  const ArchiveHeader& Header() const { return header_; }
  // The header's method ID, three characters; OnExpand receives it.
  const String& MethodId() const { return methodId_; }

  // Moves to the next entry and returns true, or returns false once the walk
  // has ended. The previous entry's data is stepped over unless it was
  // expanded: then the walk goes on wherever the expansion left the stream.
  bool Next();
  const ArchiveEntry& Entry() const { return entry_; }

  // Expands the current entry into `output` at the output's position, under
  // the checksum and key rules. Once per entry.
  void Expand(TStream& output);

  // Expands an entry that an earlier walk over `archive` reached, from its
  // data offset, for readers that take entries out of archive order.
  static void ExpandReached(TKQInstCompress& reader, TStream& archive, const String& methodId,
                            const ArchiveEntry& entry, TStream& output);

 private:
  enum class State { kBeforeFirst, kAtEntry, kExpanded, kEnded };

  // Reads the next record and its name; false when either is cut short or
  // the name length is negative.
  bool ReadEntryHeader();

  TKQInstCompress& reader_;
  TStream& archive_;
  ArchiveHeader header_;
  String methodId_;
  ArchiveEntry entry_;
  int32_t runningTotal_ = 0;
  State state_ = State::kBeforeFirst;
};

}  // namespace kq
