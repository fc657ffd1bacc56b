// The install folder page's words and its verdict on a folder as typed: the
// space the product needs on the folder's drive and the space free there,
// and why the folder cannot be used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "installer/lang/Language.h"
#include "installer/text/WindowsPaths.h"

namespace kq {

// A size as people read it: "640 bytes", "12.5 KB", "3.0 MB", "1.2 GB",
// rounded up so that a size never reads smaller than it is; in the
// language's words, with its decimal point.
std::string SizeText(uint64_t bytes, const Language& language = English());

// "Space required: 3.0 MB".
std::string SpaceRequiredText(uint64_t bytes, const Language& language = English());
// "Space available: 1.2 GB", or "Space available: unknown" when the drive
// cannot be asked (no such drive, a share that does not answer).
std::string SpaceAvailableText(std::optional<uint64_t> freeBytes,
                               const Language& language = English());

// The root of the drive or share a full path lies on, as the system's drive
// calls take it: "C:\", "\\server\share\"; empty when it names neither.
std::string DriveRoot(std::string_view path);

// What the system says of the drive (or share) a folder would go on.
struct DriveFacts {
  bool reachable = true;  // the drive exists; the share answers
  std::optional<uint64_t> freeBytes;
  uint32_t clusterBytes = 0;  // 0: unknown
};

// The bytes that files of these sizes take on a drive of `clusterBytes`
// clusters (a power of two; 0: unknown, taken as 4 KiB, the usual size):
// each rounded up to whole clusters.
uint64_t SpaceOnDrive(std::span<const uint64_t> fileSizes, uint32_t clusterBytes);

// Why the folder as typed cannot be used, as a sentence, or empty when it
// can: no folder typed, a whole drive, not a full path or a forbidden name,
// too long, a drive that does not exist or a share that does not answer, or
// too little space for `bytesNeeded`.
std::string FolderProblem(std::string_view folder, uint64_t bytesNeeded, const DriveFacts& drive,
                          const Language& language = English());

}  // namespace kq
