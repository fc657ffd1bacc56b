#include "tools/engine/EngineInstall.h"

#include <windows.h>

#include "archive/InstCompressIntf.h"
#include "launcher/PayloadSearch.h"
#include "runtime/Exception.h"
#include "runtime/FileStream.h"

namespace kq {
namespace {

int32_t ReadLength(TStream& stream) {
  uint8_t bytes[4];
  stream.ReadBuffer(bytes, sizeof bytes);
  const int32_t length = detail::LoadLE32(bytes);
  if (length < 0) throw EReadError();
  return length;
}

std::string NewTempFile() {
  char folder[MAX_PATH + 1] = {};
  char name[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathA(MAX_PATH, folder);
  if (length == 0 || length >= MAX_PATH || GetTempFileNameA(folder, "KQD", 0, name) == 0)
    throw EFCreateError(folder);
  return name;
}

// Deletes the file when it goes out of scope.
class TemporaryFile {
 public:
  TemporaryFile() : path_(NewTempFile()) {}
  ~TemporaryFile() { DeleteFileA(path_.c_str()); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Creates the folders of `path` below `base`.
void MakeFoldersFor(const std::string& base, const std::string& path) {
  for (size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1))
    CreateDirectoryA((base + path.substr(0, at)).c_str(), nullptr);
}

}  // namespace

void InstallPayload(const std::string& setupPath, const std::string& targetFolder,
                    const LogLine& log) {
  const int32_t payloadOffset = FindPayloadOffset(setupPath);
  if (payloadOffset < 1) throw Exception("No setup data in " + setupPath);

  TemporaryFile archive;
  {
    TFileStream setup(setupPath, FileMode::OpenReadShared);
    setup.SetPosition(payloadOffset);
    const int32_t block1Length = ReadLength(setup);
    setup.Seek(block1Length, SeekOrigin::Current);
    const int32_t block2Length = ReadLength(setup);
    TFileStream copy(archive.Path(), FileMode::Create);
    if (block2Length > 0) copy.CopyFrom(setup, block2Length);
  }

  CreateDirectoryA(targetFolder.c_str(), nullptr);
  std::vector<std::string> done;
  for (const std::string& name : ListEntryNames(archive.Path())) {
    bool seen = false;
    for (const std::string& d : done) seen = seen || TKQInstCompress::NamesMatch(d, name);
    if (seen) continue;  // every entry of a name went into its file already
    done.push_back(name);
    if (!IsSafeEntryName(name)) {
      log("skipped " + name + ": not a relative path");
      continue;
    }
    MakeFoldersFor(targetFolder, name);
    TFileStream file(targetFolder + name, FileMode::Create);
    ExpandArchiveFile(archive.Path(), file, name);
    log("installed " + name + " (" + std::to_string(file.Size()) + " bytes)");
  }
}

std::vector<std::string> ListEntryNames(const std::string& archivePath) {
  TFileStream archive(archivePath, FileMode::OpenReadExclusive);
  TKQInstCompress reader;
  ArchiveHeader header;
  String methodId;
  reader.ReadArchiveHeader(archive, header, methodId);

  std::vector<std::string> names;
  int32_t runningTotal = 0;
  EntryHeader record;
  String name;
  while (reader.ReadEntryHeader(archive, record, name) && record.CompressedSize >= 0 &&
         runningTotal < header.TotalSize) {
    names.push_back(name);
    archive.Seek(record.CompressedSize, SeekOrigin::Current);
    runningTotal = static_cast<int32_t>(static_cast<uint32_t>(runningTotal) +
                                        static_cast<uint32_t>(record.ExpandedSize));
  }
  return names;
}

bool IsSafeEntryName(const std::string& name) {
  if (name.empty() || name.find(':') != std::string::npos) return false;
  size_t start = 0;
  for (;;) {
    const size_t end = name.find_first_of("\\/", start);
    const std::string part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

}  // namespace kq
