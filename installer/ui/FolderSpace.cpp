#include "installer/ui/FolderSpace.h"

#include "installer/product/Text.h"
#include "installer/product/WindowsPaths.h"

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

std::string FolderProblem(std::string_view folder, uint64_t bytesNeeded,
                          std::optional<uint64_t> freeBytes) {
  std::string_view trimmed = folder;
  while (trimmed.size() > 3 && trimmed.back() == '\\') trimmed.remove_suffix(1);
  if (trimmed.empty()) return "Type the folder to install into, or choose one with Browse.";
  if (const char* why = BadFolderPathReason(trimmed))
    return Join({"This folder cannot be used: ", why, "."});
  if (freeBytes && *freeBytes < bytesNeeded) return "There is not enough free space on this drive.";
  return {};
}

}  // namespace kq
