#include "installer/core/RollbackJournal.h"

#include <algorithm>

#include "installer/core/InstallerErrors.h"
#include "installer/core/Registration.h"
#include "installer/text/Text.h"
#include "installer/text/WindowsPaths.h"
#include "runtime/Exception.h"

namespace kq {
namespace {

constexpr std::string_view kFirstLinePrefix = "KQInstall journal 1 process ";
constexpr char kHex[] = "0123456789ABCDEF";
constexpr char kUnknownStep[] = "unknown step";
constexpr char kOutside[] = "outside its folders";

// Appends a TAB and `field`, with %, TAB, CR and LF as %XX.
void AddField(std::string& line, std::string_view field) {
  line += '\t';
  for (const char c : field) {
    if (c == '%' || c == '\t' || c == '\r' || c == '\n') {
      line += '%';
      line += kHex[static_cast<uint8_t>(c) >> 4];
      line += kHex[static_cast<uint8_t>(c) & 15];
    } else {
      line += c;
    }
  }
}

// The journal's second line: whose it is.
std::string ProductLine(std::string_view id, InstallScope scope, bool x64) {
  std::string line = "product";
  AddField(line, id);
  AddField(line, scope == InstallScope::User ? "user" : "machine");
  if (x64) AddField(line, "x64");
  return line;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The fields of a line, unescaped, into `fields`; false when an escape is
// faulty.
bool ReadFields(std::string_view line, std::vector<std::string>& fields) {
  fields.assign(1, {});
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\t') {
      fields.emplace_back();
      continue;
    }
    if (c == '%') {
      const int high = i + 2 < line.size() ? HexDigit(line[i + 1]) : -1;
      const int low = high >= 0 ? HexDigit(line[i + 2]) : -1;
      if (low < 0) return false;
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    fields.back() += c;
  }
  return true;
}

// `path` names something inside `folder` by parts that are plain names (no
// "..", no drive, no stream): the path is inside after normalisation too.
bool PlainlyInside(const std::string& path, std::string_view folder) {
  while (!folder.empty() && folder.back() == '\\') folder.remove_suffix(1);
  return !folder.empty() && IsInside(path, folder) &&
         !BadRelativePathReason(std::string_view(path).substr(folder.size() + 1));
}

// Reads the fields of a "key" line; false when they are faulty.
bool ParseKey(const std::vector<std::string>& f, std::optional<RegistryValues>& previous) {
  if (f.size() == 2 && f[1] == "absent") return true;
  if (f.size() % 2 != 0 || f[1] != "present") return false;
  previous.emplace();
  for (size_t v = 2; v < f.size(); v += 2) {
    const std::string_view data = f[v + 1];
    if (data.starts_with('s')) {
      previous->push_back({f[v], std::string(data.substr(1))});
      continue;
    }
    if (!data.starts_with('d') || data.size() < 2 || data.size() > 11) return false;
    uint64_t number = 0;
    for (const char c : data.substr(1)) {
      if (c < '0' || c > '9') return false;
      number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    if (number > UINT32_MAX) return false;
    previous->push_back({f[v], static_cast<uint32_t>(number)});
  }
  return true;
}

std::string Hex(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    text += kHex[static_cast<uint8_t>(c) >> 4];
    text += kHex[static_cast<uint8_t>(c) & 15];
  }
  return text;
}

// Reads the fields of a "value" line after the key and name; false when they
// are faulty.
bool ParseValueData(const std::vector<std::string>& f, std::optional<RegistryData>& previous) {
  if (f.size() == 4 && f[3] == "absent") return true;
  if (f.size() != 6 || f[3] != "present" || f[4].empty() || f[4].size() > 10 ||
      f[5].size() % 2 != 0)
    return false;
  previous.emplace();
  uint64_t type = 0;
  for (const char c : f[4]) {
    if (c < '0' || c > '9') return false;
    type = type * 10 + static_cast<uint64_t>(c - '0');
  }
  if (type > UINT32_MAX) return false;
  previous->type = static_cast<uint32_t>(type);
  for (size_t i = 0; i < f[5].size(); i += 2) {
    const int high = HexDigit(f[5][i]);
    const int low = HexDigit(f[5][i + 1]);
    if (high < 0 || low < 0) return false;
    previous->bytes += static_cast<char>(high * 16 + low);
  }
  return true;
}

// The registry keys of the earlier version's record that the journal `text`
// moved into `backupFolder`, if its digest is `digest`: undoing an upgrade
// puts back the values of keys the new version no longer has.
std::vector<RegistryKeyPath> MovedRecordKeys(InstallerPlatform& platform,
                                             const std::string& digest,
                                             const std::string& backupFolder,
                                             std::string_view text) {
  std::vector<std::string> f;
  for (size_t start = 0, end; !digest.empty() && (end = text.find('\n', start)) != text.npos;
       start = end + 1) {
    if (!ReadFields(text.substr(start, end - start), f) || f.size() != 3 || f[0] != "moved" ||
        !SameFileName(LastPart(f[1]), kUninstallRecordName) ||
        !PlainlyInside(f[2], backupFolder) || platform.Kind(f[2]) != PathKind::File)
      continue;
    try {
      return RecordRegistryKeys(ReadRecordFile(platform, f[2], digest));
    } catch (const Exception&) {
    }
  }
  return {};
}

}  // namespace

std::string RollbackJournal::StepLine(const Step& step) {
  static constexpr const char* kNames[] = {"folder", "file",  "moved",
                                           "key",    "regkey", "value", "permissions"};
  std::string line = kNames[static_cast<int>(step.kind)];
  if (step.kind == Step::Kind::CreatedKey || step.kind == Step::Kind::ChangedValue) {
    AddField(line, RegistryKeyText(step.value.key));
    if (step.kind == Step::Kind::CreatedKey) return line;
    AddField(line, step.value.name);
    AddField(line, step.previousData ? "present" : "absent");
    if (step.previousData) {
      AddField(line, std::to_string(step.previousData->type));
      AddField(line, Hex(step.previousData->bytes));
    }
    return line;
  }
  if (step.kind != Step::Kind::WroteUninstallKey) {
    AddField(line, step.path);
    if (step.kind == Step::Kind::MovedAside) AddField(line, step.backup);
    if (step.kind == Step::Kind::ChangedPermissions) AddField(line, step.previousPermissions);
    return line;
  }
  AddField(line, step.previous ? "present" : "absent");
  for (const RegistryValue& v : step.previous ? *step.previous : RegistryValues{}) {
    AddField(line, v.name);
    const auto* text = std::get_if<std::string>(&v.data);
    AddField(line, text ? "s" + *text : "d" + std::to_string(std::get<uint32_t>(v.data)));
  }
  return line;
}

void RollbackJournal::Add(Step step) {
  if (file_) WriteLine(StepLine(step));
  steps_.push_back(std::move(step));
}

void RollbackJournal::WriteLine(const std::string& line) {
  const std::string text = Join({line, "\n"});
  try {
    file_->WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
  } catch (const EWriteError&) {
    RaiseInstallError({"The file ", journalPath_, " could not be written."});
  }
}

void RollbackJournal::Begin(const std::string& folder) {
  const std::string backupFolder =
      JoinPath(folder, Join({kBackupFolderPrefix, std::to_string(platform_.ProcessId())}));
  platform_.CreateFolder(backupFolder);
  backupFolder_ = backupFolder;
  journalPath_ = JoinPath(backupFolder_, kJournalName);
  file_ = platform_.OpenWriteThrough(journalPath_);
  WriteLine(Join({kFirstLinePrefix, process_}));
  WriteLine(ProductLine(productId_, scope_, x64_));
  for (const Step& step : steps_) WriteLine(StepLine(step));
}

std::string RollbackJournal::NextBackup() {
  return JoinPath(backupFolder_, std::to_string(++backups_));
}

bool RollbackJournal::Undo(const Step& step) {
  switch (step.kind) {
    case Step::Kind::CreatedFile:
      return platform_.Kind(step.path) == PathKind::Missing || platform_.RemoveFile(step.path);
    case Step::Kind::CreatedFolder:
      return platform_.Kind(step.path) == PathKind::Missing || platform_.RemoveFolder(step.path);
    case Step::Kind::MovedAside:
      // No backup: the move was never made, or was undone before.
      if (platform_.Kind(step.backup) != PathKind::File) return true;
      if (platform_.Kind(step.path) == PathKind::File && !platform_.RemoveFile(step.path))
        return false;
      platform_.RenameFile(step.backup, step.path);
      return true;
    case Step::Kind::WroteUninstallKey:
      if (step.previous) {
        platform_.WriteUninstallKey(scope_, x64_, productId_, *step.previous);
        return true;
      }
      return !platform_.ReadUninstallKey(scope_, x64_, productId_) ||
             platform_.DeleteUninstallKey(scope_, x64_, productId_);
    case Step::Kind::CreatedKey:
      return !platform_.KeyExists(step.value.key) || platform_.DeleteEmptyKey(step.value.key);
    case Step::Kind::ChangedValue:
      if (step.previousData) {
        platform_.WriteValue(step.value.key, step.value.name, *step.previousData);
        return true;
      }
      return !platform_.ReadValue(step.value.key, step.value.name) ||
             platform_.DeleteValue(step.value.key, step.value.name);
    case Step::Kind::ChangedPermissions:
      if (platform_.Kind(step.path) == PathKind::Folder)
        platform_.SetFolderPermissions(step.path, step.previousPermissions);
      return true;
  }
  return false;
}

bool RollbackJournal::RemoveJournal(const std::vector<std::string>& holders) {
  file_.reset();
  if (!journalPath_.empty() && platform_.Kind(journalPath_) == PathKind::File &&
      !platform_.RemoveFile(journalPath_))
    return false;
  if (!backupFolder_.empty() && platform_.Kind(backupFolder_) == PathKind::Folder &&
      !platform_.RemoveFolder(backupFolder_))
    return false;
  for (const std::string& folder : holders) {
    if (platform_.Kind(folder) == PathKind::Folder) platform_.RemoveFolder(folder);
  }
  return true;
}

std::vector<std::string> RollbackJournal::Rollback(Progress progress) {
  std::vector<std::string> failures;
  const std::string installFolder = ParentFolder(backupFolder_);
  // The install folder and its parents, when the run made them, hold the
  // journal: they go after it.
  std::vector<std::string> holders;
  const size_t total = steps_.size();
  for (size_t i = total; i-- > 0;) {
    const Step& step = steps_[i];
    if (progress) progress(total - 1 - i, total, step.path);
    if (step.kind == Step::Kind::CreatedFolder && !backupFolder_.empty() &&
        (SameFileName(step.path, installFolder) || IsInside(installFolder, step.path))) {
      holders.push_back(step.path);
      continue;
    }
    // A rollback that a kill cut short has moved this file's original back
    // already: the file there now is that original.
    if (step.kind == Step::Kind::CreatedFile) {
      bool restored = false;
      for (size_t j = 0; j < i && !restored; ++j) {
        const Step& earlier = steps_[j];
        restored = earlier.kind == Step::Kind::MovedAside &&
                   SameFileName(earlier.path, step.path) &&
                   platform_.Kind(earlier.backup) == PathKind::Missing &&
                   platform_.Kind(step.path) == PathKind::File;
      }
      if (restored) continue;
    }
    bool undone = false;
    try {
      undone = Undo(step);
    } catch (const Exception& e) {
      failures.push_back(Join({step.path, ": ", e.Message()}));
      continue;
    }
    if (!undone) failures.push_back(Join({step.path, ": could not be undone"}));
  }
  if (progress) progress(total, total, {});
  // A backup folder that stays without its journal (it holds what is not
  // ours) is left alone from then on.
  if (failures.empty()) {
    steps_.clear();
    if (!RemoveJournal(holders) && platform_.Kind(journalPath_) == PathKind::File)
      failures.push_back(Join({journalPath_, ": could not be removed"}));
  }
  file_.reset();
  return failures;
}

std::vector<std::string> RollbackJournal::Commit() {
  if (file_) WriteLine("commit");
  // The earlier digest in the key was for a rollback only. The run is kept
  // whatever happens here.
  try {
    if (auto values = platform_.ReadUninstallKey(scope_, x64_, productId_)) {
      const auto previous = std::find_if(values->begin(), values->end(), [](const RegistryValue& v) {
        return v.name == kPreviousDigestValue;
      });
      if (previous != values->end()) {
        values->erase(previous);
        platform_.WriteUninstallKey(scope_, x64_, productId_, *values);
      }
    }
  } catch (const Exception&) {
  }
  std::vector<std::string> stayed;
  for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
    if (step->kind == Step::Kind::MovedAside &&
        platform_.Kind(step->backup) == PathKind::File && !platform_.RemoveFile(step->backup))
      stayed.push_back(step->backup);
  }
  if (stayed.empty() && !RemoveJournal({})) stayed.push_back(backupFolder_);
  file_.reset();
  steps_.clear();
  return stayed;
}

