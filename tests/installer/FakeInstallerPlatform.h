// An in-memory Windows for the engine's tests: folders, files, the Uninstall
// keys and shortcuts, with a switch that makes the Nth change fail, so that a
// test can fail every step of an install in turn, and one that kills the
// engine at the Nth change, so that a test can start the next run on what
// the killed one left.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "installer/core/InstallerPlatform.h"

namespace kq::test {

class FakeInstallerPlatform : public InstallerPlatform {
 public:
  struct File {
    std::string path;
    std::vector<uint8_t> bytes;
    uint32_t dosDateTime = 0;
    int writers = 0;
  };

  FakeInstallerPlatform() { Reset(); }
  // A fresh machine: the known folders and the running engine's file.
  void Reset();

  // Arranging.
  void AddFolder(const std::string& path);  // with its parents
  void AddFile(const std::string& path, const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> FileBytes(const std::string& path) const;
  // Folders, files with their content, keys and their values, one per line,
  // sorted: equal texts mean equal machines.
  std::string Snapshot() const;

  std::string modulePath = "C:\\Windows\\KQInstall.exe";
  bool elevated = false;
  WindowsVersion windowsVersion = {10, 0};
  bool windows64 = false;
  uint16_t displayLanguage = 0x0409;  // English (United States)
  // What "runas" does: the parameters of every request are noted; then
  // runElevated, when set, plays the elevated process (it may also raise what
  // the system's refusal raises), else the run ends with elevatedExitCode.
  // What that process hands back (HandProgramBack) is its ElevatedRun's
  // program.
  int elevatedExitCode = 0;
  // How often Explorer was told of changed file types.
  int fileTypeAnnouncements = 0;
  // How often the programs were told of changed environment variables.
  int environmentAnnouncements = 0;
  std::vector<std::string> elevatedRuns;
  std::function<int(const std::string& parameters)> runElevated;
  std::string handedBackProgram;
  // Programs started, with whether the run that started them was elevated.
  std::vector<std::pair<std::string, bool>> startedPrograms;
  // Programs run and waited for (RunProgram), in order; runProgram, when
  // set, plays each (it may raise what a program that cannot start raises),
  // else each ends with 0. A program whose file is missing cannot start.
  struct ProgramRun {
    std::string path;
    std::string commandLine;
    bool show = false;
    bool operator==(const ProgramRun&) const = default;
  };
  std::vector<ProgramRun> programRuns;
  std::function<int(const ProgramRun& run)> runProgram;
  std::function<int(const std::string& parameters)> runUninstallerCopy;
  std::vector<int> handedBack;
  // Folders that lead elsewhere, as junctions and links do: FinalPath of
  // a path in `first` names it in `second` instead.
  std::vector<std::pair<std::string, std::string>> links;
  // The parameters of each copy started to remove a file once this run ends.
  std::vector<std::string> removeWhenEnded;
  std::vector<std::string> debugOutput;
  uint64_t freeSpace = uint64_t{1} << 40;
  // The change with this number (from 1) fails once; 0: none does. Changes
  // are folder and file creation and removal, moves, writes, time stamps,
  // keys and shortcuts.
  int failChange = 0;
  int changes = 0;
  // The engine process is killed at the change with this number (from 1),
  // before the change is made, or half-way through it when it is a write; 0:
  // never. The run goes on in the fake, but Revive() brings back the machine
  // as the kill left it.
  int dieAtChange = 0;
  bool Died() const { return died_; }
  // The machine as the killed run left it, to run the engine on again.
  void Revive();
  // Files that cannot be removed or moved (in use), by folded path.
  std::set<std::string> inUse;
  // Running programs that the Restart Manager names: each holds its files
  // (in inUse while it runs) and closes when asked unless `staysOpen`.
  struct RunningProgram {
    std::string name;
    std::set<std::string> files;  // folded paths
    bool staysOpen = false;
  };
  std::vector<RunningProgram> runningPrograms;
  // `name` runs and holds `path`.
  void HoldFile(const std::string& name, const std::string& path, bool staysOpen = false);
  // The Restart Manager: missing (FindFileUsers gives nothing), or there and
  // unable to say who holds the files.
  bool restartManagerMissing = false;
  bool restartManagerCannotSay = false;
  // The files of every FindFileUsers, and the requests to close programs.
  std::vector<std::vector<std::string>> fileUserQueries;
  int closeRequests = 0;
  // What RemoveAtRestart marked, in order; it fails without administrator
  // rights.
  std::vector<std::string> removedAtRestart;
  // Files whose every write fails as on a full drive.
  std::set<std::string> driveFull;
  // The locks held now (TakeLock), with Global\ or Local\ before the name.
  std::set<std::string> locks;
  uint32_t lockWaitMs = 0;  // how long the last TakeLock waited
  std::map<std::string, ShortcutLink> shortcuts;
  // The folders given the program folders' permissions.
  std::vector<std::string> restrictedFolders;

  PathKind Kind(const std::string& path) override;
  std::string FinalPath(const std::string& path) override;
  void CreateFolder(const std::string& path) override;
  bool RemoveFolder(const std::string& path) override;
  bool RemoveFile(const std::string& path) override;
  bool RemoveAtRestart(const std::string& path) override;
  void RenameFile(const std::string& from, const std::string& to) override;
  std::unique_ptr<TStream> OpenForReading(const std::string& path) override;
  std::unique_ptr<TStream> OpenForWriting(const std::string& path, CreateMode mode) override;
  std::unique_ptr<TStream> OpenWriteThrough(const std::string& path) override {
    return OpenForWriting(path, CreateMode::New);
  }
  std::vector<std::string> FolderEntries(const std::string& folder,
                                         const std::string& prefix) override;
  void SetModifiedTime(const std::string& path, uint32_t dosDateTime) override;
  uint64_t FreeSpace(const std::string& folder) override;
  std::string KnownFolderPath(KnownFolder folder) override;
  std::string ModulePath() override { return modulePath; }
  std::string TemporaryFolder() override { return "C:\\Temp"; }
  std::string WindowsFolder() override { return "C:\\Windows"; }
  void RestrictToAdministrators(const std::string& folder) override {
    SetFolderPermissions(folder, kAdministratorsOnly);
    restrictedFolders.push_back(folder);
  }
  std::string FolderPermissions(const std::string& folder) override;
  void SetFolderPermissions(const std::string& folder, const std::string& text) override;
  // What FolderPermissions says of a folder whose permissions were never
  // set, and of one RestrictToAdministrators set.
  static constexpr char kInherited[] = "D:AI(inherited)";
  static constexpr char kAdministratorsOnly[] = "D:PAI(administrators)";
  WindowsVersion SystemVersion() override { return windowsVersion; }
  bool Is64BitWindows() override { return windows64; }
  uint16_t DisplayLanguage() override { return displayLanguage; }
  uint32_t ProcessId() override { return 42; }
  void Pause(uint32_t) override {}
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
  // Arranging: a key with its parents, and a value in it.
  void AddRegistryKey(const RegistryKeyPath& key);
  void AddRegistryValue(const RegistryKeyPath& key, const std::string& name,
                        const RegistryData& data);
  void CreateShortcut(const std::string& linkPath, const ShortcutLink& link) override;
  void AnnounceFileTypesChanged() override { ++fileTypeAnnouncements; }
  void AnnounceEnvironmentChanged() override { ++environmentAnnouncements; }
  bool IsElevated() override { return elevated; }
  ElevatedRun RunElevated(const std::string& parameters) override;
  void HandProgramBack(const std::string&, const std::string& program) override {
    handedBackProgram = program;
  }
  void StartProgram(const std::string& path) override {
    startedPrograms.emplace_back(path, elevated);
  }
  int RunProgram(const std::string& path, const std::string& commandLine, bool show) override;
  std::unique_ptr<FileUsers> FindFileUsers(const std::vector<std::string>& paths) override;
  int RunUninstallerCopy(const std::string& parameters) override;
  void HandBackResult(const std::string& handoff, int exitCode) override;
  void RemoveWhenEnded(const std::string& parameters) override {
    removeWhenEnded.push_back(parameters);
  }
  void WaitForFirstProcess(const std::string&) override {}
  void DebugOutput(const std::string& text) override { debugOutput.push_back(text); }

  // Counts a change; raises EInstallError when it is the one to fail, and
  // keeps the machine as it is when it is the one the process dies at.
  void Change(const std::string& what);
  bool DiesAtNextChange() const { return !died_ && changes + 1 == dieAtChange; }
  // The same for the calls that answer false instead of raising.
  bool Changed(const std::string& what);

 private:
  static std::string Key(const std::string& path);
  bool ParentExists(const std::string& path) const;

  // A key of the registry at large: its name as written, and its values by
  // folded name, each with its name as written.
  struct RegistryKey {
    std::string path;
    std::map<std::string, std::pair<std::string, RegistryData>> values;
  };

  struct State {
    std::map<std::string, std::string> folders;
    std::map<std::string, std::shared_ptr<File>> files;
    std::map<std::string, RegistryValues> keys;
    std::map<std::string, ShortcutLink> shortcuts;
    std::map<std::string, RegistryKey> registry;
    std::map<std::string, std::string> permissions;
  };

  std::map<std::string, std::string> folders_;
  std::map<std::string, std::string> permissions_;  // of folders, by Key
  std::map<std::string, std::shared_ptr<File>> files_;
  std::map<std::string, RegistryValues> keys_;
  // By folded RegistryKeyText; the hives' roots are not in it.
  std::map<std::string, RegistryKey> registry_;
  bool died_ = false;
  State deathState_;
};

}  // namespace kq::test
