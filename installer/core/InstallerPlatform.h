// The Windows services the engine uses, as plain C++: files and folders, the
// registry (the Uninstall key, and keys and values in general), shortcuts,
// known folders, elevation and the uninstaller's hand-off between its two
// processes. Paths and texts are UTF-8 with backslashes; the Windows
// implementation converts them for the wide-character calls, and the tests
// use an in-memory fake.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "installer/product/ProductFile.h"
#include "runtime/Stream.h"

namespace kq {

enum class PathKind { Missing, File, Folder };

enum class KnownFolder {
  UserPrograms,             // the per-user Programs folder (LocalAppData\Programs)
  ProgramFiles,             // the per-machine program folder: the 64-bit one on 64-bit Windows
  ProgramFiles32,           // the one for 32-bit programs (the only one on 32-bit Windows)
  UserStartMenuPrograms,    // the Start menu's Programs folder of the user
  CommonStartMenuPrograms,  // the same for every user
  UserDesktop,              // the user's desktop
  CommonDesktop,            // the desktop every user sees (the public one)
};

// New fails when the file exists; Replace empties it; Append opens an existing
// file, to be read from its start and written after its end.
enum class CreateMode { New, Replace, Append };

// A registry value: text (REG_SZ) or a number (REG_DWORD).
struct RegistryValue {
  std::string name;
  std::variant<std::string, uint32_t> data;
  bool operator==(const RegistryValue&) const = default;
};
using RegistryValues = std::vector<RegistryValue>;

// A registry key: a hive, the view of it (a 32-bit program on 64-bit Windows
// sees the 32-bit view unless it asks for the 64-bit one) and the path below.
struct RegistryKeyPath {
  RegistryHive hive = RegistryHive::CurrentUser;
  bool wide64 = false;  // the 64-bit view (KEY_WOW64_64KEY)
  std::string path;
  bool operator==(const RegistryKeyPath&) const = default;
};

// A value's data as Windows keeps it: the type (kRegSz, ...), and for the
// text types the text as UTF-8 (REG_MULTI_SZ's parts each ended by a NUL),
// for any other type the bytes.
struct RegistryData {
  uint32_t type = kRegSz;
  std::string bytes;
  bool operator==(const RegistryData&) const = default;
};

// How a run started again with administrator rights ended: its exit code,
// and the program the person chose to start on its Completed page (empty:
// none), which it hands back instead of starting it with those rights.
struct ElevatedRun {
  int exitCode = 0;
  std::string program;
};

// A lock held by this process until it is destroyed, or until the process
// ends in any way.
class HeldLock {
 public:
  HeldLock() = default;
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  virtual ~HeldLock() = default;
};

// What Windows' Restart Manager knows of a set of files: the running
// programs that hold them, and how to close those programs. Its session with
// Windows ends when this is destroyed.
class FileUsers {
 public:
  FileUsers() = default;
  FileUsers(const FileUsers&) = delete;
  FileUsers& operator=(const FileUsers&) = delete;
  virtual ~FileUsers() = default;
  // The names of the running programs that hold one of the files, as
  // Windows shows them (none: no program it knows of); nothing when Windows
  // cannot say.
  virtual std::optional<std::vector<std::string>> Programs() = 0;
  // Asks those programs to close, as Windows does when the user signs out;
  // false when one of them stays.
  virtual bool ClosePrograms() = 0;
};

struct ShortcutLink {
  std::string target;
  std::string workingFolder;
  std::string description;
};

class InstallerPlatform {
 public:
  InstallerPlatform() = default;
  InstallerPlatform(const InstallerPlatform&) = delete;
  InstallerPlatform& operator=(const InstallerPlatform&) = delete;
  virtual ~InstallerPlatform() = default;

