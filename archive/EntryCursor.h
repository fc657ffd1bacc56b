// The archive walk, one entry at a time: entry records one after another
// until one is cut short or carries a negative size, or until the running
// total of expanded sizes reaches the header's TotalSize. Every reader of
// archives walks through it; TKQInstCompress::StartWalk checks the header
// and starts one.
#pragma once

#include <cstdint>

#include "archive/ArchiveFormat.h"
#include "archive/InstCompressEvents.h"
#include "runtime/Stream.h"

namespace kq {

// One entry as the walk reaches it.
struct ArchiveEntry {
  EntryHeader record;
  String name;
  int64_t dataOffset = 0;  // where the entry's data starts in the archive stream
};

class EntryCursor {
 public:
  // Walks the entries behind `header`, from the archive stream's position.
  // `methodId` is the header's method ID, three characters.
  EntryCursor(TStream& archive, const ArchiveHeader& header, String methodId);
  EntryCursor(const EntryCursor&) = delete;
  EntryCursor& operator=(const EntryCursor&) = delete;

  TStream& Archive() const { return archive_; }
  const ArchiveHeader& Header() const { return header_; }
  // The header's method ID; OnExpand receives it.
  const String& MethodId() const { return methodId_; }

  // Moves to the next entry and returns true, or returns false once the walk
  // has ended. The previous entry's data is stepped over unless it was taken.
  bool Next();
  const ArchiveEntry& Entry() const { return entry_; }
  // Says that an expansion read the current entry's data: the walk then goes
  // on wherever the expansion left the archive stream.
  void DataTaken();

  // Once the walk has ended: where the last reached entry's data ends (the
  // header's end when none was reached), and the reached entries' sizes
  // summed as the walk sums them, wrapping at 32 bits.
  int64_t DataEnd() const { return dataEnd_; }
  int32_t ReachedTotal() const { return runningTotal_; }

 private:
  enum class State { kBeforeFirst, kAtEntry, kDataTaken, kEnded };

  // Reads the next record and its name; false when either is cut short or
  // the name length is negative.
  bool ReadEntryHeader();

  TStream& archive_;
  ArchiveHeader header_;
  String methodId_;
  ArchiveEntry entry_;
  int32_t runningTotal_ = 0;
  int64_t dataEnd_ = 0;
  State state_ = State::kBeforeFirst;
};

}  // namespace kq
