/*
 * Writes an archive to a stream in three stages. The constructor writes a placeholder header at
 * the stream's current position. Each Add checks the name, encodes the entry at once and holds it
 * back so that empty entries end up before the last non-empty one. Finish writes what is held,
 * then goes back to overwrite the header with the method ID, TotalSize and key marker. Add and
 * Finish are refused once Finish has run, so Finish can run only once.
 */
#include "tools/writer/ArchiveWriter.h"

#include <algorithm>
#include <limits>

#include "archive/EntryNames.h"
#include "codecs/lh5/Lh5Encode.h"
#include "codecs/lzh1/Lzh1Encode.h"
#include "codecs/rle/RleEncode.h"
#include "runtime/MemoryStream.h"

namespace kq {
namespace {

// Indexes kMethodIds only when the number is inside the table, so a bad number in an error message
// reads as "number 9" instead of indexing past the end.
std::string MethodLabel(uint8_t method) {
  return method < kMethodIds.size() ? std::string(kMethodIds[method])
                                    : "number " + std::to_string(method);
}

// Only the data of these methods gets scrambled; stored data never does.
bool IsCompressionMethod(uint8_t method) {
  return method == kMethodRle || method == kMethodLzh1 || method == kMethodLh5;
}

}  // namespace

bool MethodAvailable(uint8_t method) {
  switch (method) {
    case kMethodStored:
    case kMethodRle:
      return true;
    case kMethodLzh1:
      return true;
    case kMethodLh5:
      return true;
    default:
      return false;
  }
}

// The index into kMethodIds is the method number. An ID that matches the custom method breaks out
// of the loop and gets the same "unknown method" error as an ID that matches nothing.
uint8_t WritableMethod(const std::string& methodId) {
  for (size_t i = 0; i < kMethodIds.size(); ++i) {
    if (methodId != kMethodIds[i]) continue;
    const auto method = static_cast<uint8_t>(i);
    if (method == kMethodCustom) break;
    if (!MethodAvailable(method)) {
      throw EArchiveWriteError("method " + methodId +
                               " is not built into this program; choose another with -m");
    }
    return method;
  }
  throw EArchiveWriteError("unknown method \"" + methodId + "\" (use NON, RLE, LZH or LH5)");
}

std::vector<uint8_t> EncodeContent(uint8_t method, std::span<const uint8_t> content) {
  switch (method) {
    case kMethodRle:
      return RleEncode(content);
    case kMethodLzh1:
      return Lzh1Encode(content);
    case kMethodLh5:
      return Lh5Encode(content);
    default:
      throw EArchiveWriteError("method " + std::string(kMethodIds.at(method)) +
                               " is not built into this program");
  }
}

// Refuses a bad method before anything is written. The default header it writes only reserves
// ArchiveHeader::kSize bytes, so the entries start right after it; Finish rewrites it in place at
// start_.
ArchiveWriter::ArchiveWriter(TStream& out, const WriterOptions& options)
    : out_(out), options_(options), start_(out.Position()) {
  if (options_.method == kMethodCustom || options_.method >= kMethodIds.size() ||
      !MethodAvailable(options_.method)) {
    throw EArchiveWriteError("method " + MethodLabel(options_.method) + " cannot be written");
  }
  // Scrambling is tied to a key, so without one the flag is cleared and Encode never sees scramble
  // set on an unlocked writer.
  if (options_.key == 0) options_.scramble = false;
  ArchiveHeader header;
  out_.WriteBuffer(header.Serialize().data(), ArchiveHeader::kSize);
}

ArchiveWriter::~ArchiveWriter() = default;

void ArchiveWriter::CheckName(const std::string& name) {
  if (name.empty()) throw EArchiveWriteError("an entry needs a name");
  // The record keeps the name length in an int16_t, so 32767 is the longest name that fits.
  if (name.size() > static_cast<size_t>(std::numeric_limits<int16_t>::max())) {
    throw EArchiveWriteError(name.substr(0, 60) + "...: name longer than 32767 bytes");
  }
  if (!options_.strictNames) return;
  if (const char* why = UnsafeNameReason(name, options_.codePage)) {
    throw EArchiveWriteError(name + ": " + why);
  }
  if (!foldedNames_.insert(WindowsFoldName(name, options_.codePage)).second) {
    throw EArchiveWriteError(name +
                             ": another entry has this name, or one that differs only in letter "
                             "case; a reader could not tell them apart");
  }
}

// Builds the record and the data of one entry without writing it. For example, unlocked 10 bytes
// that RLE turns into 12 are kept as stored, with the 10 raw bytes as data. The same entry under a
// key keeps RLE and its 12 bytes.
ArchiveWriter::Encoded ArchiveWriter::Encode(const std::string& name,
                                             std::span<const uint8_t> content, uint32_t dosDateTime,
                                             uint16_t attributes) const {
  if (static_cast<int64_t>(content.size()) > kLargestEntrySize) {
    throw EArchiveWriteError(name + ": larger than an archive entry can be (2 GiB - 1 bytes)");
  }
  Encoded e;
  e.name = name;
  EntryHeader& r = e.record;
  r.NameLength = static_cast<int16_t>(name.size());
  r.DosDateTime = dosDateTime;
  r.Attributes = attributes;
  r.ExpandedSize = static_cast<int32_t>(content.size());
  const bool locked = options_.key != 0;
  r.LockFlag = !locked ? kLockNone : options_.scramble ? kLockScrambled : kLockLocked;
  // The checksum is taken from the content before encoding, so it does not depend on which method
  // is chosen below.
  r.Checksum = EntryChecksum(ByteSum(content), locked, options_.key);
  r.Method = kMethodStored;
  if (options_.method != kMethodStored && !content.empty()) {
    e.data = EncodeContent(options_.method, content);
    // Data that the method would grow is stored instead, unless the entry is
    // locked: a reader copies stored entries without asking for the key, so
    // storing would leave a locked entry open to anyone.
    if (e.data.size() < content.size() || locked) r.Method = options_.method;
  }
  // This also covers empty content, which never runs an encoder and leaves data empty.
  if (r.Method == kMethodStored) e.data.assign(content.begin(), content.end());
  if (static_cast<int64_t>(e.data.size()) > kLargestEntrySize) {
    throw EArchiveWriteError(name + ": encoded data larger than 2 GiB - 1 bytes");
  }
  r.CompressedSize = static_cast<int32_t>(e.data.size());
  // Scrambling runs last, over the encoded bytes. Stored entries, including empty ones, stay
  // unscrambled even when LockFlag says scrambled.
  if (r.LockFlag == kLockScrambled && IsCompressionMethod(r.Method)) {
    ScrambleWithKey(e.data, options_.key);
  }
  return e;
}

// An example of the holding back. Add A (5 bytes) holds A. Add B (empty) holds B. Add C (3 bytes)
// writes A, then B, and holds C. Entries therefore reach the stream one non-empty entry late.
void ArchiveWriter::Add(const std::string& name, std::span<const uint8_t> content,
                        uint32_t dosDateTime, uint16_t attributes) {
  if (finished_) throw EArchiveWriteError("the archive is already finished");
  CheckName(name);
  // totalSize_ sums expanded sizes, and this is checked before encoding, so an archive that would
  // be too large fails without encoding work.
  if (totalSize_ + static_cast<int64_t>(content.size()) > kLargestEntrySize) {
    throw EArchiveWriteError(name + ": the archive's contents would exceed 2 GiB - 1 bytes");
  }
  Encoded entry = Encode(name, content, dosDateTime, attributes);
  totalSize_ += entry.record.ExpandedSize;
  if (content.empty()) {
    heldEmpty_.push_back(std::move(entry));
    return;
  }
  if (heldNonEmpty_) Put(*heldNonEmpty_);
  for (const Encoded& empty : heldEmpty_) Put(empty);
  heldEmpty_.clear();
  heldNonEmpty_ = std::move(entry);
}

void ArchiveWriter::Put(const Encoded& entry) {
  out_.WriteBuffer(entry.record.Serialize().data(), EntryHeader::kSize);
  out_.WriteBuffer(entry.name.data(), entry.record.NameLength);
  out_.WriteBuffer(entry.data.data(), entry.record.CompressedSize);
}

// Writes the held empty entries before the held non-empty one. For example, after A (5 bytes) and
// then B (empty), the stream gets B, then A, so TotalSize 5 is reached only after B has been
// walked. With no entries at all, only the header is written, with TotalSize 0.
int64_t ArchiveWriter::Finish() {
  if (finished_) throw EArchiveWriteError("the archive is already finished");
  if (!heldEmpty_.empty() && !heldNonEmpty_) {
    throw EArchiveWriteError(heldEmpty_.front().name +
                             ": an archive of empty files only would look empty to a reader, "
                             "which stops once it has seen all of TotalSize");
  }
  for (const Encoded& empty : heldEmpty_) Put(empty);
  if (heldNonEmpty_) Put(*heldNonEmpty_);
  heldEmpty_.clear();
  heldNonEmpty_.reset();
  finished_ = true;

  // The header is rewritten at start_ and the position is then put back at the end. The returned
  // size counts the header.
  const int64_t end = out_.Position();
  ArchiveHeader header;
  header.Signature = kArchiveSignature;
  const std::string_view id = kMethodIds[options_.method];
  std::copy(id.begin(), id.end(), header.MethodId.begin());
  header.TotalSize = static_cast<int32_t>(totalSize_);
  header.ArchiveType = kArchiveTypeMulti;
  header.Reserved = 0;
  header.KeyMarker = options_.key > 0 ? 2 : 0;
  out_.SetPosition(start_);
  out_.WriteBuffer(header.Serialize().data(), ArchiveHeader::kSize);
  out_.SetPosition(end);
  return end - start_;
}

std::vector<uint8_t> WriteArchive(const std::vector<MemoryEntry>& entries,
                                  const WriterOptions& options) {
  TMemoryStream out;
  ArchiveWriter writer(out, options);
  for (const MemoryEntry& e : entries) writer.Add(e.name, e.content, e.dosDateTime, e.attributes);
  writer.Finish();
  return std::move(out.Bytes());
}

}  // namespace kq
