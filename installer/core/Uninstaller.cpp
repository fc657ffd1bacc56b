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

}  // namespace

bool Uninstaller::RemoveProduct(const UninstallRecord& record) {
  log_.Line(Join({"uninstalling ", record.name, " ", record.version, " from ", record.folder}));
  UninstallRecord stayed = record;
  stayed.files.clear();
  stayed.shortcuts.clear();
  stayed.uninstallRuns.clear();
  const uint64_t total = record.files.size() + record.shortcuts.size();
  uint64_t done = 0;
  // The [UninstallRun] programs, before anything goes; one that fails does
  // not stop the uninstall.
  for (const RunSpec& entry : record.uninstallRuns) {
    const std::string file = LastPart(entry.program);
    const LanguageInfo* spoken = FindLanguage(record.language);
    ui_.Progress({WorkStage::Uninstalling, 0, total,
                  Say(spoken && !record.languageTexts.empty()
                          ? Language(*spoken, record.languageTexts)
                          : English(),
                      TextId::Running, {{"{file}", file}})});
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
    } else {
      keep.push_back(as);
      log_.Line(Join({"could not remove ", path}));
    }
  };

  const std::string startMenu = StartMenuFolder(platform_, record.scope);
  for (const std::string& link : record.shortcuts) {
    if (IsInside(link, startMenu)) {
      remove(link, stayed.shortcuts, link);
    } else {
      log_.Line(Join({"leaving ", link, ": not in the Start menu"}));
    }
  }
  RemoveEmptyFolders(record.shortcutFolders);
  for (const std::string& file : record.files)
    remove(JoinPath(record.folder, file), stayed.files, file);
  RemoveEmptyFolders(record.folders);
  ui_.Progress({WorkStage::Uninstalling, total, total, {}});

  const std::string recordPath = JoinPath(record.folder, kUninstallRecordName);
  if (!stayed.files.empty() || !stayed.shortcuts.empty()) {
    const std::string text = FormatUninstallRecord(stayed);
    platform_.OpenForWriting(recordPath, CreateMode::Replace)
        ->WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
    // The key vouches for the new record, so that the next attempt reads it.
    if (auto values = platform_.ReadUninstallKey(record.scope, record.x64, record.id)) {
      for (RegistryValue& v : *values) {
        if (v.name == kRecordDigestValue) v.data = UninstallRecordDigest(text);
      }
      platform_.WriteUninstallKey(record.scope, record.x64, record.id, *values);
    }
    log_.Line(Join({"kept the record of the ",
                    std::to_string(stayed.files.size() + stayed.shortcuts.size()),
                    " files that stayed, for another attempt"}));
    return false;
  }

  // The key goes only when it still points here: the product may have been
  // installed again elsewhere since.
  bool ours = true;
  if (const auto values = platform_.ReadUninstallKey(record.scope, record.x64, record.id)) {
    for (const RegistryValue& v : *values) {
      const auto* location = std::get_if<std::string>(&v.data);
      if (v.name == "InstallLocation" && location && !SameFileName(*location, record.folder))
        ours = false;
    }
    if (ours && platform_.DeleteUninstallKey(record.scope, record.x64, record.id))
      log_.Line(Join({"removed the Uninstall key ", record.id}));
  }
  if (ours) {
    for (const RegistryValueName& v : record.registryValues) {
      if (platform_.ReadValue(v.key, v.name) && platform_.DeleteValue(v.key, v.name))
        log_.Line(Join({"removed the registry value ", RegistryKeyText(v.key), "\\", v.name}));
    }
    RemoveEmptyKeys(platform_, record.registryKeys, log_);
    if (TouchesFileTypes(record.registryValues)) platform_.AnnounceFileTypesChanged();
  } else {
    log_.Line(Join({"left the Uninstall key ", record.id,
                    " and the registry values: the key names another folder"}));
  }
  platform_.RemoveFile(recordPath);
  return true;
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
  log_.Line(Join({record.name, " is removed"}));
}

void Uninstaller::RemoveEmptyFolders(const std::vector<std::string>& folders) {
  for (auto f = folders.rbegin(); f != folders.rend(); ++f) {
    if (platform_.Kind(*f) == PathKind::Folder && platform_.RemoveFolder(*f))
      log_.Line(Join({"removed folder ", *f}));
  }
}

}  // namespace kq
