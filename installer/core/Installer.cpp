#include "installer/core/Installer.h"

#include <algorithm>

#include "installer/core/InstallerErrors.h"
#include "installer/core/PayloadArchive.h"
#include "installer/core/Registration.h"
#include "installer/core/RollbackJournal.h"
#include "installer/text/Text.h"
#include "installer/text/WindowsPaths.h"

namespace kq {
namespace {

std::string Megabytes(uint64_t bytes) {
  return Join({std::to_string((bytes + 1048575) / 1048576), " MB"});
}

[[noreturn]] void RaiseCannotWrite(const std::string& path) {
  RaiseInstallError({"The file ", path, " could not be written."});
}

void AddUnique(std::vector<std::string>& list, const std::string& path) {
  for (const std::string& p : list) {
    if (SameFileName(p, path)) return;
  }
  list.push_back(path);
}

// One install: the journal of its changes and what its record will say.
class InstallRun {
 public:
  InstallRun(InstallerPlatform& platform, InstallerUi& ui, InstallLog& log,
             const ProductDescription& product, const std::string& folder, InUsePolicy inUse,
             const TaskChoice& tasks)
      : platform_(platform),
        ui_(ui),
        log_(log),
        product_(product),
        folder_(folder),
        inUse_(inUse),
        journal_(platform, product.id, product.scope, product.x64) {
    // Only the tasks the product offers.
    for (const TaskSpec& t : product.tasks) tasks_.Set(t.task, tasks.Has(t.task));
  }

  void Execute(const InstallPlan& plan, TStream& payload) {
    try {
      Steps(plan, payload);
    } catch (const Exception& e) {
      log_.Line(Join({e.ClassName(), ": ", e.Message()}));
      Undo();
      throw;
    } catch (...) {
      Undo();
      throw;
    }
  }

 private:
  void Steps(const InstallPlan& plan, TStream& payload) {
    RecoverInterruptedRuns(platform_, product_.id, product_.name, product_.scope, product_.x64,
                           {folder_}, ProductRegistryKeys(product_), log_);
    earlier_ = FindEarlierInstall(platform_, product_, folder_, log_);
    CheckFreeSpace(plan);
    LogPlan(plan);
    SettleFilesInUse(platform_, ui_, log_, FilesToReplace(plan), inUse_, false);
    EnsureFolder(folder_, createdFolders_);
    ProtectMachineFolder();
    journal_.Begin(folder_);
    if (earlier_) MoveEarlierAside(*earlier_);
    for (const std::string& f : plan.folders) EnsureFolder(JoinPath(folder_, f), createdFolders_);
    InstallFiles(plan, payload);
    InstallUninstaller();
    CreateShortcuts();
    WriteRegistryValues();
    if (TouchesFileTypes()) platform_.AnnounceFileTypesChanged();
    UpdatePath();
    WriteRecord();
    WriteKey(plan);
    RunPrograms(plan);
    CheckCancel();
    for (const std::string& stayed : journal_.Commit())
      log_.Line(Join({"could not remove the backup ", stayed}));
    if (earlier_) RemoveEarlierLeftovers(*earlier_);
    log_.Line(Join({"installed ", std::to_string(plan.files.size()), " files into ", folder_}));
  }

  void CheckCancel() {
    if (ui_.CancelRequested()) throw EInstallCancelled();
  }

  // The whole plan in one block of the log, before the first change.
  void LogPlan(const InstallPlan& plan) {
    const auto count = [](size_t n, const char* one, const char* many) {
      return Join({std::to_string(n), " ", n == 1 ? one : many});
    };
    log_.Line(Join({"plan: install ", count(plan.files.size(), "file", "files"), " (",
                    std::to_string(plan.totalBytes), " bytes) into ", folder_}));
    if (earlier_)
      log_.Line(Join({"plan: replace ", earlier_->name, " ", earlier_->version, " in ",
                      earlier_->folder, " (", count(earlier_->files.size(), "file", "files"),
                      ", kept aside until the new version is in place)"}));
    if (!product_.shortcuts.empty())
      log_.Line(Join({"plan: ", count(product_.shortcuts.size(), "shortcut", "shortcuts"), " in ",
                      StartMenuFolder(platform_, product_.scope)}));
    if (!product_.registry.empty())
      log_.Line(Join(
          {"plan: write ", count(product_.registry.size(), "registry value", "registry values")}));
    if (!product_.fileTypes.empty()) {
      std::string types;
      for (const FileTypeSpec& t : product_.fileTypes)
        types += Join({types.empty() ? "" : ", ", t.extension});
      log_.Line(Join({"plan: open ", types, " files with the product"}));
    }
    if (tasks_.desktop)
      log_.Line(
          Join({"plan: shortcuts on the desktop ", DesktopFolder(platform_, product_.scope)}));
    if (tasks_.path)
      log_.Line(Join({"plan: add ", JoinPath(folder_, product_.pathFolder), " to PATH"}));
    log_.Line(Join({"plan: write ", kUninstallerName, ", ", kUninstallRecordName,
                    " and the Uninstall key ", product_.id}));
  }

