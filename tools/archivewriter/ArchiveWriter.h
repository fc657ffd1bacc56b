// Writes archives: the header, then one record, name and data per entry.
// Entries are read as streams and encoded in pieces on worker threads; the
// pieces are written in order, so the archive is the same for any number of
// threads. Memory stays bounded by the pieces in flight. The header's
// TotalSize and each record are filled in once their data is written.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "archive/ArchiveFormat.h"
#include "archive/CodePages.h"
#include "archive/EntryNameSet.h"
#include "codecs/common/EncoderSettings.h"
#include "runtime/Stream.h"
#include "tools/archivewriter/ArchiveWriteError.h"
#include "tools/archivewriter/MethodEncoders.h"
#include "tools/hostfiles/SystemFile.h"

namespace kq {

inline constexpr uint16_t kAttributeReadOnly = 0x01;
inline constexpr uint16_t kAttributeArchive = 0x20;
// 1980-01-01 00:00:00, the earliest MS-DOS time stamp.
inline constexpr uint32_t kEarliestDosDateTime = (0u << 9 | 1u << 5 | 1u) << 16;

// An entry as planned, before its content is read.
struct EntryPlan {
  std::string name;
  int64_t size = 0;
};

// Refuses what the format cannot hold (archive/ArchiveFormat.h), before
// anything is written: a name longer than 32,767 bytes, an entry of 2 GiB or
// more, entries of 2 GiB or more in all. Raises EArchiveWriteError naming the limit and the entry.
void CheckArchiveLimits(std::span<const EntryPlan> entries);

struct WriterOptions {
  // Method number for every entry: stored, RLE, LZH1, LZH5, or custom for
  // LZMA2 chained across the entries (tools/lzma2writer).
  uint8_t method = kMethodLh5;
  // Nonzero locks every entry with this key.
  int32_t key = 0;
  // With a key: also scramble the data of compressed entries.
  bool scramble = false;
  // The code page the names are written in; Windows compares them after
  // folding its letters.
  CodePage codePage = CodePage::Windows1252;
  // Refuse every set of names that the archive's name rule refuses (names
  // that are not plain relative paths, names that Windows takes for one, a
  // name that is a file and a folder). Tests switch this off to build
  // archives that a careful writer never makes.
  bool strictNames = true;
  // Names no entry may have: block 2 of a setup file leaves room for the
  // uninstaller's own files.
  std::span<const char* const> reservedNames = {};
  // 1 (fastest) to 9 (smallest).
  int level = kDefaultLevel;
  // Threads that encode pieces; 0: one per processor core. The output does
  // not depend on it.
  unsigned threads = 0;
  // The archive may not grow past this many bytes (the format's limit, or
  // less where the archive is a block of a setup file).
  int64_t sizeLimit = kLargestArchive;
  // The custom method's dictionary size; Lzma2DictionaryFor the entries'
  // total keeps a reader's memory to what the archive needs.
  uint32_t lzma2Dictionary = 32u << 20;
};

class ContentSource;
class Lzma2ChainEncoder;
struct PreparedPiece;
template <class Result>
class WorkerPool;

class ArchiveWriter {
 public:
  // Writes a provisional header at the stream's current position.
  ArchiveWriter(TStream& out, const WriterOptions& options);
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // Adds one entry from memory. A name is a relative path with backslashes.
  void Add(const std::string& name, std::span<const uint8_t> content,
           uint32_t dosDateTime = kEarliestDosDateTime, uint16_t attributes = kAttributeArchive);
  // Adds a file of `size` bytes, read when its turn comes; a file that then
  // has another size is refused.
  void AddFile(const std::string& name, const std::filesystem::path& path, int64_t size,
               uint32_t dosDateTime = kEarliestDosDateTime,
               uint16_t attributes = kAttributeArchive);
  // The same for a file as StatPath found it: when its turn comes it must
  // still be that file, unchanged, or it is refused.
  void AddFile(const std::string& name, const std::filesystem::path& path, const FileInfo& found,
               uint32_t dosDateTime = kEarliestDosDateTime,
               uint16_t attributes = kAttributeArchive);
  // Writes the entries held back and the final header; leaves the stream at
  // the archive's end. Returns the archive's size in bytes.
  int64_t Finish();

 private:
  struct Planned;
  struct Entry;
  struct Queued;
  void Plan(Planned entry);
  void Start(Planned planned);
  void Submit(const std::shared_ptr<Entry>& entry, std::span<const uint8_t> history,
              std::vector<uint8_t> piece, std::span<const uint8_t> lookahead);
  void Drain(size_t piecesLeft);
  void Begin(Entry& entry);
  void Put(Entry& entry, PreparedPiece& piece);
  void End(Entry& entry);
  void WriteData(Entry& entry, std::span<uint8_t> bytes);
  bool MayStoreInstead(const Entry& entry) const;
  void StoreInstead(Entry& entry);
  void CheckSize(const Entry& entry);
  void CheckName(const std::string& name);

  TStream& out_;
  WriterOptions options_;
  int64_t start_;
  int64_t totalSize_ = 0;
  // A reader stops once the sizes it has walked reach TotalSize, so an empty
  // entry after the last non-empty one would never be reached. The writer
  // holds back the latest non-empty entry and the empty ones after it, and
  // starts the empty ones first.
  std::unique_ptr<Planned> heldNonEmpty_;
  std::vector<Planned> heldEmpty_;
  EntryNameSet names_;
  // Work in submission order; the pool is declared last so that its threads
  // stop before the queue goes.
  std::deque<std::unique_ptr<Queued>> queue_;
  size_t piecesQueued_ = 0;
  size_t maxPiecesInFlight_ = 1;
  std::vector<uint8_t> buffer_;
  // The custom method's stream, shared by all entries in archive order.
  std::unique_ptr<Lzma2ChainEncoder> chain_;
  std::unique_ptr<WorkerPool<PreparedPiece>> pool_;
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
