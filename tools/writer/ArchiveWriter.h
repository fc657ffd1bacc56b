// Writes archives: the header, then one record, name and data per entry.
// Entries are encoded as they are added; the header's TotalSize is filled in
// when the archive is finished.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "archive/ArchiveFormat.h"
#include "archive/CodePages.h"
#include "runtime/Exception.h"
#include "runtime/Stream.h"

namespace kq {

// An archive that cannot be written as asked.
class EArchiveWriteError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EArchiveWriteError"; }
};

// The most bytes an entry, and all entries of an archive together, can hold.
inline constexpr int64_t kLargestEntrySize = 0x7FFFFFFF;
inline constexpr uint16_t kAttributeReadOnly = 0x01;
inline constexpr uint16_t kAttributeArchive = 0x20;
// 1980-01-01 00:00:00, the earliest MS-DOS time stamp.
inline constexpr uint32_t kEarliestDosDateTime = (0u << 9 | 1u << 5 | 1u) << 16;

struct WriterOptions {
  // Method number for every entry: stored, RLE, LZH1 or LZH5.
  uint8_t method = kMethodLh5;
  // Nonzero locks every entry with this key.
  int32_t key = 0;
  // With a key: also scramble the data of compressed entries.
  bool scramble = false;
  // The code page the names are written in; Windows compares them after
  // folding its letters.
  CodePage codePage = CodePage::Windows1252;
  // Refuse names that a reader could not tell apart (equal after ASCII case
  // folding) and names that are not plain relative paths. Tests switch this
  // off to build archives that a careful writer never makes.
  bool strictNames = true;
};

// True when this program carries the encoder for `method`.
bool MethodAvailable(uint8_t method);
// The method number of a method ID ("NON", "RLE", "LZH", "LH5"); raises
// EArchiveWriteError for other IDs and for methods this program cannot write.
uint8_t WritableMethod(const std::string& methodId);
// Encodes content with a built-in method (1, 2 or 4).
std::vector<uint8_t> EncodeContent(uint8_t method, std::span<const uint8_t> content);

class ArchiveWriter {
 public:
  // Writes a provisional header at the stream's current position.
  ArchiveWriter(TStream& out, const WriterOptions& options);
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // Encodes and adds one entry. A name is a relative path with backslashes.
  void Add(const std::string& name, std::span<const uint8_t> content,
           uint32_t dosDateTime = kEarliestDosDateTime, uint16_t attributes = kAttributeArchive);
  // Writes the entries held back and the final header; leaves the stream at
  // the archive's end. Returns the archive's size in bytes.
  int64_t Finish();

 private:
  struct Encoded {
    EntryHeader record;
    std::string name;
    std::vector<uint8_t> data;
  };
  Encoded Encode(const std::string& name, std::span<const uint8_t> content, uint32_t dosDateTime,
                 uint16_t attributes) const;
  void Put(const Encoded& entry);
  void CheckName(const std::string& name);

  TStream& out_;
  WriterOptions options_;
  int64_t start_;
  int64_t totalSize_ = 0;
  // A reader stops once the sizes it has walked reach TotalSize, so an empty
  // entry after the last non-empty one would never be reached. The writer
  // holds back the latest non-empty entry and the empty ones after it, and
  // writes the empty ones first.
  std::optional<Encoded> heldNonEmpty_;
  std::vector<Encoded> heldEmpty_;
  std::set<std::u32string> foldedNames_;  // as Windows compares names
  bool finished_ = false;
};

struct MemoryEntry {
  std::string name;
  std::vector<uint8_t> content;
  uint32_t dosDateTime = kEarliestDosDateTime;
  uint16_t attributes = kAttributeArchive;
};

// Writes a whole archive of in-memory entries.
std::vector<uint8_t> WriteArchive(const std::vector<MemoryEntry>& entries,
                                  const WriterOptions& options);

}  // namespace kq