const char* RollbackJournal::TakeStep(std::string_view line,
                                      const std::vector<std::string>& roots,
                                      const std::vector<RegistryKeyPath>& keys, bool& committed) {
  std::vector<std::string> f;
  if (!ReadFields(line, f) || FindInvalidUtf8(line) != std::string::npos)
    return "not UTF-8 text";
  const std::string& installFolder = roots.front();
  const auto inside = [&](const std::string& path) {
    for (const std::string& root : roots) {
      if (PlainlyInside(path, root)) return true;
    }
    return false;
  };
  Step step;
  if (f[0] == "commit" && f.size() == 1) {
    committed = true;
    return nullptr;
  }
  if (f[0] == "key") {
    step.kind = Step::Kind::WroteUninstallKey;
    if (!ParseKey(f, step.previous)) return "faulty key values";
    // The record's digest comes from the key itself: a journal on the disk
    // must not choose which record the uninstaller trusts.
    if (step.previous) {
      std::erase_if(*step.previous, [](const RegistryValue& v) {
        return v.name == kRecordDigestValue || v.name == kPreviousDigestValue;
      });
      if (!keyDigest_.empty()) step.previous->push_back({kRecordDigestValue, keyDigest_});
    }
  } else if ((f[0] == "regkey" && f.size() == 2) || (f[0] == "value" && f.size() >= 4)) {
    const auto key = ParseRegistryKeyText(f[1]);
    // A per-user product writes to its user's hive only.
    if (!key || (key->hive == RegistryHive::LocalMachine && scope_ == InstallScope::User))
      return "a faulty registry key";
    // Only the product's keys, and the parents of them that the install made.
    const bool ours = std::any_of(keys.begin(), keys.end(), [&](const RegistryKeyPath& k) {
      return SameRegistryKey(*key, k) ||
             (f[0] == "regkey" && key->hive == k.hive && key->wide64 == k.wide64 &&
              IsInside(k.path, key->path));
    });
    if (!ours) return "a registry key that is not the product's";
    step.value.key = *key;
    step.path = f[1];
    if (f[0] == "regkey") {
      step.kind = Step::Kind::CreatedKey;
    } else {
      step.kind = Step::Kind::ChangedValue;
      step.value.name = f[2];
      step.path = Join({f[1], "\\", f[2]});
      if (HoldsControlCharacter(f[2]) || !ParseValueData(f, step.previousData))
        return "a faulty registry value";
    }
  } else if (f[0] == "folder" && f.size() == 2) {
    step.kind = Step::Kind::CreatedFolder;
    step.path = f[1];
    if (!inside(step.path) && !SameFileName(step.path, installFolder) &&
        !(IsAbsolutePath(step.path) && IsInside(installFolder, step.path)))
      return kOutside;
  } else if (f[0] == "permissions" && f.size() == 3) {
    // Only the install folder's, and only text of the security descriptor
    // language.
    step.kind = Step::Kind::ChangedPermissions;
    step.path = f[1];
    step.previousPermissions = f[2];
    if (!SameFileName(step.path, installFolder)) return kOutside;
    if (!IsPermissionsText(step.previousPermissions)) return "faulty permissions";
  } else if (f[0] == "file" && f.size() == 2) {
    step.path = f[1];
    if (!inside(step.path)) return kOutside;
  } else if (f[0] == "moved" && f.size() == 3) {
    step.kind = Step::Kind::MovedAside;
    step.path = f[1];
    step.backup = f[2];
    if (!inside(step.path) || !PlainlyInside(step.backup, backupFolder_) ||
        BadNamePartReason(std::string_view(step.backup).substr(backupFolder_.size() + 1)))
      return kOutside;
  } else {
    return kUnknownStep;
  }
  steps_.push_back(std::move(step));
  return nullptr;
}

