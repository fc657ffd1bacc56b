// What block 2 asks to install, checked before anything is written: every
// entry name becomes a safe path below the install folder (read as
// Windows-1252), no two entries land on the same file, and none takes the
// place of the uninstaller or its record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/Stream.h"

namespace kq {

struct PlannedFile {
  std::string path;  // relative to the install folder, UTF-8, backslashes
  int64_t size = 0;
  uint32_t dosDateTime = 0;
};

struct InstallPlan {
  std::vector<PlannedFile> files;    // in archive order
  std::vector<std::string> folders;  // relative, each after its parent
  uint64_t totalBytes = 0;
};

// Walks the archive and plans the install. Raises EInstallError naming the
// first entry that cannot be installed, and the reader's exceptions for a
// damaged archive.
InstallPlan PlanInstall(TStream& payload);

}  // namespace kq