  // Files and folders. Failures that the engine cannot go on from raise
  // EInstallError with the system's reason.
  virtual PathKind Kind(const std::string& path) = 0;
  // The path an existing file or folder has once Windows has followed every
  // link and junction on the way, with its long names; `path` as it is when
  // it cannot be opened.
  virtual std::string FinalPath(const std::string& path) = 0;
  // Creates one folder whose parent exists.
  virtual void CreateFolder(const std::string& path) = 0;
  // Removes a folder if it is empty; false when it stays.
  virtual bool RemoveFolder(const std::string& path) = 0;
  // Removes a file, read-only or not; false when it stays.
  virtual bool RemoveFile(const std::string& path) = 0;
  // Marks a file, or a folder that will then be empty, for removal when
  // Windows next starts (administrator rights only); false when it cannot.
  virtual bool RemoveAtRestart(const std::string& path) = 0;
  // Moves a file, to another drive as well; `to` must not exist.
  virtual void RenameFile(const std::string& from, const std::string& to) = 0;
  // An existing file for reading, shared with other readers and writers.
  virtual std::unique_ptr<TStream> OpenForReading(const std::string& path) = 0;
  // A file for writing.
  virtual std::unique_ptr<TStream> OpenForWriting(const std::string& path, CreateMode mode) = 0;
  // A new file whose every write is on the disk when the write returns, not
  // in a cache that a power failure loses.
  virtual std::unique_ptr<TStream> OpenWriteThrough(const std::string& path) = 0;
  // The names of the files and folders in `folder` that start with `prefix`
  // (compared without regard to ASCII letter case); none when it cannot be
  // read.
  virtual std::vector<std::string> FolderEntries(const std::string& folder,
                                                 const std::string& prefix) = 0;
  // Gives a folder the permissions of the program folders, inherited by
  // what it will hold and not by its parent's: administrators and the
  // system change it, users read and run.
  virtual void RestrictToAdministrators(const std::string& folder) = 0;
  // A folder's own permissions (its access list, with whether it takes its
  // parent's) as security descriptor text, to be given back with
  // SetFolderPermissions; empty when they cannot be read.
  virtual std::string FolderPermissions(const std::string& folder) = 0;
  // Raises EInstallError when they cannot be set.
  virtual void SetFolderPermissions(const std::string& folder, const std::string& text) = 0;
  // Sets a file's modification time from an MS-DOS stamp in local time.
  virtual void SetModifiedTime(const std::string& path, uint32_t dosDateTime) = 0;
  // Bytes free for this user on the drive that holds the existing `folder`.
  virtual uint64_t FreeSpace(const std::string& folder) = 0;
  virtual std::string KnownFolderPath(KnownFolder folder) = 0;
  // The version Windows reports of itself, which no compatibility setting
  // changes.
  virtual WindowsVersion SystemVersion() = 0;
  // Windows is a 64-bit one (whatever this program is built for).
  virtual bool Is64BitWindows() = 0;
  // The running program's own file.
  virtual std::string ModulePath() = 0;
  // The user's temporary folder, without a backslash at the end.
  virtual std::string TemporaryFolder() = 0;
  // The Windows folder, as the launcher asks for it.
  virtual std::string WindowsFolder() = 0;
  // A number no other running engine uses (names temporary folders).
  virtual uint32_t ProcessId() = 0;
  virtual void Pause(uint32_t milliseconds) = 0;
  // Takes the lock named `name`, machine-wide when `global` (every session)
  // and else for this session, waiting up to `waitMs` for another process
  // to let it go; nothing when it stays taken. A process that ends, killed
  // or not, lets its locks go.
  virtual std::unique_ptr<HeldLock> TakeLock(const std::string& name, bool global,
                                             uint32_t waitMs) = 0;

  // The product's key below ...\CurrentVersion\Uninstall, in HKCU for a
  // per-user and in HKLM for a per-machine install, in the registry's 64-bit
  // view for a 64-bit product (`wide64`).
  virtual std::optional<RegistryValues> ReadUninstallKey(InstallScope scope, bool wide64,
                                                         const std::string& id) = 0;
  // Creates the key, or empties it, and writes the values.
  virtual void WriteUninstallKey(InstallScope scope, bool wide64, const std::string& id,
                                 const RegistryValues& values) = 0;
  virtual bool DeleteUninstallKey(InstallScope scope, bool wide64, const std::string& id) = 0;

