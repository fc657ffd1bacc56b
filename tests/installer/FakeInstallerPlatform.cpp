#include "tests/installer/FakeInstallerPlatform.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "installer/core/InstallerErrors.h"
#include "installer/core/UninstallRecord.h"
#include "installer/text/Text.h"
#include "installer/text/WindowsPaths.h"
#include "runtime/MemoryStream.h"

namespace kq::test {
namespace {

// Writes go straight into the fake's file, each one a change, and land at
// its end; reads start where the last seek left them.
class FakeFileStream : public TStream {
 public:
  FakeFileStream(FakeInstallerPlatform& platform, std::shared_ptr<FakeInstallerPlatform::File> file)
      : platform_(platform), file_(std::move(file)) {
    ++file_->writers;
  }
  ~FakeFileStream() override { --file_->writers; }
  int32_t Read(void* buffer, int32_t count) override {
    const auto& bytes = file_->bytes;
    const size_t n = std::min(static_cast<size_t>(std::max(count, 0)),
                              bytes.size() - std::min(readAt_, bytes.size()));
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(readAt_), n,
                static_cast<uint8_t*>(buffer));
    readAt_ += n;
    return static_cast<int32_t>(n);
  }
  int32_t Write(const void* buffer, int32_t count) override {
    if (platform_.driveFull.count(FoldFileName(file_->path)))
      throw EInstallError("The file " + file_->path + " could not be written: the disk is full");
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    // Killed half-way: the first half is on the disk.
    const int32_t half = platform_.DiesAtNextChange() ? count / 2 : 0;
    file_->bytes.insert(file_->bytes.end(), bytes, bytes + half);
    try {
      platform_.Change("write " + file_->path);
    } catch (const EInstallError&) {
      return 0;  // the disk is full
    }
    file_->bytes.insert(file_->bytes.end(), bytes + half, bytes + count);
    return count;
  }
  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    const int64_t base = origin == SeekOrigin::Beginning ? 0
                         : origin == SeekOrigin::Current
                             ? static_cast<int64_t>(readAt_)
                             : static_cast<int64_t>(file_->bytes.size());
    readAt_ = static_cast<size_t>(std::max<int64_t>(0, base + offset));
    return static_cast<int64_t>(readAt_);
  }

 private:
  FakeInstallerPlatform& platform_;
  std::shared_ptr<FakeInstallerPlatform::File> file_;
  size_t readAt_ = 0;
};

// The Restart Manager's session over the files it was given.
class FakeFileUsers final : public FileUsers {
 public:
  FakeFileUsers(FakeInstallerPlatform& platform, std::set<std::string> files)
      : platform_(platform), files_(std::move(files)) {}
  std::optional<std::vector<std::string>> Programs() override {
    if (platform_.restartManagerCannotSay) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& program : platform_.runningPrograms) {
      if (Holds(program)) names.push_back(program.name);
    }
    return names;
  }
  bool ClosePrograms() override {
    ++platform_.closeRequests;
    auto& programs = platform_.runningPrograms;
    bool allClosed = true;
    for (auto p = programs.begin(); p != programs.end();) {
      if (!Holds(*p)) {
        ++p;
      } else if (p->staysOpen) {
        allClosed = false;
        ++p;
      } else {
        for (const std::string& f : p->files) platform_.inUse.erase(f);
        p = programs.erase(p);
      }
    }
    return allClosed;
  }

 private:
  bool Holds(const FakeInstallerPlatform::RunningProgram& program) const {
    return std::any_of(program.files.begin(), program.files.end(),
                       [&](const std::string& f) { return files_.count(f) > 0; });
  }

  FakeInstallerPlatform& platform_;
  std::set<std::string> files_;
};

std::string ScopeKey(InstallScope scope, bool wide64, const std::string& id) {
  return (scope == InstallScope::User ? "HKCU" : "HKLM") + std::string(wide64 ? "64\\" : "\\") +
         FoldFileName(id);
}

}  // namespace

