/*
 * Writes an archive in one pass plus seeks back. Each planned entry is checked, then its content
 * is read in pieces that a worker pool encodes. Begin, piece and end steps sit in one queue that
 * Drain takes strictly from the front, so the bytes never depend on thread timing. Begin writes a
 * placeholder record and the name, Put and End append data, and End seeks back to fill the record.
 * Finish does the same for the archive header. An entry whose coded data would reach its own size
 * is rewritten as stored by reading its source a second time.
 */
#include "tools/archivewriter/ArchiveWriter.h"

#include <algorithm>
#include <limits>

#include "archive/EntryNames.h"
#include "runtime/MemoryStream.h"
#include "tools/archivewriter/ContentSource.h"
#include "tools/archivewriter/EntryEncoding.h"
#include "tools/archivewriter/WorkerPool.h"
#include "tools/lzma2writer/Lzma2ChainEncoder.h"

namespace kq {
namespace {

// Keeps error messages readable: names over 60 bytes become their first 60 bytes plus "...".
std::string Shortened(const std::string& name) {
  return name.size() <= 60 ? name : name.substr(0, 60) + "...";
}

// Reads until `count` bytes or the end.
size_t ReadFull(ContentReader& reader, uint8_t* buffer, size_t count) {
  // Loops because a reader may return fewer bytes than asked before its end; a short total
  // therefore means the content ended.
  size_t total = 0;
  while (total < count) {
    const size_t n = reader.Read(buffer + total, count - total);
    if (n == 0) break;
    total += n;
  }
  return total;
}

// The end of a message about entries too large in all.
std::string TotalSizeLimit() {
  return " bytes; an archive's entries hold at most " + std::to_string(kLargestArchive) +
         " bytes in all (2 GiB - 1, the signed 32-bit TotalSize)";
}

// Raised whenever the bytes read disagree with the planned size or with the first read's sum.
EArchiveWriteError Changed(const std::string& name) {
  return EArchiveWriteError(name + ": the file changed while it was being packed");
}

}  // namespace

// Checks entries in order and raises at the first that breaks a limit, so the name limit is
// reported before the size limits. `total` is 64-bit and each added size is at most kLargestEntry,
// so the running sum cannot overflow before it is compared.
void CheckArchiveLimits(std::span<const EntryPlan> entries) {
  int64_t total = 0;
  for (const EntryPlan& e : entries) {
    if (e.name.size() > kLongestName) {
      throw EArchiveWriteError(
          Shortened(e.name) + ": the name is " + std::to_string(e.name.size()) +
          " bytes; an entry name holds at most " + std::to_string(kLongestName) + " bytes");
    }
    if (e.size > kLargestEntry) {
      throw EArchiveWriteError(e.name + ": " + std::to_string(e.size) +
                               " bytes; an entry holds at most " + std::to_string(kLargestEntry) +
                               " bytes (2 GiB - 1, a signed 32-bit size)");
    }
    total += e.size;
    if (total > kLargestArchive) {
      throw EArchiveWriteError(e.name + ": with this file the entries hold " +
                               std::to_string(total) + TotalSizeLimit());
    }
  }
}

// An entry waiting for its turn.
struct ArchiveWriter::Planned {
  // `size` is the planned size; the content read later must match it exactly.
  std::string name;
  std::shared_ptr<const ContentSource> source;
  int64_t size = 0;
  uint32_t dosDateTime = kEarliestDosDateTime;
  uint16_t attributes = kAttributeArchive;
};

// An entry being written.
struct ArchiveWriter::Entry {
  // Holds its own copy of the plan, so the source stays alive until the entry is written.
  Planned plan;
  EntryHeader record;
  // ByteSum of the content as first read, compared again when the entry is stored instead.
  uint32_t sum = 0;
  // Where the placeholder record starts; End seeks here to write the real one.
  int64_t recordAt = 0;
  // Where the first data byte goes; StoreInstead rewrites from here.
  int64_t dataAt = 0;
  int64_t written = 0;  // data bytes written
  std::unique_ptr<EntryCoder> coder;
  bool storeInstead = false;  // the method would not make it smaller
};

// A step of the work, taken in the order it was queued.
struct ArchiveWriter::Queued {
  enum class Kind { kBegin, kPiece, kEnd } kind;
  std::shared_ptr<Entry> entry;
  // Only set for kPiece steps; `get()` waits for the worker's result.
  TaskResult<PreparedPiece> piece;
};

ArchiveWriter::ArchiveWriter(TStream& out, const WriterOptions& options)
    : out_(out),
      options_(options),
      start_(out.Position()),
      names_(options.codePage, options.reservedNames) {
  // Refused before anything is written, so a bad method leaves the stream untouched.
  if (!IsWritableMethod(options_.method)) {
    throw EArchiveWriteError("method " + MethodLabel(options_.method) + " cannot be written");
  }
  CheckLevel(options_.level);
  // With no key there is nothing to scramble with, so the flag is dropped rather than refused.
  if (options_.key == 0) options_.scramble = false;
  if (options_.method == kMethodCustom) {
    if (options_.scramble) throw EArchiveWriteError("LZMA2 entries cannot be scrambled");
    // One encoder for the whole archive, because the custom method chains its stream across
    // entries.
    chain_ = std::make_unique<Lzma2ChainEncoder>(Lzma2Settings{options_.lzma2Dictionary});
  }
  unsigned threads = options_.threads;
  if (threads == 0) threads = ProcessorCount();
  // Two pieces per thread keep every thread busy while the writer waits for
  // the oldest.
  maxPiecesInFlight_ = threads == 1 ? 1 : 2 * size_t{threads};
  // With one thread at most one piece waits while the next is read; Drain's limit is tested after
  // each submit.
  pool_ = std::make_unique<WorkerPool<PreparedPiece>>(threads);
  ArchiveHeader header;
  // Reserves the header's space with a default header; Finish writes the real one over it.
  out_.WriteBuffer(header.Serialize().data(), ArchiveHeader::kSize);
}

ArchiveWriter::~ArchiveWriter() {
  // Stops the pool's threads before any other member is destroyed, since queued tasks may still be
  // running.
  pool_.reset();
}

void ArchiveWriter::CheckName(const std::string& name) {
  // Always refused, even with strictNames off.
  if (name.empty()) throw EArchiveWriteError("an entry needs a name");
  if (!options_.strictNames) return;
  // Add records the name, so each later name is judged against all accepted so far, duplicates
  // included.
  const NameVerdict verdict = names_.Add(name);
  if (!verdict.Accepted()) throw EArchiveWriteError(name + ": " + DescribeRefusal(verdict, name));
}

void ArchiveWriter::Add(const std::string& name, std::span<const uint8_t> content,
                        uint32_t dosDateTime, uint16_t attributes) {
  // The content is copied, so the caller's span need not outlive the call.
  Plan({name, MemoryContent({content.begin(), content.end()}), static_cast<int64_t>(content.size()),
        dosDateTime, attributes});
}

void ArchiveWriter::AddFile(const std::string& name, const std::filesystem::path& path,
                            int64_t size, uint32_t dosDateTime, uint16_t attributes) {
  Plan({name, FileContent(path), size, dosDateTime, attributes});
}

void ArchiveWriter::AddFile(const std::string& name, const std::filesystem::path& path,
                            const FileInfo& found, uint32_t dosDateTime, uint16_t attributes) {
  Plan({name, FileContent(path, found), found.size, dosDateTime, attributes});
}

void ArchiveWriter::Plan(Planned entry) {
  if (finished_) throw EArchiveWriteError("the archive is already finished");
  const EntryPlan plan{entry.name, entry.size};
  // Catches a total overflow with a message about the running total, but only when the entry
  // passes its own limits; otherwise CheckArchiveLimits below reports the entry's own limit.
  if (totalSize_ + entry.size > kLargestArchive && entry.size <= kLargestEntry &&
      entry.name.size() <= kLongestName) {
    throw EArchiveWriteError(entry.name + ": with this entry the entries hold " +
                             std::to_string(totalSize_ + entry.size) + TotalSizeLimit());
  }
  CheckArchiveLimits({&plan, 1});
  CheckName(entry.name);
  // Counted only after every check passed, so a refused entry leaves the total as it was.
  totalSize_ += entry.size;
  if (entry.size == 0) {
    heldEmpty_.push_back(std::move(entry));
    return;
  }
  // Planning A (5 bytes), e1 (empty), B (3 bytes), e2 (empty) starts A and e1 when B arrives and
  // holds B; Finish then starts e2 and B, so the archive holds A, e1, e2, B and ends on a
  // non-empty entry.
  if (heldNonEmpty_) Start(std::move(*heldNonEmpty_));
  for (Planned& empty : heldEmpty_) Start(std::move(empty));
  heldEmpty_.clear();
  heldNonEmpty_ = std::make_unique<Planned>(std::move(entry));
}

void ArchiveWriter::Start(Planned planned) {
  // Shared because queued steps and the entry's pieces all refer to it until End.
  auto entry = std::make_shared<Entry>();
  entry->plan = std::move(planned);
  const Planned& plan = entry->plan;
  queue_.push_back(std::make_unique<Queued>(Queued{Queued::Kind::kBegin, entry, {}}));

  // A piece goes to the pool once the piece after it is read, with the bytes
  // that its encoding looks at before and after it.
  const size_t historySize = PieceHistory(options_.method);
  const size_t lookaheadSize = PieceLookahead(options_.method);
  std::unique_ptr<ContentReader> reader = plan.source->Open();
  std::vector<uint8_t> history;  // the last bytes before `held`
  std::vector<uint8_t> held;
  // Sends `held` with the history before it and the head of `after` as lookahead, then rolls the
  // history forward: the last historySize bytes of old history followed by held. With a history
  // size of 8 and a held piece of 3 bytes, the new history is the last 5 bytes of the old one and
  // then those 3.
  auto submitHeld = [&](std::span<const uint8_t> after) {
    std::vector<uint8_t> nextHistory;
    if (historySize != 0) {
      const size_t fromPiece = std::min(historySize, held.size());
      const size_t fromHistory = std::min(history.size(), historySize - fromPiece);
      nextHistory.assign(history.end() - static_cast<std::ptrdiff_t>(fromHistory), history.end());
      nextHistory.insert(nextHistory.end(), held.end() - static_cast<std::ptrdiff_t>(fromPiece),
                         held.end());
    }
    Submit(entry, history, std::move(held), after.first(std::min(lookaheadSize, after.size())));
    held.clear();
    history = std::move(nextHistory);
  };
  int64_t total = 0;
  for (;;) {
    // A fresh vector each time, because the previous one has been moved into `held`.
    std::vector<uint8_t> piece(kEncodePieceSize);
    const size_t n = ReadFull(*reader, piece.data(), piece.size());
    if (n == 0) break;
    piece.resize(n);
    total += static_cast<int64_t>(n);
    // Checked per piece so a growing file is refused before more than one piece beyond its size is
    // read.
    if (total > plan.size) throw Changed(plan.name);
    entry->sum = ByteSum(piece, entry->sum);
    // A piece is submitted only once the next one is read, so it can carry that piece's first
    // bytes as lookahead.
    if (!held.empty()) submitHeld(piece);
    held = std::move(piece);
    // ReadFull returns short only at the end, so no further read is needed.
    if (n < kEncodePieceSize) break;
  }
  // The last piece goes with empty lookahead.
  if (!held.empty()) submitHeld({});
  // Also catches a file that shrank, including one now empty.
  if (total != plan.size) throw Changed(plan.name);
  queue_.push_back(std::make_unique<Queued>(Queued{Queued::Kind::kEnd, entry, {}}));
}

void ArchiveWriter::Submit(const std::shared_ptr<Entry>& entry, std::span<const uint8_t> history,
                           std::vector<uint8_t> piece, std::span<const uint8_t> lookahead) {
  const uint8_t method = options_.method;
  const int level = options_.level;
  // History and lookahead are copied because they point into Start's buffers, which change before
  // the worker runs.
  auto work = [method, level, history = std::vector<uint8_t>(history.begin(), history.end()),
               piece = std::move(piece),
               lookahead = std::vector<uint8_t>(lookahead.begin(), lookahead.end())]() mutable {
    return PreparePiece(method, level, history, std::move(piece), lookahead);
  };
  queue_.push_back(std::make_unique<Queued>(
      Queued{Queued::Kind::kPiece, entry, pool_->Submit(std::move(work))}));
  ++piecesQueued_;
  // Writes the oldest steps until at most maxPiecesInFlight_ pieces wait, which bounds memory and
  // blocks here while the oldest piece is still encoding.
  Drain(maxPiecesInFlight_);
}

void ArchiveWriter::Drain(size_t piecesLeft) {
  // A limit of 0 empties the whole queue, which Finish uses; otherwise steps are taken until the
  // pieces waiting fall to the limit.
  while (!queue_.empty() && (piecesQueued_ > piecesLeft || piecesLeft == 0)) {
    std::unique_ptr<Queued> item = std::move(queue_.front());
    queue_.pop_front();
    switch (item->kind) {
      case Queued::Kind::kBegin:
        Begin(*item->entry);
        break;
      case Queued::Kind::kPiece: {
        --piecesQueued_;
        // Blocks until the worker finishes; steps behind it wait, which keeps archive order.
        PreparedPiece piece = item->piece.get();
        Put(*item->entry, piece);
        break;
      }
      case Queued::Kind::kEnd:
        End(*item->entry);
        break;
    }
  }
}

void ArchiveWriter::Begin(Entry& entry) {
  entry.recordAt = out_.Position();
  const EntryHeader placeholder;
  // The placeholder keeps the record's place; the name follows at once, so dataAt is right after
  // it.
  out_.WriteBuffer(placeholder.Serialize().data(), EntryHeader::kSize);
  out_.WriteBuffer(entry.plan.name.data(), static_cast<int32_t>(entry.plan.name.size()));
  entry.dataAt = out_.Position();
  CheckSize(entry);
  // An empty entry is always recorded as stored, whatever the method.
  const bool compress = options_.method != kMethodStored && entry.plan.size != 0;
  entry.record.Method = compress ? options_.method : uint8_t{kMethodStored};
  entry.coder = entry.record.Method == kMethodCustom ? MakeChainCoder(*chain_)
                                                      : MakeEntryCoder(entry.record.Method);
}

void ArchiveWriter::Put(Entry& entry, PreparedPiece& piece) {
  if (entry.storeInstead) return;
  buffer_.clear();
  entry.coder->Append(piece, buffer_);
  // Data that the method would grow is stored instead, unless the entry is
  // locked: a reader copies stored entries without asking for the key, so
  // storing would leave a locked entry open to anyone. Output only grows, so
  // the choice is made as soon as the data reaches the content's size, and
  // no more is ever written than the stored content will cover.
  const int64_t reach = entry.written + static_cast<int64_t>(buffer_.size()) +
                        (entry.coder->HasPendingBits() ? 1 : 0);
  if (MayStoreInstead(entry) && reach >= entry.plan.size) {
    entry.storeInstead = true;
    return;
  }
  // Only ever reached while the data written stays below the content's size.
  WriteData(entry, buffer_);
}

bool ArchiveWriter::MayStoreInstead(const Entry& entry) const {
  // The LZMA2 chain's entries stay in it: the stream has taken the content
  // into its dictionary, so a reader must decode it too.
  return entry.record.Method != kMethodStored && entry.record.Method != kMethodCustom &&
         options_.key == 0;
}

void ArchiveWriter::WriteData(Entry& entry, std::span<uint8_t> bytes) {
  if (bytes.empty()) return;
  if (options_.scramble && IsBuiltInMethod(entry.record.Method)) {
    // The key's bytes cycle from the entry's first data byte.
    uint8_t keyBytes[4];
    detail::StoreLE32(keyBytes, static_cast<uint32_t>(options_.key));
    for (size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] ^= keyBytes[(static_cast<uint64_t>(entry.written) + i) & 3];
    }
  }
  // The cast holds because pieces and copy chunks stay far below 2 GiB.
  out_.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  entry.written += static_cast<int64_t>(bytes.size());
  // Checked after every write, so an oversized archive is refused as soon as it passes the limit.
  CheckSize(entry);
}

