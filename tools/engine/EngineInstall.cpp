/*
 * Installs payload block 2 of a setup file. The setup marker gives the payload's start, block 1 is
 * skipped by its length prefix, and block 2 is copied to a temporary file. Each distinct entry
 * name of that archive is then expanded into a file below the target folder. A TemporaryFile owns
 * the copy, so it is deleted however InstallPayload ends. ListEntryNames walks the archive once
 * for the names, and each file is then expanded from the archive by name.
 */
#include "tools/engine/EngineInstall.h"

#include <windows.h>

#include "archive/EntryNames.h"
#include "archive/InstCompressIntf.h"
#include "layout/MarkerSearch.h"
#include "layout/SetupLayout.h"
#include "runtime/Exception.h"
#include "runtime/FileStream.h"

namespace kq {
namespace {

// A block length cut off by the end of the file, or a negative one, is
// refused like a block cut short.
int32_t ReadLength(TStream& stream) {
  const BlockLength length = ReadBlockLength(stream);
  if (!length.complete || length.value < 0) throw EReadError();
  return length.value;
}

int32_t FindPayloadOffset(const std::string& setupPath) {
  TFileStream setup(setupPath, FileMode::OpenReadShared);
  return SearchForMarker(setup, SetupMarker()).Offset();
}

std::string NewTempFile() {
  char folder[MAX_PATH + 1] = {};
  char name[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathA(MAX_PATH, folder);
  // GetTempPathA returns 0 on failure and the needed size when the buffer is too small, so both
  // are refused. GetTempFileNameA with 0 also creates the empty file.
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

// The entry's file below `base`, creating its folders on the way. Both
// separators the name may use become backslashes.
std::string EntryFilePath(const std::string& base, const std::string& name) {
  std::string path = base;
  // Example: base "C:\T\" and name "docs/a.txt" create the folder "C:\T\docs" and give
  // "C:\T\docs\a.txt".
  const std::vector<std::string> parts = NameParts(name);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      CreateDirectoryA(path.c_str(), nullptr);
      path += '\\';
    }
    path += parts[i];
  }
  return path;
}

}  // namespace

void InstallPayload(const std::string& setupPath, const std::string& targetFolder,
                    const LogLine& log) {
  const int32_t payloadOffset = FindPayloadOffset(setupPath);
  if (payloadOffset < 1) throw Exception("No setup data in " + setupPath);

  TemporaryFile archive;
  {
    // The scope closes both streams before ListEntryNames opens the archive again, exclusively.
    TFileStream setup(setupPath, FileMode::OpenReadShared);
    setup.SetPosition(payloadOffset);
    const int32_t block1Length = ReadLength(setup);
    // The seek is relative to just after block 1's length field, which lands on block 2's length.
    setup.Seek(block1Length, SeekOrigin::Current);
    const int32_t block2Length = ReadLength(setup);
    TFileStream copy(archive.Path(), FileMode::Create);
    if (block2Length > 0) copy.CopyFrom(setup, block2Length);
  }

  CreateDirectoryA(targetFolder.c_str(), nullptr);
  std::vector<std::string> done;
  for (const std::string& name : ListEntryNames(archive.Path())) {
    bool seen = false;
    for (const std::string& d : done) seen = seen || NamesMatch(d, name);
    if (seen) continue;  // every entry of a name went into its file already
    done.push_back(name);
    // A refused name is already in done, so later entries of the same name are skipped without
    // another log line.
    if (const char* why = UnsafeNameReason(name)) {
      log("skipped " + name + ": " + why);
      continue;
    }
    TFileStream file(EntryFilePath(targetFolder, name), FileMode::Create);
    ExpandArchiveFile(archive.Path(), file, name);
    log("installed " + name + " (" + std::to_string(file.Size()) + " bytes)");
  }
}

std::vector<std::string> ListEntryNames(const std::string& archivePath) {
  TFileStream archive(archivePath, FileMode::OpenReadExclusive);
  TKQInstCompress reader;
  EntryCursor cursor = reader.StartWalk(archive);
  std::vector<std::string> names;
  while (cursor.Next()) names.push_back(cursor.Entry().name);
  return names;
}

}  // namespace kq
