// TKQInstCompress: expands the entries of a given name from an archive file
// into a caller's stream, under the checksum and key rules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/ArchiveFormat.h"
#include "archive/EntryCursor.h"
#include "archive/InstCompressErrors.h"
#include "archive/InstCompressEvents.h"
#include "runtime/Component.h"
#include "runtime/Stream.h"

namespace kq {

class TKQInstCompress : public TComponent {
 public:
  explicit TKQInstCompress(TComponent* owner = nullptr) : TComponent(owner) {}

  // Published properties, in their published order.
  TCompressEvent OnCompress;
  TExpandEvent OnExpand;
  TFilenameCheckEvent OnCheckFile;
  TRecognizeEvent OnRecognize;
  TShowProgressEvent OnShowProgress;
  const String& TargetPath() const { return targetPath_; }
  void SetTargetPath(const String& value);
  bool MakeDirectories = false;
  bool ExceptionOnFileError = false;
  int32_t Key = 0;
  bool CheckSpaceBeforeExpand = false;

  std::vector<PublishedProperty> PublishedProperties() const override;

  // Not published, off by default: a tool that judges archives sets it, and
  // an expansion then raises EInputOverrun as soon as its decoder needs
  // input the entry does not have, instead of decoding zero bits.
  bool StopAtInputOverrun = false;

  // Milliseconds the expansion step of the last expanded entry took.
  int32_t LastElapsedMs = 0;

  // Expands every entry named `entryName` from the archive file into `output`,
  // in archive order, at the output's current position.
  void ExpandFile(const String& archiveFileName, TStream& output, const String& entryName);
  // The same walk over an archive that starts at `archive`'s current position,
  // for archives held in memory or inside a larger file.
  void ExpandStream(TStream& archive, TStream& output, const String& entryName);

  // For readers that walk an archive themselves: reads and checks the header
  // at the stream's position (OnRecognize may accept other method IDs, Key
  // fills a short stream's default header) and starts the walk behind it.
  EntryCursor StartWalk(TStream& archive);
  // Expands the walk's current entry into `output` at the output's position,
  // under the checksum and key rules; the walk goes on where it leaves the
  // archive stream.
  void ExpandCurrent(EntryCursor& walk, TStream& output);
  // Expands an entry that a walk over `archive` reached earlier, from its
  // data offset, for readers that take entries out of archive order.
  void ExpandReached(TStream& archive, const String& methodId, const ArchiveEntry& entry,
                     TStream& output);

 private:
  // Reads and checks the archive header; fills a default header for a stream
  // with fewer than 21 bytes left. `methodId` comes back three characters long.
  void ReadArchiveHeader(TStream& archive, ArchiveHeader& header, String& methodId);
  // The method number of a header's method ID, asking OnRecognize for others.
  uint8_t RecognizeMethod(const String& methodId);
  void MakeArchiveHeader(ArchiveHeader& header, const String& methodId, int32_t total,
                         uint8_t archiveType) const;
  // Expands one entry whose data starts at the archive's current position.
  void ExpandEntry(TStream& output, TStream& archive, int32_t lockFlag, const String& methodId,
                   uint8_t method, int32_t checksum, int32_t expandedSize, int32_t compressedSize);

  String targetPath_;
};

}  // namespace kq
