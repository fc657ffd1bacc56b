#include "installer/win32/DriveSpace.h"

namespace kq {

std::wstring NearestExistingFolder(std::wstring path) {
  while (!path.empty()) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      return path;
    const size_t cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return {};
    path.resize(cut);
  }
  return {};
}

std::optional<uint64_t> FreeSpaceFor(const std::wstring& folder) {
  std::wstring existing = NearestExistingFolder(folder);
  if (existing.empty()) {
    // "C:" alone does not name the drive's root.
    if (folder.size() >= 2 && folder[1] == L':')
      existing = folder.substr(0, 2);
    else
      return std::nullopt;
  }
  if (existing.back() != L'\\') existing += L'\\';
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExW(existing.c_str(), &available, nullptr, nullptr)) return std::nullopt;
  return available.QuadPart;
}

}  // namespace kq