void ArchiveWriter::End(Entry& entry) {
  if (!entry.storeInstead) {
    buffer_.clear();
    entry.coder->Finish(buffer_);
    // The flushed tail can still push the data to the content's size, so the same test as Put is
    // made once more.
    const int64_t reach = entry.written + static_cast<int64_t>(buffer_.size());
    if (MayStoreInstead(entry) && reach >= entry.plan.size) {
      entry.storeInstead = true;
    } else {
      WriteData(entry, buffer_);
    }
  }
  // Stores even when the switch was made in Put, since the data written so far must be replaced.
  if (entry.storeInstead) StoreInstead(entry);

  EntryHeader& r = entry.record;
  r.NameLength = static_cast<int16_t>(entry.plan.name.size());
  r.DosDateTime = entry.plan.dosDateTime;
  r.Attributes = entry.plan.attributes;
  // The casts hold because CheckArchiveLimits kept each entry below 2 GiB.
  r.ExpandedSize = static_cast<int32_t>(entry.plan.size);
  r.CompressedSize = static_cast<int32_t>(entry.written);
  const bool locked = options_.key != 0;
  r.LockFlag = !locked ? kLockNone : options_.scramble ? kLockScrambled : kLockLocked;
  // Uses the sum of the first read; StoreInstead has already checked a second read against it.
  r.Checksum = EntryChecksum(entry.sum, locked, options_.key);
  const int64_t end = out_.Position();
  // Seeks back to the record and then returns to the end, so the next entry follows this one's
  // data.
  out_.SetPosition(entry.recordAt);
  out_.WriteBuffer(r.Serialize().data(), EntryHeader::kSize);
  out_.SetPosition(end);
  entry.coder.reset();
}