void FakeInstallerPlatform::Reset() {
  folders_.clear();
  permissions_.clear();
  files_.clear();
  keys_.clear();
  registry_.clear();
  shortcuts.clear();
  modulePath = "C:\\Windows\\KQInstall.exe";
  elevated = false;
  windowsVersion = {10, 0};
  windows64 = false;
  elevatedExitCode = 0;
  elevatedRuns.clear();
  runElevated = nullptr;
  handedBackProgram.clear();
  startedPrograms.clear();
  programRuns.clear();
  runProgram = nullptr;
  runUninstallerCopy = nullptr;
  handedBack.clear();
  links.clear();
  removeWhenEnded.clear();
  debugOutput.clear();
  freeSpace = uint64_t{1} << 40;
  failChange = 0;
  changes = 0;
  dieAtChange = 0;
  died_ = false;
  deathState_ = {};
  environmentAnnouncements = 0;
  inUse.clear();
  runningPrograms.clear();
  restartManagerMissing = false;
  restartManagerCannotSay = false;
  fileUserQueries.clear();
  closeRequests = 0;
  removedAtRestart.clear();
  driveFull.clear();
  restrictedFolders.clear();
  locks.clear();
  // Both program folders, for a 64-bit Windows.
  AddFolder("C:\\Program Files (x86)");
  for (KnownFolder f :
       {KnownFolder::ProgramFiles, KnownFolder::UserStartMenuPrograms,
        KnownFolder::CommonStartMenuPrograms, KnownFolder::UserDesktop, KnownFolder::CommonDesktop})
    AddFolder(KnownFolderPath(f));
  // The per-user Programs folder does not exist until something installs there.
  AddFolder(ParentFolder(KnownFolderPath(KnownFolder::UserPrograms)));
  AddFile(modulePath, {'e', 'n', 'g', 'i', 'n', 'e'});
  // Each hive's Software key, in both views.
  for (const RegistryHive hive : {RegistryHive::CurrentUser, RegistryHive::LocalMachine}) {
    for (const bool wide64 : {false, true}) AddRegistryKey({hive, wide64, "Software"});
  }
  // The environment of the user (without a PATH of its own yet) and of the
  // machine, which are not redirected: the same in both views.
  for (const bool wide64 : {false, true}) {
    AddRegistryKey({RegistryHive::CurrentUser, wide64, "Environment"});
    AddRegistryValue({RegistryHive::LocalMachine, wide64,
                      "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment"},
                     "Path", {kRegExpandSz, "%SystemRoot%\\system32;%SystemRoot%"});
  }
}

std::string FakeInstallerPlatform::Key(const std::string& path) {
  std::string key = FoldFileName(path);
  while (key.size() > 2 && key.back() == '\\') key.pop_back();
  return key;
}

bool FakeInstallerPlatform::ParentExists(const std::string& path) const {
  const std::string parent = ParentFolder(path);
  return IsPathRoot(parent) || folders_.count(Key(parent));
}

void FakeInstallerPlatform::Change(const std::string& what) {
  if (++changes == dieAtChange && !died_) {
    died_ = true;
    deathState_ = {folders_, {}, keys_, shortcuts, registry_, permissions_};
    for (const auto& [key, file] : files_)
      deathState_.files[key] = std::make_shared<File>(File{file->path, file->bytes,
                                                           file->dosDateTime, 0});
  }
  if (changes == failChange)
    throw EInstallError("injected failure: " + what, "system error 112: injected");
}

bool FakeInstallerPlatform::Changed(const std::string& what) {
  try {
    Change(what);
    return true;
  } catch (const EInstallError&) {
    return false;
  }
}

void FakeInstallerPlatform::Revive() {
  folders_ = std::move(deathState_.folders);
  files_ = std::move(deathState_.files);
  keys_ = std::move(deathState_.keys);
  registry_ = std::move(deathState_.registry);
  permissions_ = std::move(deathState_.permissions);
  shortcuts = std::move(deathState_.shortcuts);
  deathState_ = {};
  died_ = false;
  dieAtChange = 0;
  changes = 0;
  debugOutput.clear();
}

void FakeInstallerPlatform::AddFolder(const std::string& path) {
  if (IsPathRoot(path) || folders_.count(Key(path))) return;
  AddFolder(ParentFolder(path));
  folders_[Key(path)] = path;
}

void FakeInstallerPlatform::AddFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  AddFolder(ParentFolder(path));
  files_[Key(path)] = std::make_shared<File>(File{path, bytes, 0, 0});
}

std::vector<uint8_t> FakeInstallerPlatform::FileBytes(const std::string& path) const {
  const auto it = files_.find(Key(path));
  return it == files_.end() ? std::vector<uint8_t>{} : it->second->bytes;
}

