// Writing files safely: a folder held open, so that names below it are
// resolved from it level by level without following symbolic links; a new
// file written under a temporary name and renamed into place only when it is
// complete; and the target of a command that writes one file.
#pragma once

#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tools/hostfiles/SystemFile.h"
#include "tools/hostfiles/TempFiles.h"

namespace kq {

class OutputFolder {
 public:
  // An existing folder; `path` may lead through links (the user chose it).
  explicit OutputFolder(const std::filesystem::path& path);
  OutputFolder(OutputFolder&&) = default;
  OutputFolder& operator=(OutputFolder&&) = default;

  // The subfolder `name`, or nothing when it does not exist. A link or a
  // file in its place is refused with an exception.
  std::optional<OutputFolder> Open(const std::string& name) const;
  // The same, creating the subfolder when it does not exist.
  OutputFolder OpenOrCreate(const std::string& name) const;
  // What lies at `name` in this folder; a link is not followed.
  FileInfo Probe(const std::string& name) const;

  const std::filesystem::path& Path() const { return path_; }
  int Descriptor() const { return fd_.Get(); }

 private:
  OutputFolder(UniqueDescriptor fd, std::filesystem::path path)
      : fd_(std::move(fd)), path_(std::move(path)) {}
  std::optional<OutputFolder> OpenChild(const std::string& name, bool create) const;

  UniqueDescriptor fd_;  // unused on Windows, where names are resolved by path
  std::filesystem::path path_;
};

// A new file in a folder, written under a temporary name (removed again when
// the object goes without a commit, and on an interrupt).
class PendingFile {
 public:
  PendingFile(const OutputFolder& folder, std::string name);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  TStream& Stream() { return *file_; }
  // The modification time the file gets when it is committed.
  void SetModified(std::time_t time) { modified_ = time; }
  // Gives the file its name. With `replace`, a file of that name is replaced
  // and its permission bits go to the new one; without, a file that has
  // appeared under the name meanwhile is left alone and the commit raises.
  void Commit(bool replace);

 private:
  UniqueDescriptor folder_;
  std::filesystem::path folderPath_;
  std::string name_;
  std::string tempName_;
  std::unique_ptr<SystemFile> file_;
  std::unique_ptr<TempRegistration> registration_;
  std::optional<std::time_t> modified_;
  bool committed_ = false;
};

// The one file a command writes: written beside `target` under a temporary
// name, renamed over it by Commit, so the target is either left as it was or
// replaced whole, with its permission bits kept.
class AtomicOutputFile {
 public:
  explicit AtomicOutputFile(const std::filesystem::path& target);
  TStream& Stream() { return pending_.Stream(); }
  void Commit() { pending_.Commit(true); }

 private:
  OutputFolder folder_;
  PendingFile pending_;
};

}  // namespace kq