  // The files already there that the install moves aside: the earlier
  // version's and those at the new files' places (a file may be named twice).
  std::vector<std::string> FilesToReplace(const InstallPlan& plan) const {
    std::vector<std::string> paths;
    if (earlier_) {
      for (const std::string& f : earlier_->files) paths.push_back(JoinPath(earlier_->folder, f));
    }
    for (const PlannedFile& file : plan.files) paths.push_back(JoinPath(folder_, file.path));
    return paths;
  }

  void CheckFreeSpace(const InstallPlan& plan) {
    std::string existing = folder_;
    while (platform_.Kind(existing) == PathKind::Missing && !IsPathRoot(existing) &&
           !ParentFolder(existing).empty())
      existing = ParentFolder(existing);
    const uint64_t free = platform_.FreeSpace(existing);
    if (free < plan.totalBytes)
      RaiseSaidError(TextId::NotEnoughSpace, {{"{folder}", folder_},
                                              {"{needed}", Megabytes(plan.totalBytes)},
                                              {"{free}", Megabytes(free)}});
  }

  // Creates `path` and the parents it lacks, noting each in the journal and
  // in `created`.
  // A per-machine product's folder outside the program folders has its
  // parent's permissions, or its own from before, which may let every user
  // change it (a second drive's root does): Uninstall.exe, the record and
  // the journal that elevated runs trust would be anyone's to swap. It gets
  // the program folders' permissions instead. A folder that was there before
  // has its own noted first, for the rollback, and kept in the record (from
  // the first install on), for the uninstall that leaves the folder.
  void ProtectMachineFolder() {
    if (product_.scope != InstallScope::Machine) return;
    for (const KnownFolder known : {KnownFolder::ProgramFiles, KnownFolder::ProgramFiles32}) {
      if (IsInside(folder_, platform_.KnownFolderPath(known))) return;
    }
    const bool made = !createdFolders_.empty() && SameFileName(createdFolders_.back(), folder_);
    if (!made) {
      const std::string before = platform_.FolderPermissions(folder_);
      if (!IsPermissionsText(before)) {
        log_.Line(Join({"left the permissions of ", folder_, ": they cannot be read"}));
        return;
      }
      journal_.ChangedPermissions(folder_, before);
      const bool earlierMadeIt =
          earlier_ && std::any_of(earlier_->folders.begin(), earlier_->folders.end(),
                                  [&](const std::string& f) { return SameFileName(f, folder_); });
      if (earlier_ && !earlier_->folderPermissions.empty()) {
        folderPermissions_ = earlier_->folderPermissions;
      } else if (!earlierMadeIt) {
        folderPermissions_ = before;
      }
    }
    platform_.RestrictToAdministrators(folder_);
    log_.Line(Join({"gave ", folder_, " the permissions of the program folders"}));
  }

  void EnsureFolder(const std::string& path, std::vector<std::string>& created) {
    std::vector<std::string> missing;
    for (std::string p = path; !p.empty() && !IsPathRoot(p); p = ParentFolder(p)) {
      const PathKind kind = platform_.Kind(p);
      if (kind == PathKind::Folder) break;
      if (kind == PathKind::File)
        RaiseSaidError(TextId::FolderIsFile, {{"{path}", p}});
      missing.push_back(p);
    }
    for (auto p = missing.rbegin(); p != missing.rend(); ++p) {
      journal_.CreatedFolder(*p);
      platform_.CreateFolder(*p);
      created.push_back(*p);
      log_.Line(Join({"created folder ", *p}));
    }
  }