std::string FakeInstallerPlatform::Snapshot() const {
  std::ostringstream out;
  for (const auto& [key, path] : folders_) {
    out << "folder " << path;
    if (const auto it = permissions_.find(key); it != permissions_.end()) out << " " << it->second;
    out << "\n";
  }
  for (const auto& [key, file] : files_) {
    out << "file " << file->path << " time " << file->dosDateTime << " bytes "
        << std::string(file->bytes.begin(), file->bytes.end()) << "\n";
  }
  for (const auto& [key, values] : keys_) {
    out << "key " << key << "\n";
    for (const RegistryValue& v : values) {
      out << "  " << v.name << "=";
      if (const auto* text = std::get_if<std::string>(&v.data)) {
        out << *text << "\n";
      } else {
        out << std::get<uint32_t>(v.data) << "\n";
      }
    }
  }
  for (const auto& [folded, key] : registry_) {
    out << "regkey " << key.path << "\n";
    for (const auto& [name, value] : key.values) {
      out << "  " << value.first << "=" << value.second.type << ":";
      for (const char c : value.second.bytes) out << (c == '\0' ? '|' : c);
      out << "\n";
    }
  }
  return out.str();
}

std::string FakeInstallerPlatform::FinalPath(const std::string& path) {
  if (Kind(path) == PathKind::Missing) return path;
  for (const auto& [from, to] : links) {
    if (SameFileName(path, from) || IsInside(path, from)) return to + path.substr(from.size());
  }
  return path;
}

PathKind FakeInstallerPlatform::Kind(const std::string& path) {
  if (IsPathRoot(path) || folders_.count(Key(path))) return PathKind::Folder;
  return files_.count(Key(path)) ? PathKind::File : PathKind::Missing;
}

void FakeInstallerPlatform::CreateFolder(const std::string& path) {
  if (Kind(path) != PathKind::Missing || !ParentExists(path))
    throw EInstallError("cannot create folder " + path);
  Change("create folder " + path);
  folders_[Key(path)] = path;
}

bool FakeInstallerPlatform::RemoveFolder(const std::string& path) {
  const std::string prefix = Key(path) + "\\";
  for (const auto& entry : folders_)
    if (entry.first.starts_with(prefix)) return false;
  for (const auto& entry : files_)
    if (entry.first.starts_with(prefix)) return false;
  if (!folders_.count(Key(path)) || !Changed("remove folder " + path)) return false;
  folders_.erase(Key(path));
  permissions_.erase(Key(path));
  return true;
}

std::string FakeInstallerPlatform::FolderPermissions(const std::string& folder) {
  if (!folders_.count(Key(folder))) return {};
  const auto it = permissions_.find(Key(folder));
  return it == permissions_.end() ? kInherited : it->second;
}

void FakeInstallerPlatform::SetFolderPermissions(const std::string& folder,
                                                 const std::string& text) {
  Change("permissions " + folder);
  if (!folders_.count(Key(folder)))
    RaiseInstallError({"The permissions of ", folder, " cannot be set: no such folder"});
  permissions_[Key(folder)] = text;
}

bool FakeInstallerPlatform::RemoveFile(const std::string& path) {
  if (!files_.count(Key(path)) || inUse.count(Key(path)) || !Changed("remove file " + path))
    return false;
  files_.erase(Key(path));
  shortcuts.erase(Key(path));
  return true;
}

bool FakeInstallerPlatform::RemoveAtRestart(const std::string& path) {
  if (!elevated || Kind(path) == PathKind::Missing || !Changed("remove at restart " + path))
    return false;
  removedAtRestart.push_back(path);
  return true;
}

void FakeInstallerPlatform::HoldFile(const std::string& name, const std::string& path,
                                     bool staysOpen) {
  inUse.insert(Key(path));
  for (RunningProgram& program : runningPrograms) {
    if (program.name == name) {
      program.files.insert(Key(path));
      return;
    }
  }
  runningPrograms.push_back({name, {Key(path)}, staysOpen});
}

std::unique_ptr<FileUsers> FakeInstallerPlatform::FindFileUsers(
    const std::vector<std::string>& paths) {
  fileUserQueries.push_back(paths);
  if (restartManagerMissing) return nullptr;
  std::set<std::string> files;
  for (const std::string& path : paths) files.insert(Key(path));
  return std::make_unique<FakeFileUsers>(*this, std::move(files));
}

void FakeInstallerPlatform::RenameFile(const std::string& from, const std::string& to) {
  const auto it = files_.find(Key(from));
  if (it == files_.end() || inUse.count(Key(from)) || Kind(to) != PathKind::Missing ||
      !ParentExists(to))
    throw EInstallError("cannot move " + from + " to " + to);
  Change("move " + from);
  auto file = it->second;
  files_.erase(it);
  file->path = to;
  files_[Key(to)] = file;
  if (auto link = shortcuts.find(Key(from)); link != shortcuts.end()) {
    shortcuts[Key(to)] = link->second;
    shortcuts.erase(link);
  }
}

