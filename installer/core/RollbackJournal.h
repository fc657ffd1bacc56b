// What an install has changed so far, so that it can be undone: files and
// folders it created, files it moved aside (into its backup folder) to put
// its own in their place, the Uninstall key it wrote, and the registry keys
// it created and values it wrote or removed. Rollback undoes the
// steps in reverse order; Commit keeps the changes and drops the backups.
//
// From Begin on, the steps are also kept in a journal file in the backup
// folder, each one written through to the disk before the change it names
// is made, so that a run killed half-way leaves behind what it takes to undo
// it (ReplayJournal). The file is removed once the run is committed or
// rolled back completely. It holds UTF-8 lines, each ending in LF, with
// fields separated by TAB, where %, TAB, CR and LF are written as %25, %09,
// %0D and %0A:
//
//   KQInstall journal 1 process <id of the process that writes it>
//   product   <product Id>   user|machine [x64]   (x64: its Uninstall key is in the 64-bit view)
//   folder    <path>                    a folder created
//   file      <path>                    a file created
//   moved     <path>   <backup>         a file moved into the backup folder
//   key       absent                    the Uninstall key is written; before, it
//   key       present  <name> s<text>|d<number> ...   was missing or held these values
//   regkey    <key>                     a registry key created (HKCU\path, HKLM64\path, ...)
//   value     <key>  <name>  absent     a registry value written or removed; before, it
//   value     <key>  <name>  present <type> <hex bytes>   was missing or held this
//   permissions <folder>  <text>        the install folder's permissions are set; before,
//                                       they were these (security descriptor text)
//   commit                              the run is done: only the backups go
//
// A last line without its LF was cut short by the kill and is ignored.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "installer/core/InstallLog.h"
#include "installer/core/InstallerPlatform.h"
#include "installer/core/UninstallRecord.h"
#include "installer/text/Text.h"
#include "runtime/FunctionRef.h"

namespace kq {

inline constexpr char kBackupFolderPrefix[] = "~KQInstall-backup-";
inline constexpr char kJournalName[] = "journal.txt";

class RollbackJournal {
 public:
  RollbackJournal(InstallerPlatform& platform, std::string productId, InstallScope scope, bool x64)
      : platform_(platform),
        productId_(std::move(productId)),
        scope_(scope),
        x64_(x64),
        process_(std::to_string(platform.ProcessId())) {}
  RollbackJournal(const RollbackJournal&) = delete;
  RollbackJournal& operator=(const RollbackJournal&) = delete;

  // Creates the backup folder in the install folder `folder`, and in it the
  // journal file with the steps noted so far. Raises EInstallError.
  void Begin(const std::string& folder);
  // A new name in the backup folder for a file to move aside.
  std::string NextBackup();

  // Each is noted before the change is made.
  void CreatedFolder(const std::string& path) { Add({Step::Kind::CreatedFolder, path}); }
  void CreatedFile(const std::string& path) { Add({Step::Kind::CreatedFile, path}); }
  // `original` is moved to `backup`; Rollback moves it back, Commit removes
  // the backup.
  void MovedAside(const std::string& original, const std::string& backup) {
    Add({Step::Kind::MovedAside, original, backup});
  }
  // The product's Uninstall key is written; `previous` holds its values
  // before, if it existed.
  void WroteUninstallKey(std::optional<RegistryValues> previous) {
    Add({Step::Kind::WroteUninstallKey, {}, {}, std::move(previous)});
  }

  // The registry key `key` is created.
  void CreatedKey(const RegistryKeyPath& key) {
    Add({Step::Kind::CreatedKey, RegistryKeyText(key), {}, {}, {key, {}}});
  }
  // The value `name` of `key` is written or removed; `previous` is its data
  // before, if it existed.
  void ChangedValue(const RegistryValueName& value, std::optional<RegistryData> previous) {
    Add({Step::Kind::ChangedValue,
         Join({RegistryKeyText(value.key), "\\", value.name}),
         {},
         {},
         value,
         std::move(previous)});
  }

  // The permissions of the install folder `folder` are set; `previous` is
  // their text before.
  void ChangedPermissions(const std::string& folder, std::string previous) {
    Add({Step::Kind::ChangedPermissions, folder, {}, {}, {}, {}, std::move(previous)});
  }