  // Moves a file into the backup folder; it comes back on rollback.
  void MoveAside(const std::string& path) {
    const std::string backup = journal_.NextBackup();
    journal_.MovedAside(path, backup);
    platform_.RenameFile(path, backup);
  }

  // Frees `path` for a new file: an existing file is moved aside.
  void PrepareTarget(const std::string& path) {
    const PathKind kind = platform_.Kind(path);
    if (kind == PathKind::Folder)
      RaiseSaidError(TextId::FileIsFolder, {{"{path}", path}});
    if (kind == PathKind::File) {
      MoveAside(path);
      log_.Line(Join({"replacing ", path}));
    }
  }

  void MoveEarlierAside(const UninstallRecord& earlier) {
    log_.Line(Join({"replacing ", earlier.name, " ", earlier.version, " in ", earlier.folder}));
    std::vector<std::string> paths;
    for (const std::string& f : earlier.files) paths.push_back(JoinPath(earlier.folder, f));
    for (const std::string& link : earlier.shortcuts) {
      if (InShortcutPlace(platform_, earlier.scope, link)) paths.push_back(link);
    }
    paths.push_back(JoinPath(earlier.folder, kUninstallerName));
    paths.push_back(JoinPath(earlier.folder, kUninstallRecordName));
    for (const std::string& path : paths) {
      if (platform_.Kind(path) == PathKind::File) MoveAside(path);
    }
  }

  void InstallFiles(const InstallPlan& plan, TStream& payload) {
    payload.SetPosition(0);
    PayloadWalk walk(payload);
    uint64_t doneBefore = 0;
    for (const PlannedFile& file : plan.files) {
      if (!walk.Next())
        RaiseInstallError({"The setup file changed while it was read. Start it again."});
      const std::string path = JoinPath(folder_, file.path);
      CheckCancel();
      PrepareTarget(path);
      ui_.Progress({WorkStage::Installing, doneBefore, plan.totalBytes, file.path});
      {
        journal_.CreatedFile(path);
        const std::unique_ptr<TStream> out = platform_.OpenForWriting(path, CreateMode::New);
        try {
          walk.Expand(
              *out,
              [&](int64_t done) {
                ui_.Progress({WorkStage::Installing, doneBefore + static_cast<uint64_t>(done),
                              plan.totalBytes, file.path});
                return !ui_.CancelRequested();
              },
              file.sha256);
        } catch (const EInstallError&) {
          throw;
        } catch (const EInstallCancelled&) {
          throw;
        } catch (const EWriteError&) {
          RaiseCannotWrite(path);
        } catch (const Exception& e) {
          RaiseSetupDamaged({file.path, " cannot be read: ", e.Message()});
        }
      }
      platform_.SetModifiedTime(path, file.dosDateTime);
      doneBefore += static_cast<uint64_t>(file.size);
      files_.push_back(file.path);
      log_.Line(Join({"installed ", path, " (", std::to_string(file.size), " bytes)"}));
    }
    ui_.Progress({WorkStage::Installing, plan.totalBytes, plan.totalBytes, {}});
  }

  void InstallUninstaller() {
    const std::string target = JoinPath(folder_, kUninstallerName);
    PrepareTarget(target);
    const std::unique_ptr<TStream> engine = platform_.OpenForReading(platform_.ModulePath());
    journal_.CreatedFile(target);
    const std::unique_ptr<TStream> out = platform_.OpenForWriting(target, CreateMode::New);
    const int64_t size = engine->Size();
    try {
      if (size > 0) out->CopyFrom(*engine, size);
    } catch (const EWriteError&) {
      RaiseCannotWrite(target);
    }
    log_.Line(Join({"installed ", target}));
  }

  // The Start-menu shortcuts, and with the desktop task one on the desktop
  // for each, named by the last part of its name.
  void CreateShortcuts() {
    if (product_.shortcuts.empty()) return;
    const std::string startMenu = StartMenuFolder(platform_, product_.scope);
    for (const ShortcutSpec& s : product_.shortcuts)
      CreateShortcut(JoinPath(startMenu, Join({s.name, ".lnk"})), s.target);
    if (!tasks_.desktop) return;
    const std::string desktop = DesktopFolder(platform_, product_.scope);
    for (const ShortcutSpec& s : product_.shortcuts)
      CreateShortcut(JoinPath(desktop, Join({LastPart(s.name), ".lnk"})), s.target);
  }

