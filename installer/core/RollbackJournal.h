// What an install has changed so far, so that it can be undone: files and
// folders it created, files it moved aside (into a backup folder) to put its
// own in their place, and the registry key it wrote. Rollback undoes the
// steps in reverse order; Commit keeps the changes and drops the backups.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "runtime/FunctionRef.h"
#include "installer/core/InstallerPlatform.h"

namespace kq {

class RollbackJournal {
 public:
  explicit RollbackJournal(InstallerPlatform& platform) : platform_(platform) {}
  RollbackJournal(const RollbackJournal&) = delete;
  RollbackJournal& operator=(const RollbackJournal&) = delete;

  void CreatedFolder(const std::string& path) { Add(Step::Kind::CreatedFolder, path); }
  // A file is noted before its first byte is written, so that a file cut
  // short by a failure goes as well.
  void CreatedFile(const std::string& path) { Add(Step::Kind::CreatedFile, path); }
  // A folder for backups: removed by Commit as well as by Rollback.
  void CreatedBackupFolder(const std::string& path) { Add(Step::Kind::CreatedBackupFolder, path); }
  // `original` was moved to `backup`; Rollback moves it back, Commit removes
  // the backup.
  void MovedAside(const std::string& original, const std::string& backup) {
    Add(Step::Kind::MovedAside, original, backup);
  }
  // The product's Uninstall key is about to be written; `previous` holds its
  // values before, if it existed.
  void WroteUninstallKey(InstallScope scope, const std::string& id,
                         std::optional<RegistryValues> previous) {
    Add(Step::Kind::WroteUninstallKey, id, {}, scope, std::move(previous));
  }

  // Called with (steps undone, steps in all) and the step's path.
  using Progress = FunctionRef<void(size_t done, size_t total, const std::string& item)>;
  // Undoes every step, newest first. A step that cannot be undone does not
  // stop the others; the returned lines say which failed.
  std::vector<std::string> Rollback(Progress progress = {});
  // Keeps the changes: removes the backups and the backup folders. Returns
  // the backups that stayed.
  std::vector<std::string> Commit();

  size_t Size() const { return steps_.size(); }

 private:
  struct Step {
    enum class Kind {
      CreatedFolder,
      CreatedFile,
      CreatedBackupFolder,
      MovedAside,
      WroteUninstallKey
    };
    Kind kind;
    std::string path;
    std::string backup;
    InstallScope scope = InstallScope::User;
    std::optional<RegistryValues> previous;
  };
  void Add(Step::Kind kind, const std::string& path, const std::string& backup = {},
           InstallScope scope = InstallScope::User,
           std::optional<RegistryValues> previous = std::nullopt) {
    steps_.push_back({kind, path, backup, scope, std::move(previous)});
  }
  bool Undo(const Step& step);

  InstallerPlatform& platform_;
  std::vector<Step> steps_;
};

}  // namespace kq