  // Keys and values anywhere. Writes raise EInstallError with the system's
  // reason.
  virtual bool KeyExists(const RegistryKeyPath& key) = 0;
  // Creates a key whose parent exists.
  virtual void CreateKey(const RegistryKeyPath& key) = 0;
  // Removes a key that holds no values and no keys; false when it stays.
  virtual bool DeleteEmptyKey(const RegistryKeyPath& key) = 0;
  // `name` empty: the key's default value.
  virtual std::optional<RegistryData> ReadValue(const RegistryKeyPath& key,
                                                const std::string& name) = 0;
  // Writes a value into an existing key.
  virtual void WriteValue(const RegistryKeyPath& key, const std::string& name,
                          const RegistryData& data) = 0;
  // False when the value stays.
  virtual bool DeleteValue(const RegistryKeyPath& key, const std::string& name) = 0;

  // Writes a shell link file (.lnk).
  virtual void CreateShortcut(const std::string& linkPath, const ShortcutLink& link) = 0;
  // Tells Explorer that file types were registered or removed, so that it
  // shows their names, icons and programs without a restart.
  virtual void AnnounceFileTypesChanged() = 0;
  // Tells the running programs (Explorer first) that the environment
  // variables changed, so that programs started afterwards see the new PATH.
  virtual void AnnounceEnvironmentChanged() = 0;

  // The process runs with administrator rights (an elevated token).
  virtual bool IsElevated() = 0;
  // Starts this program again with administrator rights and `parameters`
  // plus the hand-off for HandProgramBack, waits for it and returns how it
  // ended. Raises EInstallCancelled when the user declines, EInstallError
  // when it cannot be started.
  virtual ElevatedRun RunElevated(const std::string& parameters) = 0;
  // The elevated run's side: passes `program` to the run that started it,
  // named by `handoff`, to be the ElevatedRun's program there.
  virtual void HandProgramBack(const std::string& handoff, const std::string& program) = 0;
  // Starts a program as Explorer would open it, in its folder, with this
  // process's rights; a program that cannot start is left alone.
  virtual void StartProgram(const std::string& path) = 0;

  // Runs the program `path` with `commandLine` (the program's quoted path
  // first), in the program's folder, with this process's rights and its
  // window shown or hidden, waits for it to end and returns its exit code.
  // Never through a shell. Raises EInstallError when it cannot start.
  virtual int RunProgram(const std::string& path, const std::string& commandLine, bool show) = 0;

  // Asks Windows' Restart Manager about the existing files `paths`; null
  // when this Windows has none to ask.
  virtual std::unique_ptr<FileUsers> FindFileUsers(const std::vector<std::string>& paths) = 0;

  // The uninstaller's first process: runs a copy of this program from the
  // temporary folder with `parameters` plus the hand-off, and returns the
  // exit code the copy hands back (see HandBackResult).
  virtual int RunUninstallerCopy(const std::string& parameters) = 0;
  // The copy's side: passes `exitCode` to the first process named by
  // `handoff` and waits until that process has ended, so that its file
  // (Uninstall.exe) can be removed.
  virtual void HandBackResult(const std::string& handoff, int exitCode) = 0;

  // Has `path` removed once this process has ended, by a copy of this
  // program in the temporary folder (which goes when it ends) started with
  // `parameters` plus the hand-off for WaitForFirstProcess; does not wait.
  // Raises EInstallError when the copy cannot be started.
  virtual void RemoveWhenEnded(const std::string& parameters) = 0;
  // That copy's side: waits until the process named by `handoff` has ended.
  virtual void WaitForFirstProcess(const std::string& handoff) = 0;

  // A line for a debugger (and for the tests under Wine).
  virtual void DebugOutput(const std::string& text) = 0;

  // The person's Windows display language (a LANGID); 0: unknown.
  virtual uint16_t DisplayLanguage() { return 0; }
};

}  // namespace kq
