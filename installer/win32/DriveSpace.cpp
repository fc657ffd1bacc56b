#include "installer/win32/DriveSpace.h"

#include "installer/win32/WideText.h"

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

DriveFacts AskDrive(const std::string& folder) {
  DriveFacts facts;
  const std::string root = DriveRoot(folder);
  if (root.empty()) return facts;
  const std::wstring wideRoot = Widen(root);
  const bool drive = root[1] == ':';
  if (drive && GetDriveTypeW(wideRoot.c_str()) == DRIVE_NO_ROOT_DIR) {
    facts.reachable = false;
    return facts;
  }
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
  if (GetDiskFreeSpaceW(wideRoot.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters,
                        &clusters)) {
    facts.clusterBytes = sectorsPerCluster * bytesPerSector;
  } else if (!drive) {
    facts.reachable = false;
    return facts;
  }
  // The nearest existing folder, which may be another drive mounted there.
  std::wstring existing = NearestExistingFolder(Widen(folder));
  if (existing.size() < wideRoot.size()) existing = wideRoot;
  if (existing.back() != L'\\') existing += L'\\';
  ULARGE_INTEGER available;
  if (GetDiskFreeSpaceExW(existing.c_str(), &available, nullptr, nullptr))
    facts.freeBytes = available.QuadPart;
  return facts;
}

}  // namespace kq
