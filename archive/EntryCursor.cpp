#include "archive/EntryCursor.h"

#include <utility>

namespace kq {

EntryCursor::EntryCursor(TStream& archive, const ArchiveHeader& header, String methodId)
    : archive_(archive), header_(header), methodId_(std::move(methodId)),
      dataEnd_(archive.Position()) {}

bool EntryCursor::Next() {
  switch (state_) {
    case State::kEnded:
      return false;
    case State::kAtEntry:
      // From the data's start: a reader may have looked at the data meanwhile.
      archive_.SetPosition(entry_.dataOffset + entry_.record.CompressedSize);
      [[fallthrough]];
    case State::kDataTaken:
      runningTotal_ = static_cast<int32_t>(static_cast<uint32_t>(runningTotal_) +
                                           static_cast<uint32_t>(entry_.record.ExpandedSize));
      break;
    case State::kBeforeFirst:
      break;
  }
  state_ = State::kEnded;
  if (!ReadEntryHeader()) return false;
  // A negative data size cannot be stepped over; it ends the walk like the
  // archive's end.
  if (entry_.record.CompressedSize < 0) return false;
  if (runningTotal_ >= header_.TotalSize) return false;
  entry_.dataOffset = archive_.Position();
  dataEnd_ = entry_.dataOffset + entry_.record.CompressedSize;
  state_ = State::kAtEntry;
  return true;
}

void EntryCursor::DataTaken() {
  if (state_ == State::kAtEntry) state_ = State::kDataTaken;
}

bool EntryCursor::ReadEntryHeader() {
  EntryHeader::Bytes bytes;
  if (archive_.Read(bytes.data(), EntryHeader::kSize) != EntryHeader::kSize) return false;
  entry_.record = EntryHeader::Parse(bytes);
  // A negative name length cannot be read; it ends the walk like a cut-off record.
  if (entry_.record.NameLength < 0) return false;
  entry_.name.assign(static_cast<size_t>(entry_.record.NameLength), '\0');
  return archive_.Read(entry_.name.data(), entry_.record.NameLength) == entry_.record.NameLength;
}

}  // namespace kq
