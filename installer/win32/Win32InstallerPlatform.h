// The engine's Windows services through the wide-character calls. The
// methods are spread over files by subject: Win32Files.cpp,
// Win32Registry.cpp, Win32Shortcut.cpp, Win32Processes.cpp and
// Win32RestartManager.cpp.
#pragma once

#include <optional>

#include "installer/core/InstallerPlatform.h"

namespace kq {

class Win32InstallerPlatform final : public InstallerPlatform {
 public:
  // A run with administrator rights from the user's temporary folder (an
  // elevated restart of the engine the launcher wrote there) goes on as a
  // copy in a new folder that only administrators can write, and returns
  // the copy's exit code once it has ended and its folder is removed.
  // Nothing when this run is not such a run, or no such folder can be made.
  std::optional<int> ContinueInAdministratorsFolder(const std::string& arguments);

  PathKind Kind(const std::string& path) override;
  std::string FinalPath(const std::string& path) override;
  void CreateFolder(const std::string& path) override;
  bool RemoveFolder(const std::string& path) override;
  bool RemoveFile(const std::string& path) override;
  bool RemoveAtRestart(const std::string& path) override;
  void RenameFile(const std::string& from, const std::string& to) override;
  std::unique_ptr<TStream> OpenForReading(const std::string& path) override;
  std::unique_ptr<TStream> OpenForWriting(const std::string& path, CreateMode mode) override;
  std::unique_ptr<TStream> OpenWriteThrough(const std::string& path) override;
  std::vector<std::string> FolderEntries(const std::string& folder,
                                         const std::string& prefix) override;
  void SetModifiedTime(const std::string& path, uint32_t dosDateTime) override;
  uint64_t FreeSpace(const std::string& folder) override;
  std::string KnownFolderPath(KnownFolder folder) override;
  std::string ModulePath() override;
  std::string TemporaryFolder() override;
  std::string WindowsFolder() override;
  void RestrictToAdministrators(const std::string& folder) override;
  std::string FolderPermissions(const std::string& folder) override;
  void SetFolderPermissions(const std::string& folder, const std::string& text) override;
  WindowsVersion SystemVersion() override;
  bool Is64BitWindows() override;
  uint16_t DisplayLanguage() override;
  uint32_t ProcessId() override;
  void Pause(uint32_t milliseconds) override;
  std::unique_ptr<HeldLock> TakeLock(const std::string& name, bool global,
                                     uint32_t waitMs) override;

  std::optional<RegistryValues> ReadUninstallKey(InstallScope scope, bool wide64,
                                                 const std::string& id) override;
  void WriteUninstallKey(InstallScope scope, bool wide64, const std::string& id,
                         const RegistryValues& values) override;
  bool DeleteUninstallKey(InstallScope scope, bool wide64, const std::string& id) override;
  bool KeyExists(const RegistryKeyPath& key) override;
  void CreateKey(const RegistryKeyPath& key) override;
  bool DeleteEmptyKey(const RegistryKeyPath& key) override;
  std::optional<RegistryData> ReadValue(const RegistryKeyPath& key,
                                        const std::string& name) override;
  void WriteValue(const RegistryKeyPath& key, const std::string& name,
                  const RegistryData& data) override;
  bool DeleteValue(const RegistryKeyPath& key, const std::string& name) override;

  void CreateShortcut(const std::string& linkPath, const ShortcutLink& link) override;
  void AnnounceFileTypesChanged() override;
  void AnnounceEnvironmentChanged() override;

  bool IsElevated() override;
  ElevatedRun RunElevated(const std::string& parameters) override;
  void HandProgramBack(const std::string& handoff, const std::string& program) override;
  void StartProgram(const std::string& path) override;
  int RunProgram(const std::string& path, const std::string& commandLine, bool show) override;
  std::unique_ptr<FileUsers> FindFileUsers(const std::vector<std::string>& paths) override;
  int RunUninstallerCopy(const std::string& parameters) override;
  void HandBackResult(const std::string& handoff, int exitCode) override;
  void RemoveWhenEnded(const std::string& parameters) override;
  void WaitForFirstProcess(const std::string& handoff) override;
  void DebugOutput(const std::string& text) override;
};

}  // namespace kq
