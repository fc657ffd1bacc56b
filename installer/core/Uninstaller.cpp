#include "installer/core/Uninstaller.h"

#include "installer/core/InstallerErrors.h"
#include "installer/core/Registration.h"
#include "installer/text/Text.h"
#include "installer/text/WindowsPaths.h"

namespace kq {
namespace {

// How long RemoveUninstaller waits for Uninstall.exe to become free.
constexpr int kRemoveAttempts = 100;
constexpr uint32_t kRemovePauseMs = 100;

// `path` as Windows resolves it: the nearest part of it that exists with
// every link and junction followed, and the rest as it stands.
std::string ResolvedPath(InstallerPlatform& platform, const std::string& path) {
  if (IsPathRoot(path) || platform.Kind(path) != PathKind::Missing)
    return platform.FinalPath(path);
  const std::string parent = ParentFolder(path);
  if (parent.empty()) return path;
  return JoinPath(ResolvedPath(platform, parent), LastPart(path));
}

}  // namespace

void Uninstaller::UseOwnFolder(UninstallRecord& record, const std::string& folder) {
  if (SameFileName(ResolvedPath(platform_, record.folder), ResolvedPath(platform_, folder))) return;
  log_.Line(Join({"the record names ", record.folder, "; removing the product from ", folder,
                  ", where the uninstaller is, and leaving the shortcuts, the registry and the "
                  "Uninstall key of ", record.folder}));
  std::erase_if(record.folders, [&](const std::string& f) {
    return !SameFileName(f, folder) && !IsInside(f, folder) && !IsInside(folder, f);
  });
  record.folder = folder;
  record.folderPermissions.clear();
  record.shortcuts.clear();
  record.shortcutFolders.clear();
}

void Uninstaller::RefusePathsThatLeadElsewhere(const UninstallRecord& record) {
  const auto within = [&](const std::string& path, const std::string& folder) {
    const std::string resolved = ResolvedPath(platform_, ParentFolder(path));
    return SameFileName(resolved, folder) || IsInside(resolved, folder);
  };
  const auto refuse = [&](const std::string& path, const std::string& folder) {
    RaiseInstallError({"The uninstall information of ", record.name, " names ", path,
                       ", which leads outside ", folder,
                       " (through a link or junction made since the install), so nothing was "
                       "removed."});
  };
  const std::string folder = ResolvedPath(platform_, record.folder);
  for (const std::string& file : record.files) {
    if (!within(JoinPath(record.folder, file), folder))
      refuse(JoinPath(record.folder, file), record.folder);
  }
  const std::string startMenu = StartMenuFolder(platform_, record.scope);
  const std::string resolvedMenu = ResolvedPath(platform_, startMenu);
  for (const std::string& link : record.shortcuts) {
    if (IsInside(link, startMenu) && !within(link, resolvedMenu)) refuse(link, startMenu);
  }
}

RemovalOutcome Uninstaller::RemoveProduct(const UninstallRecord& record, const Language& language) {
  log_.Line(Join({"uninstalling ", record.name, " ", record.version, " from ", record.folder}));
  RefusePathsThatLeadElsewhere(record);
  // The key and the registry values are this folder's only while the key
  // names it: the product may have been installed again elsewhere since, or
  // this is a copy of its folder.
  bool ours = true;
  if (const auto values = platform_.ReadUninstallKey(record.scope, record.x64, record.id)) {
    for (const RegistryValue& v : *values) {
      const auto* location = std::get_if<std::string>(&v.data);
      if (v.name == "InstallLocation" && location && !SameFileName(*location, record.folder))
        ours = false;
    }
  }
  UninstallRecord stayed = record;
  stayed.files.clear();
  stayed.shortcuts.clear();
  stayed.uninstallRuns.clear();
  RemovalOutcome outcome;
  const uint64_t total = record.files.size() + record.shortcuts.size();
  uint64_t done = 0;
  // The [UninstallRun] programs, before anything goes; one that fails does
  // not stop the uninstall.
  for (const RunSpec& entry : record.uninstallRuns) {
    const std::string file = LastPart(entry.program);
    ui_.Progress(
        {WorkStage::Uninstalling, 0, total, Say(language, TextId::Running, {{"{file}", file}})});
    try {
      const int code =
          RunProductProgram(platform_, log_, entry, record.folder, record.name, record.version);
      if (code != 0 && !entry.ignoreExit) log_.Line(Join({file, " failed; the uninstall goes on"}));
    } catch (const EInstallError& e) {
      log_.Line(Join({"could not run ", file, ": ", e.Message(), " ", e.Detail()}));
    }
  }
  // `as` is the name the record keeps; the person sees files as the install
  // showed them (relative to the folder) and shortcuts by their name.
  auto remove = [&](const std::string& path, std::vector<std::string>& keep,
                    const std::string& as) {
    ui_.Progress({WorkStage::Uninstalling, done++, total, as == path ? LastPart(path) : as});
    if (platform_.Kind(path) != PathKind::File) return;
    if (platform_.RemoveFile(path)) {
      log_.Line(Join({"removed ", path}));
    } else if (record.scope == InstallScope::Machine && platform_.RemoveAtRestart(path)) {
      outcome.atRestart.push_back(as);
      log_.Line(Join({"in use: ", path, " is removed when Windows restarts"}));
    } else {
      keep.push_back(as);
      outcome.stayed.push_back(as);
      log_.Line(Join({"could not remove ", path}));
    }
  };

  for (const std::string& link : record.shortcuts) {
    if (InShortcutPlace(platform_, record.scope, link)) {
      remove(link, stayed.shortcuts, link);
    } else {
      log_.Line(Join({"leaving ", link, ": neither in the Start menu nor on the desktop"}));
    }
  }
  RemoveEmptyFolders(record.shortcutFolders);
  for (const std::string& file : record.files)
    remove(JoinPath(record.folder, file), stayed.files, file);
  RemoveEmptyFolders(record.folders);
  ui_.Progress({WorkStage::Uninstalling, total, total, {}});
  if (!outcome.atRestart.empty()) RemoveFoldersAtRestart(record);

  const std::string recordPath = JoinPath(record.folder, kUninstallRecordName);
  if (!stayed.files.empty() || !stayed.shortcuts.empty()) {
    const std::string text = FormatUninstallRecord(stayed);
    platform_.OpenForWriting(recordPath, CreateMode::Replace)
        ->WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
    // The key vouches for the new record, so that the next attempt reads it.
    if (auto values = platform_.ReadUninstallKey(record.scope, record.x64, record.id);
        values && ours) {
      for (RegistryValue& v : *values) {
        if (v.name == kRecordDigestValue) v.data = UninstallRecordDigest(text);
      }
      platform_.WriteUninstallKey(record.scope, record.x64, record.id, *values);
    }
    log_.Line(Join({"kept the record of the ",
                    std::to_string(stayed.files.size() + stayed.shortcuts.size()),
                    " files that stayed, for another attempt"}));
    return outcome;
  }

  if (ours && platform_.DeleteUninstallKey(record.scope, record.x64, record.id))
    log_.Line(Join({"removed the Uninstall key ", record.id}));
  if (ours) {
    for (const RegistryValueName& v : record.registryValues) {
      if (platform_.ReadValue(v.key, v.name) && platform_.DeleteValue(v.key, v.name))
        log_.Line(Join({"removed the registry value ", RegistryKeyText(v.key), "\\", v.name}));
    }
    RemovePathEntry(record);
    RemoveEmptyKeys(platform_, record.registryKeys, log_);
    if (TouchesFileTypes(record.registryValues)) platform_.AnnounceFileTypesChanged();
  } else {
    log_.Line(Join({"left the Uninstall key ", record.id,
                    " and the registry values: the key names another folder"}));
  }
  platform_.RemoveFile(recordPath);
  return outcome;
}

// After the files Windows removes when it restarts, the folders that held
// them, the deepest first; one that still holds anything then stays.
void Uninstaller::RemoveFoldersAtRestart(const UninstallRecord& record) {
  for (const auto* list : {&record.shortcutFolders, &record.folders}) {
    for (auto f = list->rbegin(); f != list->rend(); ++f) {
      if (platform_.Kind(*f) == PathKind::Folder && platform_.RemoveAtRestart(*f))
        log_.Line(Join({"the folder ", *f, " is removed when Windows restarts, if empty"}));
    }
  }
}

void Uninstaller::RemovePathEntry(const UninstallRecord& record) {
  if (record.pathEntry.empty()) return;
  const RegistryValueName value = PathValueName(record.scope, record.x64);
  const std::optional<RegistryData> now = platform_.ReadValue(value.key, value.name);
  if (!now || !IsRegistryText(now->type)) return;
  const std::string text = kq::RemovePathEntry(now->bytes, record.pathEntry);
  if (text == now->bytes) return;
  // A value the product made goes when nothing else is left in it.
  try {
    if (text.empty() && record.pathValueCreated) {
      platform_.DeleteValue(value.key, value.name);
    } else {
      platform_.WriteValue(value.key, value.name, {now->type, text});
    }
  } catch (const EInstallError& e) {
    log_.Line(Join({"could not take ", record.pathEntry, " out of PATH: ", e.Message()}));
    return;
  }
  platform_.AnnounceEnvironmentChanged();
  log_.Line(Join({"took ", record.pathEntry, " out of PATH"}));
}

void Uninstaller::RemoveUninstaller(const UninstallRecord& record) {
  const std::string uninstaller = JoinPath(record.folder, kUninstallerName);
  for (int attempt = 0; platform_.Kind(uninstaller) == PathKind::File; ++attempt) {
    if (platform_.RemoveFile(uninstaller)) break;
    if (attempt == kRemoveAttempts) {
      log_.Line(Join({"could not remove ", uninstaller}));
      return;
    }
    platform_.Pause(kRemovePauseMs);
  }
  RemoveEmptyFolders(record.folders);
  // A folder that was there before the install, and stays, gets its own
  // permissions back.
  if (!record.folderPermissions.empty() && platform_.Kind(record.folder) == PathKind::Folder) {
    try {
      platform_.SetFolderPermissions(record.folder, record.folderPermissions);
      log_.Line(Join({"gave ", record.folder, " its permissions from before the install back"}));
    } catch (const EInstallError& e) {
      log_.Line(Join({"could not give ", record.folder, " its permissions back: ", e.Message()}));
    }
  }
  log_.Line(Join({record.name, " is removed"}));
}

void Uninstaller::RemoveEmptyFolders(const std::vector<std::string>& folders) {
  for (auto f = folders.rbegin(); f != folders.rend(); ++f) {
    if (platform_.Kind(*f) == PathKind::Folder && platform_.RemoveFolder(*f))
      log_.Line(Join({"removed folder ", *f}));
  }
}

}  // namespace kq