  // Called with (steps undone, steps in all) and the step's path.
  using Progress = FunctionRef<void(size_t done, size_t total, const std::string& item)>;
  // Undoes every step, newest first, then removes the journal and the backup
  // folder. A step that cannot be undone does not stop the others; the
  // returned lines say which failed, and the journal then stays for the next
  // run.
  std::vector<std::string> Rollback(Progress progress = {});
  // Keeps the changes: notes so in the journal (raises EInstallError when it
  // cannot), then removes the backups, the journal and the backup folder.
  // Returns the backups that stayed; the journal then stays with them, for
  // the next run to remove them.
  std::vector<std::string> Commit();

  size_t Size() const { return steps_.size(); }

  // How ReplayJournal ended: the journal is another's and was left alone; its
  // run was rolled back; nothing was left to undo (the run had committed, or
  // was killed before its first step) and what it left is removed, backups
  // that stay are left for the next run; it could not be finished.
  enum class Replayed { NotOurs, RolledBack, Cleared, Unfinished };
  // Finishes the run that left the journal `text` in `backupFolder` (in an
  // install folder) and was killed: rolls it back, or, when it had committed, removes
  // its backups. The journal is hostile data: it must be the product's (`id`
  // and `scope`), every path in it must lie inside one of `roots`, the
  // first of which is the install folder that holds `backupFolder` (and
  // every backup inside the backup folder), a created folder may also be the
  // install folder or one of its parents; any other line is refused and
  // logged, never followed. A registry key or value must be one of
  // `keys` (those the product may touch) or of the earlier version's record
  // that the run moved aside, if the product's key vouches for that record;
  // a key made may also be a parent of one. Only the caller's run of the product may be going on (it holds
  // the product's lock).
  static Replayed ReplayJournal(InstallerPlatform& platform, const std::string& id,
                                InstallScope scope, bool x64, const std::string& backupFolder,
                                std::string_view text, const std::vector<std::string>& roots,
                                const std::vector<RegistryKeyPath>& keys, InstallLog& log);

 private:
  struct Step {
    enum class Kind {
      CreatedFolder,
      CreatedFile,
      MovedAside,
      WroteUninstallKey,
      CreatedKey,
      ChangedValue,
      ChangedPermissions
    };
    Kind kind = Kind::CreatedFile;
    std::string path = {};  // for the registry's steps, the key or value as text
    std::string backup = {};
    std::optional<RegistryValues> previous = {};
    RegistryValueName value = {};  // the key alone for CreatedKey
    std::optional<RegistryData> previousData = {};
    std::string previousPermissions = {};
  };
  static std::string StepLine(const Step& step);
  // Reads a step line of a journal into the steps, or notes the commit;
  // returns why the line is refused, or nullptr. `roots` starts with the
  // install folder.
  const char* TakeStep(std::string_view line, const std::vector<std::string>& roots,
                       const std::vector<RegistryKeyPath>& keys, bool& committed);
  void Add(Step step);
  void WriteLine(const std::string& line);
  bool Undo(const Step& step);
  // Removes the journal, then the backup folder and the created folders
  // that hold it; false when the backup folder stays.
  bool RemoveJournal(const std::vector<std::string>& holders);

  InstallerPlatform& platform_;
  std::string productId_;
  InstallScope scope_;
  bool x64_;
  std::string process_;  // of the run that writes the journal, decimal
  std::string keyDigest_;  // a replay's: the record's digest to put back
  std::string backupFolder_;
  std::string journalPath_;
  std::unique_ptr<TStream> file_;
  std::vector<Step> steps_;
  int backups_ = 0;
};

// Finishes the runs of the product (`id`, `name`, `scope`, `x64`) that were killed
// and left a journal in a backup folder in one of `folders` or in the
// folder its Uninstall key names: rolls them back, or removes the backups of
// one that had committed. `keys` are the registry keys the product may touch
// (see ReplayJournal). Returns how many were rolled back; raises
// EInstallError when one cannot be finished, so that nothing is built on
// it. The caller holds the product's lock.
int RecoverInterruptedRuns(InstallerPlatform& platform, const std::string& id,
                           const std::string& name, InstallScope scope, bool x64,
                           std::vector<std::string> folders,
                           const std::vector<RegistryKeyPath>& keys, InstallLog& log);

}  // namespace kq