  void CreateShortcut(const std::string& link, const std::string& installed) {
    // Two entries of the same last name share one desktop shortcut: the first's.
    for (const std::string& made : shortcuts_) {
      if (SameFileName(made, link)) return;
    }
    const std::string target = JoinPath(folder_, installed);
    EnsureFolder(ParentFolder(link), createdShortcutFolders_);
    PrepareTarget(link);
    journal_.CreatedFile(link);
    platform_.CreateShortcut(link, {target, ParentFolder(target), product_.name});
    shortcuts_.push_back(link);
    log_.Line(Join({"created shortcut ", link, " to ", target}));
  }

  // The path task: the product's folder appended to PATH of the scope. The
  // earlier version's entry is taken out first (this one's goes at the
  // end), and goes for good when this version adds none. The value keeps
  // its type; a missing one is made REG_EXPAND_SZ, as Windows keeps PATH.
  // The journal holds the value as it was, so a rollback puts it back to
  // the byte.
  void UpdatePath() {
    const std::string entry = tasks_.path ? JoinPath(folder_, product_.pathFolder) : "";
    const std::string earlierEntry = earlier_ ? earlier_->pathEntry : "";
    if (entry.empty() && earlierEntry.empty()) return;
    CheckCancel();
    const RegistryValueName value = PathValueName(product_.scope, product_.x64);
    std::optional<RegistryData> previous = platform_.ReadValue(value.key, value.name);
    if (previous && !IsRegistryText(previous->type))
      RaiseInstallError({"PATH cannot be changed: its value ", RegistryKeyText(value.key), "\\",
                         value.name, " holds no text."});
    const std::string before = previous ? previous->bytes : "";
    // The same folder as before, on PATH still: it keeps its place.
    if (!entry.empty() && SameFileName(entry, earlierEntry) &&
        AddPathEntry(before, entry) == before) {
      pathEntry_ = entry;
      pathValueCreated_ = earlier_->pathValueCreated;
      return;
    }
    std::string text = earlierEntry.empty() ? before : RemovePathEntry(before, earlierEntry);
    if (!entry.empty()) {
      const std::string added = AddPathEntry(text, entry);
      if (added != text) {
        pathEntry_ = entry;
        pathValueCreated_ = !previous || (!earlierEntry.empty() && earlier_->pathValueCreated);
      } else {
        log_.Line(Join({entry, " is on PATH already"}));
      }
      text = added;
    }
    if (previous ? text == before : text.empty()) return;
    pathChanged_ = true;
    const bool remove =
        text.empty() && earlier_ && earlier_->pathValueCreated && pathEntry_.empty();
    EnsureKey(value.key);
    journal_.ChangedValue(value, previous);
    if (remove) {
      platform_.DeleteValue(value.key, value.name);
    } else {
      platform_.WriteValue(value.key, value.name,
                           {previous ? previous->type : kRegExpandSz, std::move(text)});
    }
    platform_.AnnounceEnvironmentChanged();
    log_.Line(entry.empty() ? Join({"took ", earlierEntry, " out of PATH"})
                            : Join({"added ", entry, " to PATH"}));
  }

  // Creates `key` and the parents it lacks, noting each in the journal.
  void EnsureKey(const RegistryKeyPath& key) {
    std::vector<RegistryKeyPath> missing;
    for (RegistryKeyPath k = key; !k.path.empty() && !platform_.KeyExists(k); k = ParentKey(k))
      missing.push_back(k);
    for (auto k = missing.rbegin(); k != missing.rend(); ++k) {
      journal_.CreatedKey(*k);
      platform_.CreateKey(*k);
      createdKeys_.push_back(*k);
    }
  }

  static bool IsUnset(const RegistryData& data) {
    return data.bytes.empty() || (IsRegistryText(data.type) && data.bytes.find_first_not_of('\0') ==
                                                                   std::string::npos);
  }

  // This version or the one it replaces registers file types.
  bool TouchesFileTypes() const {
    return !product_.fileTypes.empty() || (earlier_ && kq::TouchesFileTypes(earlier_->registryValues));
  }