void ArchiveWriter::StoreInstead(Entry& entry) {
  entry.record.Method = kMethodStored;
  // Counting restarts so WriteData's checks and CompressedSize cover only the stored bytes.
  entry.written = 0;
  out_.SetPosition(entry.dataAt);
  // Reads the source a second time from its start, so it must still give the same bytes.
  std::unique_ptr<ContentReader> reader = entry.plan.source->Open();
  std::vector<uint8_t> chunk(TStream::kCopyPieceSize);
  uint32_t sum = 0;
  for (;;) {
    const size_t n = ReadFull(*reader, chunk.data(), chunk.size());
    if (n == 0) break;
    if (entry.written + static_cast<int64_t>(n) > entry.plan.size) throw Changed(entry.plan.name);
    sum = ByteSum({chunk.data(), n}, sum);
    // No scrambling can happen here: storing is only chosen without a key, and without a key
    // scramble is off.
    WriteData(entry, {chunk.data(), n});
  }
  // A file of the same size but other bytes is caught by the sum.
  if (entry.written != entry.plan.size || sum != entry.sum) throw Changed(entry.plan.name);
}

void ArchiveWriter::CheckSize(const Entry& entry) {
  // Measured from the archive's own start, so a stream with bytes before it is judged on the
  // archive alone.
  if (out_.Position() - start_ > options_.sizeLimit) {
    throw EArchiveWriteError(entry.plan.name + ": with this entry the archive passes " +
                             std::to_string(options_.sizeLimit) +
                             " bytes, the most an archive or setup block can hold");
  }
}

