// The setup file as the engine reads it: block 2 found through the setup
// layout, its entries walked one after the other and each expanded through
// the archive reader with its checksum verified; and single entries of
// block 1 (the product file, the license).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/InstCompress.h"
#include "installer/core/InstallerPlatform.h"
#include "runtime/Stream.h"

namespace kq {

// Block 2 of the setup file at `setupPath`, as a stream of its own. Raises
// EInstallError when the file carries no payload or is cut short.
std::unique_ptr<TStream> OpenPayloadBlock(InstallerPlatform& platform,
                                          const std::string& setupPath);

// The archive's entries in order, as the reader walks them: the header is
// checked, a record cut short or with a negative data size ends the walk, and
// so does reaching the header's TotalSize.
class EntryCursor {
 public:
  // Reads and checks the header; raises the reader's exceptions.
  explicit EntryCursor(TStream& archive);

  // Steps to the next entry; false at the archive's end.
  bool Next();
  const std::string& Name() const { return name_; }
  const EntryHeader& Record() const { return record_; }

  // Called with the bytes of the entry expanded so far; false cancels.
  using Progress = std::function<bool(int64_t done)>;
  // Expands the current entry into `out`. Beyond the reader's checksum rule
  // it checks stored entries' checksums and that exactly ExpandedSize bytes
  // came out. Raises the reader's exceptions, Exception for a size that does
  // not match, and EInstallCancelled when `progress` answers false.
  void Expand(TStream& out, const Progress& progress = {});

 private:
  TStream& archive_;
  TKQInstCompress component_;
  ArchiveHeader header_;
  std::string methodId_;
  EntryHeader record_;
  std::string name_;
  int64_t dataAt_ = 0;
  int64_t nextAt_ = 0;
  int32_t runningTotal_ = 0;
  bool ended_ = false;
};

// The content of the first entry named `name` (ASCII case ignored), or
// nothing when the archive has none.
std::optional<std::vector<uint8_t>> ReadArchiveEntry(TStream& archive, const std::string& name);

}  // namespace kq
