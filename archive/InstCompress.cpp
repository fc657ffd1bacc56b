/*
 * Expands named entries of an archive into a caller's stream. A walk reads and checks the archive
 * header, then an EntryCursor steps over the entries, and each matching entry goes to ExpandEntry.
 * ExpandEntry dispatches on the method number: a plain copy, a built-in decoder run, the OnExpand
 * handler, or a skip over the data. Afterwards it compares the reported sum with the entry's
 * stored checksum, and for a locked entry it also accepts the key plus that sum. Key,
 * StopAtInputOverrun and OnShowProgress are read anew for each entry as it is expanded.
 */
#include "archive/InstCompress.h"

#include <utility>

#include "archive/EntryNames.h"
#include "archive/ExpansionEngine.h"
#include "runtime/FileStream.h"
#include "runtime/SystemServices.h"

namespace kq {

// Keeps exactly one trailing backslash on a non-empty path: "C:\out" becomes "C:\out\", "C:\out\"
// stays as it is, and an empty value stays empty.
void TKQInstCompress::SetTargetPath(const String& value) {
  targetPath_ = value;
  if (!value.empty() && value.back() != '\\') targetPath_ += '\\';
}

std::vector<PublishedProperty> TKQInstCompress::PublishedProperties() const {
  // A table of plain texts and one loop: the launcher links this function
  // through the component's virtual table, and the list built in place would
  // cost it a kilobyte of code.
  static constexpr const char* kOwn[][2] = {{"OnCompress", "TCompressEvent"},
                                            {"OnExpand", "TExpandEvent"},
                                            {"OnCheckFile", "TFilenameCheckEvent"},
                                            {"OnRecognize", "TRecognizeEvent"},
                                            {"OnShowProgress", "TShowProgressEvent"},
                                            {"TargetPath", "String"},
                                            {"MakeDirectories", "Boolean"},
                                            {"ExceptionOnFileError", "Boolean"},
                                            {"Key", "Integer"},
                                            {"CheckSpaceBeforeExpand", "Boolean"}};
  // The inherited properties come first, then these ten in table order.
  std::vector<PublishedProperty> list = TComponent::PublishedProperties();
  for (const auto& [name, type] : kOwn) list.push_back({name, type});
  return list;
}

void TKQInstCompress::ExpandFile(const String& archiveFileName, TStream& output,
                                 const String& entryName) {
  // The archive file is open only for this call; the stream closes when ExpandStream returns or
  // raises.
  TFileStream archive(archiveFileName, FileMode::OpenReadExclusive);
  ExpandStream(archive, output, entryName);
}

void TKQInstCompress::ExpandStream(TStream& archive, TStream& output, const String& entryName) {
  EntryCursor walk = StartWalk(archive);
  // Every entry whose name matches is expanded, not just the first, so several matches are written
  // to output one after another.
  while (walk.Next()) {
    if (NamesMatch(walk.Entry().name, entryName)) ExpandCurrent(walk, output);
  }
}

EntryCursor TKQInstCompress::StartWalk(TStream& archive) {
  ArchiveHeader header;
  String methodId;
  ReadArchiveHeader(archive, header, methodId);
  return EntryCursor(archive, header, std::move(methodId));
}

void TKQInstCompress::ExpandCurrent(EntryCursor& walk, TStream& output) {
  const EntryHeader& r = walk.Entry().record;
  walk.DataTaken();
  ExpandEntry(output, walk.Archive(), r.LockFlag, walk.MethodId(), r.Method, r.Checksum,
              r.ExpandedSize, r.CompressedSize);
}

void TKQInstCompress::ExpandReached(TStream& archive, const String& methodId,
                                    const ArchiveEntry& entry, TStream& output) {
  const EntryHeader& r = entry.record;
  // Seeking to the stored data offset lets entries be expanded in any order; the stream is left
  // wherever the expansion stopped reading.
  archive.SetPosition(entry.dataOffset);
  ExpandEntry(output, archive, r.LockFlag, methodId, r.Method, r.Checksum, r.ExpandedSize,
              r.CompressedSize);
}

void TKQInstCompress::ReadArchiveHeader(TStream& archive, ArchiveHeader& header, String& methodId) {
  // Sizing the ID to three NULs first means a short stream still yields a three-character ID,
  // which MakeArchiveHeader replaces with the stored method's ID.
  methodId.resize(3);
  if (archive.Size() - archive.Position() < ArchiveHeader::kSize) {
    MakeArchiveHeader(header, methodId, 0, kArchiveTypeMulti);
    return;
  }
  ArchiveHeader::Bytes bytes;
  archive.ReadBuffer(bytes.data(), ArchiveHeader::kSize);
  header = ArchiveHeader::Parse(bytes);
  // The signature is checked before the type, so a file that is no archive at all raises
  // EInvalidHeader.
  if (header.Signature != kArchiveSignature) Raise<EInvalidHeader>();
  if (header.ArchiveType != kArchiveTypeMulti) Raise<EInvalidHeaderArchiveType>();
  methodId.assign(header.MethodId.begin(), header.MethodId.end());
  // The number is discarded; the call only makes an ID that neither the table nor OnRecognize
  // accepts raise before any entry is read.
  RecognizeMethod(methodId);
}

uint8_t TKQInstCompress::RecognizeMethod(const String& methodId) {
  if (const MethodInfo* method = FindMethodById(methodId)) return method->number;
  // Only IDs missing from kMethods reach the handler; no handler, or a handler that leaves
  // recognized false, ends in the raise below.
  if (OnRecognize.Assigned()) {
    bool recognized = false;
    OnRecognize(methodId, recognized);
    if (recognized) return kMethodCustom;
  }
  Raise<EUnrecognizedCompressionMethod>(methodId);
}

void TKQInstCompress::MakeArchiveHeader(ArchiveHeader& header, const String& methodId,
                                        int32_t total, uint8_t archiveType) const {
  header = ArchiveHeader{};
  header.Signature = kArchiveSignature;
  // A short file's header is never read; an empty ID defaults to the stored method's.
  const String id = methodId.find_first_not_of('\0') == String::npos
                        ? String(kMethods[kMethodStored].id)
                        : methodId;
  // Takes at most three characters and pads a shorter ID with NULs.
  for (size_t i = 0; i < 3; ++i) header.MethodId[i] = i < id.size() ? id[i] : '\0';
  header.TotalSize = total;
  header.ArchiveType = archiveType;
  header.Reserved = 0;
  // Only a positive key sets the marker; a zero or negative key leaves it 0.
  header.KeyMarker = Key > 0 ? 2 : 0;
}

void TKQInstCompress::ExpandEntry(TStream& output, TStream& archive, int32_t lockFlag,
                                  const String& methodId, uint8_t method, int32_t checksum,
                                  int32_t expandedSize, int32_t compressedSize) {
  // A locked, non-stored entry needs a nonzero key before any of its data is read; stored entries
  // are copied whether they are locked or not.
  if (method != kMethodStored && lockFlag > 0 && Key == 0) Raise<EInvalidKey>();

  int32_t sum = 0;
  const uint32_t started = TickCountMs();
  if (method == kMethodStored) {
    // A stored entry's checksum is never compared, and a size of 0 or less copies nothing.
    if (compressedSize > 0) output.CopyFrom(archive, compressedSize);
  } else if (IsBuiltInMethod(method)) {
    // Any positive lock flag marks the run as key-locked, but only kLockScrambled asks the decoder
    // to descramble.
    RunCodec({Key, OnShowProgress, StopAtInputOverrun, lockFlag > 0}, output, archive,
             compressedSize, expandedSize, method, sum, lockFlag == kLockScrambled);
  } else if (method == kMethodCustom && OnExpand.Assigned()) {
    // The handler reports its own sum, which is then checked exactly like a decoder's.
    OnExpand(output, archive, compressedSize, expandedSize, methodId, sum);
  } else if (compressedSize > 0) {
    // Nothing reads this entry's data; step over it to the next record.
    archive.Seek(compressedSize, SeekOrigin::Current);
  }
  // The timing covers every branch, including a stored copy or a skip; the unsigned subtraction
  // stays correct when the tick counter wraps.
  LastElapsedMs = static_cast<int32_t>(TickCountMs() - started);

  // An entry that was only skipped keeps sum at 0, so it passes only when its stored checksum is
  // 0.
  if (method == kMethodStored || sum == checksum) return;
  if (lockFlag <= 0) Raise<EBadChecksum>();
  // Unsigned addition wraps instead of overflowing: Key 5 plus sum 0x7FFFFFFE gives 0x80000003,
  // which reads back as a negative int32.
  if (static_cast<int32_t>(static_cast<uint32_t>(Key) + static_cast<uint32_t>(sum)) == checksum)
    return;
  // On a locked entry, any other mismatch is blamed on the key.
  Raise<EInvalidKey>();
}

}  // namespace kq
