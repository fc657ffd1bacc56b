#include "installer/ui/FolderSpace.h"

#include "archive/CodePages.h"
#include "installer/text/Text.h"
#include "installer/text/WindowsPaths.h"

namespace kq {

std::string SizeText(uint64_t bytes, const Language& language) {
  static constexpr TextId kUnits[] = {TextId::SizeKB, TextId::SizeMB, TextId::SizeGB,
                                      TextId::SizeTB};
  if (bytes < 1024) {
    const std::string count = std::to_string(bytes);
    return Say(language, bytes == 1 ? TextId::SizeByte : TextId::SizeBytes, {{"{count}", count}});
  }
  // Tenths of the largest unit that leaves at least 1.0, rounded up.
  uint64_t unit = 1024;
  size_t index = 0;
  while (index + 1 < std::size(kUnits) && bytes / unit >= 1024) {
    unit *= 1024;
    ++index;
  }
  const uint64_t tenths = bytes / unit * 10 + ((bytes % unit) * 10 + unit - 1) / unit;
  const std::string count = Join({std::to_string(tenths / 10), language.Text(TextId::DecimalPoint),
                                  std::to_string(tenths % 10)});
  return Say(language, kUnits[index], {{"{count}", count}});
}

std::string SpaceRequiredText(uint64_t bytes, const Language& language) {
  return Say(language, TextId::SpaceRequired, {{"{size}", SizeText(bytes, language)}});
}

std::string SpaceAvailableText(std::optional<uint64_t> freeBytes, const Language& language) {
  const std::string size = freeBytes ? SizeText(*freeBytes, language)
                                     : std::string(language.Text(TextId::SpaceUnknown));
  return Say(language, TextId::SpaceAvailable, {{"{size}", size}});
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

std::string FolderProblem(std::string_view folder, uint64_t bytesNeeded, const DriveFacts& drive,
                          const Language& language) {
  std::string_view trimmed = folder;
  while (trimmed.size() > 3 && trimmed.back() == '\\') trimmed.remove_suffix(1);
  if (trimmed.empty()) return std::string(language.Text(TextId::FolderNone));
  const std::string root = DriveRoot(trimmed);
  if (!root.empty() && IsPathRoot(trimmed))
    return Say(language, root[1] == ':' ? TextId::FolderDrive : TextId::FolderShare,
               {{"{root}", root}, {"{example}", Join({root, "Programs"})}});
  if (const FolderFault fault = FindInstallFolderFault(trimmed))
    return Say(language, TextId::FolderUnusable,
               {{"{why}", language.Text(FolderFaultTextId(fault))}});
  if (!drive.reachable) {
    if (root[1] == ':') return Say(language, TextId::NoDrive, {{"{drive}", root.substr(0, 2)}});
    return Say(language, TextId::NoShare,
               {{"{share}", std::string_view(root).substr(0, root.size() - 1)}});
  }
  if (drive.freeBytes && *drive.freeBytes < bytesNeeded)
    return std::string(language.Text(TextId::NoSpace));
  return {};
}

}  // namespace kq