RollbackJournal::Replayed RollbackJournal::ReplayJournal(InstallerPlatform& platform,
                                                         const std::string& id, InstallScope scope,
                                                         bool x64, const std::string& backupFolder,
                                                         std::string_view text,
                                                         const std::vector<std::string>& roots,
                                                         const std::vector<RegistryKeyPath>& keys,
                                                         InstallLog& log) {
  RollbackJournal journal(platform, id, scope, x64);
  journal.backupFolder_ = backupFolder;
  const std::string& path = journal.journalPath_ = JoinPath(backupFolder, kJournalName);
  journal.process_ = text.substr(0, text.find('\n'));
  journal.process_.erase(0, std::min(journal.process_.size(), kFirstLinePrefix.size()));
  // The digest of the record before the run, as the key vouches for it.
  if (const auto current = platform.ReadUninstallKey(scope, x64, id))
    journal.keyDigest_ = DigestBeforeRun(*current, journal.process_);
  std::vector<RegistryKeyPath> trusted =
      MovedRecordKeys(platform, journal.keyDigest_, backupFolder, text);
  trusted.insert(trusted.end(), keys.begin(), keys.end());
  bool committed = false;
  size_t number = 0;
  // Only lines with their LF: the last one may have been cut short.
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    ++number;
    const char* notOurs = nullptr;
    if (number == 1) {
      if (!line.starts_with(kFirstLinePrefix)) notOurs = "no journal";
    } else if (number == 2) {
      if (!SameFileName(line, ProductLine(id, scope, x64))) notOurs = "another product's";
    } else if (const char* why = journal.TakeStep(line, roots, trusted, committed)) {
      log.Line(Join({"refused (", why, "): ", line}));
      // A step of a later engine cannot be undone here: the journal stays
      // for an engine that can.
      if (why == kUnknownStep) return Replayed::Unfinished;
    }
    if (notOurs) {
      log.Line(Join({"leaving ", path, ": ", notOurs}));
      return Replayed::NotOurs;
    }
  }

  if (committed || journal.steps_.empty()) {
    // What stays is for the next run to remove.
    log.Line(Join({"clearing ", backupFolder}));
    journal.Commit();
    return Replayed::Cleared;
  }
  log.Line(Join({"undoing an interrupted setup, as ", path, " says"}));
  const std::vector<std::string> failures = journal.Rollback();
  for (const std::string& f : failures) log.Line(Join({"could not undo: ", f}));
  return failures.empty() ? Replayed::RolledBack : Replayed::Unfinished;
}

