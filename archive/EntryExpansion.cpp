#include "archive/EntryExpansion.h"

#include <algorithm>
#include <string>

#include "archive/MethodTable.h"
#include "archive/SummingStream.h"

namespace kq {
namespace {

// Thrown from a stored copy's write callback to stop the copy; never leaves
// this file.
struct CopyCancelled {};

// Puts the reader's handlers back as they were, however the expansion ends.
class ReaderSettings {
 public:
  explicit ReaderSettings(TKQInstCompress& reader)
      : reader_(reader), progress_(reader.OnShowProgress), stopAtOverrun_(reader.StopAtInputOverrun) {}
  ~ReaderSettings() {
    reader_.OnShowProgress = progress_;
    reader_.StopAtInputOverrun = stopAtOverrun_;
  }
  ReaderSettings(const ReaderSettings&) = delete;
  ReaderSettings& operator=(const ReaderSettings&) = delete;

 private:
  TKQInstCompress& reader_;
  TShowProgressEvent progress_;
  bool stopAtOverrun_;
};

}  // namespace

bool ExpandEntryCarefully(TKQInstCompress& reader, TStream& archive, const String& methodId,
                          const ArchiveEntry& entry, TStream& out, ExpansionProgress progress) {
  const EntryHeader& record = entry.record;
  if (record.Method == kMethodCustom && !reader.OnExpand.Assigned())
    throw Exception("method CUS is carried out by the host program's own handler");
  if (record.Method >= kMethodCount)
    throw Exception("unknown method number " + std::to_string(record.Method));
  if (entry.dataOffset + record.CompressedSize > archive.Size())
    throw Exception("the entry's data is cut off by the end of the archive");
  // A locked entry needs the key whatever its method; the reader checks
  // coded entries itself, before writing anything.
  if (record.Method == kMethodStored && record.LockFlag > 0 && reader.Key == 0) throw EInvalidKey();

  const ReaderSettings restore(reader);
  reader.StopAtInputOverrun = true;
  bool cancelled = false;
  const int64_t expandedSize = std::max(record.ExpandedSize, 0);
  if (progress) {
    // Coded entries report the share of input read; an answer of -1 stops
    // the decoder's input.
    reader.OnShowProgress = [&](int32_t& percentage) {
      if (!progress(expandedSize * std::clamp(percentage, 0, 100) / 100)) {
        cancelled = true;
        percentage = -1;
      }
    };
  }
  // Stored entries are copied directly; their progress comes from the bytes written.
  const auto onStoredWrite = [&](int64_t written) {
    if (record.Method == kMethodStored && progress && !progress(written)) {
      cancelled = true;
      throw CopyCancelled();
    }
  };
  SummingStream summed(&out, onStoredWrite);
  try {
    reader.ExpandReached(archive, methodId, entry, summed);
  } catch (const CopyCancelled&) {
    return false;
  } catch (const Exception&) {
    // A decoder whose input was stopped fails; the cancel is the reason.
    if (cancelled) return false;
    throw;
  }
  if (cancelled) return false;

  const int64_t used = archive.Position() - entry.dataOffset;
  if (used != record.CompressedSize) {
    throw Exception("the decoder used " + std::to_string(used) + " of the entry's " +
                    std::to_string(record.CompressedSize) + " data bytes");
  }
  // The reader never checks stored data; its checksum is written all the same.
  if (record.Method == kMethodStored) {
    const bool locked = record.LockFlag > 0;
    if (static_cast<int32_t>(summed.Sum()) != record.Checksum &&
        EntryChecksum(summed.Sum(), locked, reader.Key) != record.Checksum) {
      if (locked) throw EInvalidKey();
      throw EBadChecksum();
    }
  }
  if (summed.Written() != record.ExpandedSize) {
    throw Exception("expanded to " + std::to_string(summed.Written()) +
                    " bytes, the record says " + std::to_string(record.ExpandedSize));
  }
  return true;
}

}  // namespace kq