std::unique_ptr<TStream> FakeInstallerPlatform::OpenForReading(const std::string& path) {
  const auto it = files_.find(Key(path));
  if (it == files_.end()) throw EFOpenError(path);
  return std::make_unique<TMemoryStream>(it->second->bytes);
}

std::unique_ptr<TStream> FakeInstallerPlatform::OpenForWriting(const std::string& path,
                                                               CreateMode mode) {
  const PathKind kind = Kind(path);
  // As on Windows, a file open for writing admits no second writer.
  if (kind == PathKind::File && files_[Key(path)]->writers > 0)
    throw EInstallError("the file " + path + " is in use");
  if (kind == PathKind::Folder || (kind == PathKind::File && mode == CreateMode::New) ||
      (kind == PathKind::Missing && mode == CreateMode::Append) || !ParentExists(path) ||
      inUse.count(Key(path)))
    throw EInstallError("cannot create file " + path);
  Change("create file " + path);
  auto file = mode == CreateMode::Append && kind == PathKind::File
                  ? files_[Key(path)]
                  : std::make_shared<File>(File{path, {}, 0, 0});
  files_[Key(path)] = file;
  return std::make_unique<FakeFileStream>(*this, file);
}

void FakeInstallerPlatform::SetModifiedTime(const std::string& path, uint32_t dosDateTime) {
  Change("set time " + path);
  files_.at(Key(path))->dosDateTime = dosDateTime;
}

std::vector<std::string> FakeInstallerPlatform::FolderEntries(const std::string& folder,
                                                             const std::string& prefix) {
  std::vector<std::string> names;
  const auto add = [&](const std::string& path) {
    const std::string name = LastPart(path);
    if (Key(ParentFolder(path)) == Key(folder) && FoldAscii(name).starts_with(FoldAscii(prefix)))
      names.push_back(name);
  };
  for (const auto& [key, path] : folders_) add(path);
  for (const auto& [key, file] : files_) add(file->path);
  return names;
}

namespace {

class FakeLock final : public HeldLock {
 public:
  FakeLock(std::set<std::string>& locks, std::string name)
      : locks_(locks), name_(std::move(name)) {
    locks_.insert(name_);
  }
  ~FakeLock() override { locks_.erase(name_); }

 private:
  std::set<std::string>& locks_;
  std::string name_;
};

}  // namespace

std::unique_ptr<HeldLock> FakeInstallerPlatform::TakeLock(const std::string& name, bool global,
                                                          uint32_t waitMs) {
  const std::string full = (global ? "Global\\" : "Local\\") + name;
  lockWaitMs = waitMs;
  if (locks.count(full)) return nullptr;
  return std::make_unique<FakeLock>(locks, full);
}

uint64_t FakeInstallerPlatform::FreeSpace(const std::string&) {
  return freeSpace;
}

std::string FakeInstallerPlatform::KnownFolderPath(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::UserPrograms:
      return "C:\\Users\\me\\AppData\\Local\\Programs";
    case KnownFolder::ProgramFiles:
      return "C:\\Program Files";
    case KnownFolder::ProgramFiles32:
      return windows64 ? "C:\\Program Files (x86)" : "C:\\Program Files";
    case KnownFolder::UserStartMenuPrograms:
      return "C:\\Users\\me\\Start Menu\\Programs";
    case KnownFolder::CommonStartMenuPrograms:
      return "C:\\ProgramData\\Start Menu\\Programs";
    case KnownFolder::UserDesktop:
      return "C:\\Users\\me\\Desktop";
    case KnownFolder::CommonDesktop:
      return "C:\\Users\\Public\\Desktop";
  }
  return {};
}

std::optional<RegistryValues> FakeInstallerPlatform::ReadUninstallKey(InstallScope scope,
                                                                      bool wide64,
                                                                      const std::string& id) {
  const auto it = keys_.find(ScopeKey(scope, wide64, id));
  if (it == keys_.end()) return std::nullopt;
  return it->second;
}

void FakeInstallerPlatform::WriteUninstallKey(InstallScope scope, bool wide64,
                                              const std::string& id, const RegistryValues& values) {
  Change("write key " + id);
  keys_[ScopeKey(scope, wide64, id)] = values;
}

bool FakeInstallerPlatform::DeleteUninstallKey(InstallScope scope, bool wide64,
                                               const std::string& id) {
  if (!keys_.count(ScopeKey(scope, wide64, id)) || !Changed("delete key " + id)) return false;
  keys_.erase(ScopeKey(scope, wide64, id));
  return true;
}