int RecoverInterruptedRuns(InstallerPlatform& platform, const std::string& id,
                           const std::string& name, InstallScope scope, bool x64,
                           std::vector<std::string> folders,
                           const std::vector<RegistryKeyPath>& keys, InstallLog& log) {
  // Where the Uninstall key says the product is: there an upgrade moved the
  // earlier version's files from, into a backup folder elsewhere perhaps.
  // The install folder goes first, for each folder in turn.
  std::vector<std::string> roots = {
      {}, StartMenuFolder(platform, scope), DesktopFolder(platform, scope)};
  if (std::string keyFolder = KeyInstallLocation(platform, scope, x64, id); !keyFolder.empty()) {
    roots.push_back(keyFolder);
    folders.push_back(std::move(keyFolder));
  }
  int rolledBack = 0;
  // A folder named twice is searched twice: the second time finds nothing.
  for (const std::string& folder : folders) {
    if (BadFolderPathReason(folder) || platform.Kind(folder) != PathKind::Folder) continue;
    roots.front() = folder;
    for (const std::string& entry : platform.FolderEntries(folder, kBackupFolderPrefix)) {
      const std::string backupFolder = JoinPath(folder, entry);
      if (platform.Kind(backupFolder) != PathKind::Folder) continue;
      if (platform.Kind(JoinPath(backupFolder, kJournalName)) != PathKind::File) {
        // A run killed before its journal's first line leaves an empty
        // folder; any other stays.
        platform.RemoveFolder(backupFolder);
        continue;
      }
      const std::string journal = ReadOwnFile(platform, JoinPath(backupFolder, kJournalName));
      switch (RollbackJournal::ReplayJournal(platform, id, scope, x64, backupFolder, journal, roots,
                                             keys, log)) {
        case RollbackJournal::Replayed::RolledBack:
          ++rolledBack;
          break;
        case RollbackJournal::Replayed::Unfinished:
          RaiseInstallError({"An interrupted setup of ", name, " in ", folder,
                             " cannot be undone now (the log says why). Close ", name,
                             " and start its setup again."});
        case RollbackJournal::Replayed::NotOurs:
        case RollbackJournal::Replayed::Cleared:
          break;
      }
    }
  }
  return rolledBack;
}

}  // namespace kq