  bool EarlierCreated(const RegistryValueName& value) const {
    if (!earlier_) return false;
    const auto& list = earlier_->registryValues;
    return std::any_of(list.begin(), list.end(),
                       [&](const RegistryValueName& v) { return SameRegistryValue(v, value); });
  }

  // The [Registry] values, each one's earlier data noted first; a value the
  // earlier version made that this one no longer has goes.
  void WriteRegistryValues() {
    std::vector<RegistryValueName> written;
    for (const RegistrySpec& entry : product_.registry) {
      CheckCancel();
      const RegistryValueName value = ProductRegistryValue(product_, entry);
      EnsureKey(value.key);
      std::optional<RegistryData> previous = platform_.ReadValue(value.key, value.name);
      if (entry.onlyWhereUnset && previous && !IsUnset(*previous) && !EarlierCreated(value))
        continue;
      const bool ours = !previous || EarlierCreated(value) || entry.onlyWhereUnset;
      journal_.ChangedValue(value, std::move(previous));
      platform_.WriteValue(value.key, value.name, ProductRegistryData(product_, entry, folder_));
      if (ours) createdValues_.push_back(value);
      written.push_back(value);
      log_.Line(Join({"wrote the registry value ", RegistryKeyText(value.key), "\\",
                      value.name.empty() ? "@" : value.name}));
    }
    if (!earlier_) return;
    for (const RegistryValueName& old : earlier_->registryValues) {
      if (std::any_of(written.begin(), written.end(),
                      [&](const RegistryValueName& v) { return SameRegistryValue(v, old); }))
        continue;
      std::optional<RegistryData> previous = platform_.ReadValue(old.key, old.name);
      if (!previous) continue;
      journal_.ChangedValue(old, std::move(previous));
      if (platform_.DeleteValue(old.key, old.name))
        log_.Line(Join({"removed the registry value ", RegistryKeyText(old.key), "\\", old.name}));
    }
  }

  void WriteRecord() {
    UninstallRecord record;
    record.id = product_.id;
    record.name = product_.name;
    record.version = product_.version;
    record.scope = product_.scope;
    record.x64 = product_.x64;
    record.folder = folder_;
    record.files = files_;
    record.shortcuts = shortcuts_;
    record.folderPermissions = folderPermissions_;
    if (const Language* language = product_.language) record.language = language->Info().code;
    // Folders an earlier version made here stay the product's, so that
    // uninstalling this version removes them too.
    if (earlier_) {
      for (const std::string& f : earlier_->folders) {
        if (SameFileName(f, folder_) || IsInside(f, folder_) || IsInside(folder_, f))
          AddUnique(record.folders, f);
      }
      for (const std::string& f : earlier_->shortcutFolders) AddUnique(record.shortcutFolders, f);
    }
    for (const std::string& f : createdFolders_) AddUnique(record.folders, f);
    for (const std::string& f : createdShortcutFolders_) AddUnique(record.shortcutFolders, f);
    // Keys an earlier version made stay the product's as well.
    if (earlier_) record.registryKeys = earlier_->registryKeys;
    for (const RegistryKeyPath& k : createdKeys_) {
      if (std::none_of(record.registryKeys.begin(), record.registryKeys.end(),
                       [&](const RegistryKeyPath& r) { return SameRegistryKey(r, k); }))
        record.registryKeys.push_back(k);
    }
    record.registryValues = createdValues_;
    record.uninstallRuns = product_.uninstallRuns;
    record.tasks = tasks_;
    record.pathEntry = pathEntry_;
    record.pathValueCreated = pathValueCreated_;

    const std::string path = JoinPath(folder_, kUninstallRecordName);
    PrepareTarget(path);
    const std::string text = FormatUninstallRecord(record);
    recordDigest_ = UninstallRecordDigest(text);
    journal_.CreatedFile(path);
    const std::unique_ptr<TStream> out = platform_.OpenForWriting(path, CreateMode::New);
    try {
      out->WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
    } catch (const EWriteError&) {
      RaiseCannotWrite(path);
    }
  }