void FakeInstallerPlatform::CreateShortcut(const std::string& linkPath, const ShortcutLink& link) {
  if (Kind(linkPath) != PathKind::Missing || !ParentExists(linkPath))
    throw EInstallError("cannot create shortcut " + linkPath);
  Change("create shortcut " + linkPath);
  const std::string text = "link to " + link.target;
  files_[Key(linkPath)] =
      std::make_shared<File>(File{linkPath, std::vector<uint8_t>(text.begin(), text.end()), 0, 0});
  shortcuts[Key(linkPath)] = link;
}

ElevatedRun FakeInstallerPlatform::RunElevated(const std::string& parameters) {
  elevatedRuns.push_back(parameters);
  handedBackProgram.clear();
  const int exitCode = runElevated ? runElevated(parameters) : elevatedExitCode;
  return {exitCode, std::exchange(handedBackProgram, {})};
}

int FakeInstallerPlatform::RunUninstallerCopy(const std::string& parameters) {
  return runUninstallerCopy ? runUninstallerCopy(parameters) : -1;
}

int FakeInstallerPlatform::RunProgram(const std::string& path, const std::string& commandLine,
                                      bool show) {
  // Counted as a change, so that a failure at every step also fails a start.
  Change("run " + path);
  if (Kind(path) != PathKind::File)
    throw EInstallError("The program " + path + " could not start.", "system error 2");
  programRuns.push_back({path, commandLine, show});
  return runProgram ? runProgram(programRuns.back()) : 0;
}

void FakeInstallerPlatform::HandBackResult(const std::string&, int exitCode) {
  handedBack.push_back(exitCode);
}

}  // namespace kq::test

namespace kq::test {
namespace {

std::string RegistryMapKey(const RegistryKeyPath& key) {
  return FoldFileName(RegistryKeyText(key));
}

}  // namespace

bool FakeInstallerPlatform::KeyExists(const RegistryKeyPath& key) {
  return key.path.empty() || registry_.count(RegistryMapKey(key));
}

void FakeInstallerPlatform::CreateKey(const RegistryKeyPath& key) {
  if (KeyExists(key) || !KeyExists(ParentKey(key)))
    throw EInstallError("cannot create key " + RegistryKeyText(key));
  Change("create key " + RegistryKeyText(key));
  registry_[RegistryMapKey(key)] = {RegistryKeyText(key), {}};
}

bool FakeInstallerPlatform::DeleteEmptyKey(const RegistryKeyPath& key) {
  const auto it = registry_.find(RegistryMapKey(key));
  if (it == registry_.end() || !it->second.values.empty()) return false;
  const std::string prefix = it->first + "\\";
  for (const auto& entry : registry_)
    if (entry.first.starts_with(prefix)) return false;
  if (!Changed("delete key " + RegistryKeyText(key))) return false;
  registry_.erase(it);
  return true;
}

std::optional<RegistryData> FakeInstallerPlatform::ReadValue(const RegistryKeyPath& key,
                                                             const std::string& name) {
  const auto it = registry_.find(RegistryMapKey(key));
  if (it == registry_.end()) return std::nullopt;
  const auto value = it->second.values.find(FoldFileName(name));
  if (value == it->second.values.end()) return std::nullopt;
  return value->second.second;
}

void FakeInstallerPlatform::WriteValue(const RegistryKeyPath& key, const std::string& name,
                                       const RegistryData& data) {
  const auto it = registry_.find(RegistryMapKey(key));
  if (it == registry_.end()) throw EInstallError("no key " + RegistryKeyText(key));
  Change("write value " + RegistryKeyText(key) + "\\" + name);
  it->second.values[FoldFileName(name)] = {name, data};
}

bool FakeInstallerPlatform::DeleteValue(const RegistryKeyPath& key, const std::string& name) {
  const auto it = registry_.find(RegistryMapKey(key));
  if (it == registry_.end() || !it->second.values.count(FoldFileName(name)) ||
      !Changed("delete value " + RegistryKeyText(key) + "\\" + name))
    return false;
  it->second.values.erase(FoldFileName(name));
  return true;
}

void FakeInstallerPlatform::AddRegistryKey(const RegistryKeyPath& key) {
  for (RegistryKeyPath k = key; !k.path.empty(); k = ParentKey(k))
    registry_.try_emplace(RegistryMapKey(k), RegistryKey{RegistryKeyText(k), {}});
}

void FakeInstallerPlatform::AddRegistryValue(const RegistryKeyPath& key, const std::string& name,
                                             const RegistryData& data) {
  AddRegistryKey(key);
  registry_[RegistryMapKey(key)].values[FoldFileName(name)] = {name, data};
}

}  // namespace kq::test
