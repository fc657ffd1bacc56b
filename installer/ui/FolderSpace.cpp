#include "installer/ui/FolderSpace.h"

#include "archive/CodePages.h"
#include "installer/text/Text.h"
#include "installer/text/WindowsPaths.h"

namespace kq {

std::string SizeText(uint64_t bytes) {
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
  if (bytes < 1024) return Join({std::to_string(bytes), bytes == 1 ? " byte" : " bytes"});
  // Tenths of the largest unit that leaves at least 1.0, rounded up.
  uint64_t unit = 1024;
  size_t index = 0;
  while (index + 1 < std::size(kUnits) && bytes / unit >= 1024) {
    unit *= 1024;
    ++index;
  }
  const uint64_t tenths = bytes / unit * 10 + ((bytes % unit) * 10 + unit - 1) / unit;
  return Join({std::to_string(tenths / 10), ".", std::to_string(tenths % 10), " ", kUnits[index]});
}

std::string SpaceRequiredText(uint64_t bytes) {
  return Join({"Space required: ", SizeText(bytes)});
}

std::string SpaceAvailableText(std::optional<uint64_t> freeBytes) {
  return Join({"Space available: ", freeBytes ? SizeText(*freeBytes) : std::string("unknown")});
}

std::string DriveRoot(std::string_view path) {
  if (!IsAbsolutePath(path)) return {};
  if (path[1] == ':') return Join({path.substr(0, 2), "\\"});
  const size_t server = path.find_first_of("\\/", 2);
  if (server == std::string_view::npos || server + 1 >= path.size()) return {};
  const size_t share = path.find_first_of("\\/", server + 1);
  return WithBackslashes(Join({path.substr(0, share), "\\"}));
}

uint64_t SpaceOnDrive(std::span<const uint64_t> fileSizes, uint32_t clusterBytes) {
  // Cluster sizes are powers of two on every file system Windows has.
  const uint64_t mask = (clusterBytes ? clusterBytes : 4096) - 1;
  uint64_t total = 0;
  for (const uint64_t size : fileSizes) total += (size + mask) & ~mask;
  return total;
}


std::string FolderProblem(std::string_view folder, uint64_t bytesNeeded, const DriveFacts& drive) {
  std::string_view trimmed = folder;
  while (trimmed.size() > 3 && trimmed.back() == '\\') trimmed.remove_suffix(1);
  if (trimmed.empty()) return "Type the folder to install into, or choose one with Browse.";
  const std::string root = DriveRoot(trimmed);
  if (!root.empty() && IsPathRoot(trimmed))
    return Join({root, " is a whole ", root[1] == ':' ? "drive" : "share",
                 ". Add the name of a folder to install into, such as ", root, "Programs."});
  if (const char* why = BadInstallFolderReason(trimmed))
    return Join({"This folder cannot be used: ", why, "."});
  if (!drive.reachable) {
    if (root[1] == ':')
      return Join({"There is no drive ", root.substr(0, 2), " on this computer."});
    return Join(
        {"The share ", std::string_view(root).substr(0, root.size() - 1), " cannot be reached."});
  }
  if (drive.freeBytes && *drive.freeBytes < bytesNeeded)
    return "There is not enough free space on this drive.";
  return {};
}

}  // namespace kq