int64_t ArchiveWriter::Finish() {
  if (finished_) throw EArchiveWriteError("the archive is already finished");
  // Refused because TotalSize would be 0 and a reader would stop before the first entry.
  if (!heldEmpty_.empty() && !heldNonEmpty_) {
    throw EArchiveWriteError(heldEmpty_.front().name +
                             ": an archive of empty files only would look empty to a reader, "
                             "which stops once it has seen all of TotalSize");
  }
  // Empty ones first so the held non-empty entry comes last, as in Plan.
  for (Planned& empty : heldEmpty_) Start(std::move(empty));
  if (heldNonEmpty_) Start(std::move(*heldNonEmpty_));
  heldEmpty_.clear();
  heldNonEmpty_.reset();
  // Waits for every piece and writes each remaining step before the header is filled in.
  Drain(0);
  finished_ = true;

  const int64_t end = out_.Position();
  ArchiveHeader header;
  header.Signature = kArchiveSignature;
  const std::string_view id = kMethodIds[options_.method];
  std::copy(id.begin(), id.end(), header.MethodId.begin());
  // TotalSize is the sum of expanded sizes, not of bytes written.
  header.TotalSize = static_cast<int32_t>(totalSize_);
  header.ArchiveType = kArchiveTypeMulti;
  header.Reserved = 0;
  header.KeyMarker = options_.key > 0 ? 2 : 0;
  out_.SetPosition(start_);
  out_.WriteBuffer(header.Serialize().data(), ArchiveHeader::kSize);
  out_.SetPosition(end);
  // Bytes from the archive's header to its end.
  return end - start_;
}

std::vector<uint8_t> WriteArchive(const std::vector<MemoryEntry>& entries,
                                  const WriterOptions& options) {
  TMemoryStream out;
  ArchiveWriter writer(out, options);
  for (const MemoryEntry& e : entries) writer.Add(e.name, e.content, e.dosDateTime, e.attributes);
  writer.Finish();
  // Moves the bytes out of the stream instead of copying them.
  return std::move(out.Bytes());
}

}  // namespace kq
