// The setup file as the engine reads it: block 2 found through the setup
// layout, its entries walked one after the other and each expanded through
// the archive reader with its checksum verified; and single entries of
// block 1 (the product file, the license).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/EntryCursor.h"
#include "archive/EntryExpansion.h"
#include "archive/InstCompress.h"
#include "codecs/lzma2/Lzma2ChainDecoder.h"
#include "installer/core/InstallerPlatform.h"
#include "installer/product/FileDigests.h"
#include "runtime/Sha256.h"
#include "runtime/Stream.h"

namespace kq {

// Block 2 of the setup file at `setupPath`, as a stream of its own. Raises
// EInstallError when the file carries no payload or is cut short.
std::unique_ptr<TStream> OpenPayloadBlock(InstallerPlatform& platform,
                                          const std::string& setupPath);

// The archive's entries in order, as the reader walks them, each expanded
// with more checks than the reader's own.
class PayloadWalk {
 public:
  // Reads and checks the header; raises the reader's exceptions.
  explicit PayloadWalk(TStream& archive)
      : chain_(archive.Position()), walk_(reader_.StartWalk(archive)) {
    chain_.Attach(reader_);
  }

  // Steps to the next entry; false at the archive's end.
  bool Next() { return walk_.Next(); }
  const std::string& Name() const { return walk_.Entry().name; }
  const EntryHeader& Record() const { return walk_.Entry().record; }
  // Once Next has answered false: what the walk says of the archive as a
  // whole (see archive/ArchiveShape.h).
  std::vector<std::string> EndProblems() const;

  // Called with the bytes of the entry expanded so far; false cancels.
  using Progress = ExpansionProgress;
  // Expands the current entry into `out` carefully (see
  // archive/EntryExpansion.h). Raises the reader's exceptions, Exception for
  // a fault the reader lets pass, and EInstallCancelled when `progress`
  // answers false.
  void Expand(TStream& out, Progress progress = {});
  // The same, and the output's SHA-256 digest must be `expected`.
  void Expand(TStream& out, Progress progress, const Sha256Digest& expected);

 private:
  // Expands the LZMA2 entries (the custom method) in archive order; declared
  // first, so that it outlives the reader whose OnExpand it is.
  Lzma2ChainDecoder chain_;
  TKQInstCompress reader_;
  EntryCursor walk_;
};

// The content of the first entry named `name` (ASCII case ignored), or
// nothing when the archive has none. Raises EInstallError when it is larger
// than `sizeLimit` bytes.
std::optional<std::vector<uint8_t>> ReadArchiveEntry(TStream& archive, const std::string& name,
                                                     int64_t sizeLimit = kLargestArchive);

// Block 1's list of block 2's files and their digests. Raises EInstallError
// when block 1 has none, Exception when it is damaged.
std::vector<FileDigest> ReadFileDigests(TStream& block1);

}  // namespace kq