  void WriteKey(const InstallPlan& plan) {
    std::optional<RegistryValues> previous =
        platform_.ReadUninstallKey(product_.scope, product_.x64, product_.id);
    RegistryValues values = UninstallKeyValues(product_, folder_, plan.totalBytes);
    values.push_back({kRecordDigestValue, recordDigest_});
    // The earlier digest, for a rollback to put back; the commit drops it.
    if (previous) {
      const std::string* digest = TextValue(*previous, kRecordDigestValue);
      values.push_back(
          {kPreviousDigestValue, PreviousDigestText(platform_.ProcessId(), digest ? *digest : "")});
    }
    journal_.WroteUninstallKey(std::move(previous));
    platform_.WriteUninstallKey(product_.scope, product_.x64, product_.id, values);
    log_.Line(Join({"registered ", product_.id, " for ",
                    (product_.scope == InstallScope::User ? "this user" : "all users")}));
  }

  // The [Run] programs, in order, once everything else is in place. A
  // program is never stopped: a cancel waits for it to end, then undoes the
  // install (what the program itself changed stays).
  void RunPrograms(const InstallPlan& plan) {
    for (const RunSpec& entry : product_.runs) {
      CheckCancel();
      const std::string file = LastPart(entry.program);
      ui_.Progress({WorkStage::Installing, plan.totalBytes, plan.totalBytes,
                    Say(product_.language ? *product_.language : English(), TextId::Running,
                        {{"{file}", file}})});
      const int code =
          RunProductProgram(platform_, log_, entry, folder_, product_.name, product_.version);
      if (code != 0 && !entry.ignoreExit)
        RaiseInstallError({"The program ", file,
                           " that finishes the installation failed (exit code ",
                           std::to_string(code), ")."});
    }
  }

  // Folders and registry keys the earlier version made that the new one
  // left empty.
  void RemoveEarlierLeftovers(const UninstallRecord& earlier) {
    for (const auto* list : {&earlier.folders, &earlier.shortcutFolders}) {
      for (auto f = list->rbegin(); f != list->rend(); ++f) {
        if (platform_.Kind(*f) == PathKind::Folder && platform_.RemoveFolder(*f))
          log_.Line(Join({"removed the empty folder ", *f}));
      }
    }
    RemoveEmptyKeys(platform_, earlier.registryKeys, log_);
  }

  // Raises EInstallNotUndone, saying why the install stopped (the exception
  // being handled), when a change stays: the person must not be told that
  // nothing was changed.
  void Undo() {
    log_.Line(Join({"undoing ", std::to_string(journal_.Size()), " changes"}));
    const auto failures =
        journal_.Rollback([&](size_t done, size_t total, const std::string& item) {
          ui_.Progress({WorkStage::RollingBack, total - done, total, item});
        });
    for (const std::string& f : failures) log_.Line(Join({"could not undo: ", f}));
    if (TouchesFileTypes()) platform_.AnnounceFileTypesChanged();
    if (pathChanged_) platform_.AnnounceEnvironmentChanged();
    if (failures.empty()) {
      log_.Line("every change is undone");
      return;
    }
    throw EInstallNotUndone(std::current_exception());
  }

  InstallerPlatform& platform_;
  InstallerUi& ui_;
  InstallLog& log_;
  const ProductDescription& product_;
  const std::string folder_;
  const InUsePolicy inUse_;
  TaskChoice tasks_;
  RollbackJournal journal_;
  std::optional<UninstallRecord> earlier_;
  std::vector<std::string> createdFolders_;
  std::string folderPermissions_;  // the install folder's, before the first install
  std::vector<std::string> createdShortcutFolders_;
  std::vector<std::string> files_;
  std::vector<std::string> shortcuts_;
  std::vector<RegistryKeyPath> createdKeys_;
  std::vector<RegistryValueName> createdValues_;
  std::string recordDigest_;
  std::string pathEntry_;  // added to PATH by this run
  bool pathValueCreated_ = false;
  bool pathChanged_ = false;
};

}  // namespace

void Installer::Install(const ProductDescription& product, const InstallPlan& plan,
                        TStream& payload, const std::string& folder, const TaskChoice& tasks) {
  log_.Line(Join({"installing ", product.name, " ", product.version, " into ", folder}));
  InstallRun(platform_, ui_, log_, product, folder, inUse_, tasks).Execute(plan, payload);
}

}  // namespace kq
