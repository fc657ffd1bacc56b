// What block 2 asks to install, checked before anything is written: every
// entry name becomes a safe path below the install folder (read as
// Windows-1252), no two entries land on the same file, none takes the place
// of the uninstaller or its record, and block 1's list of digests describes
// block 2 exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "installer/product/FileDigests.h"
#include "runtime/Stream.h"

namespace kq {

struct PlannedFile {
  std::string path;  // relative to the install folder, UTF-8, backslashes
  int64_t size = 0;
  uint32_t dosDateTime = 0;
  Sha256Digest sha256{};  // as block 1's list gives it
};

struct InstallPlan {
  std::vector<PlannedFile> files;    // in archive order
  std::vector<std::string> folders;  // relative, each after its parent
  uint64_t totalBytes = 0;
};

// Walks the archive and plans the install, holding it to block 1's list of
// `digests`: the same files with the same sizes, and an
// archive that holds exactly what its header counts. Raises EInstallError
// naming the first entry that cannot be installed or the first difference,
// and the reader's exceptions for a damaged archive.
InstallPlan PlanInstall(TStream& payload, const std::vector<FileDigest>& digests);

}  // namespace kq
