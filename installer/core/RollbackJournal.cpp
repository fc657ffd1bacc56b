#include "installer/core/RollbackJournal.h"

#include "installer/core/InstallerErrors.h"
#include "installer/product/Text.h"
#include "installer/product/WindowsPaths.h"
#include "runtime/Exception.h"

namespace kq {
namespace {

constexpr std::string_view kFirstLinePrefix = "KQInstall journal 1 process ";
constexpr char kHex[] = "0123456789ABCDEF";

const char* ScopeName(InstallScope scope) {
  return scope == InstallScope::User ? "user" : "machine";
}

// A field with %, TAB, CR and LF as %XX.
std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '%' || c == '\t' || c == '\r' || c == '\n') {
      out += '%';
      out += kHex[static_cast<uint8_t>(c) >> 4];
      out += kHex[static_cast<uint8_t>(c) & 15];
    } else {
      out += c;
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The fields of a line, unescaped; nothing when an escape is faulty.
std::optional<std::vector<std::string>> Fields(std::string_view line) {
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\t') {
      fields.emplace_back();
    } else if (line[i] == '%') {
      const int high = i + 2 < line.size() ? HexDigit(line[i + 1]) : -1;
      const int low = high >= 0 ? HexDigit(line[i + 2]) : -1;
      if (low < 0) return std::nullopt;
      fields.back() += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      fields.back() += line[i];
    }
  }
  return fields;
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

}  // namespace

std::string RollbackJournal::StepLine(const Step& step) {
  switch (step.kind) {
    case Step::Kind::CreatedFolder:
      return Join({"folder\t", Escaped(step.path)});
    case Step::Kind::CreatedFile:
      return Join({"file\t", Escaped(step.path)});
    case Step::Kind::MovedAside:
      return Join({"moved\t", Escaped(step.path), "\t", Escaped(step.backup)});
    case Step::Kind::WroteUninstallKey:
      break;
  }
  std::string line = step.previous ? "key\tpresent" : "key\tabsent";
  for (const RegistryValue& v : step.previous ? *step.previous : RegistryValues{}) {
    const auto* text = std::get_if<std::string>(&v.data);
    line += Join({"\t", Escaped(v.name), "\t",
                  text ? Join({"s", Escaped(*text)})
                       : Join({"d", std::to_string(std::get<uint32_t>(v.data))})});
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
  // A folder an earlier process of the same number left stays its own.
  const std::string base =
      JoinPath(folder, Join({kBackupFolderPrefix, std::to_string(platform_.ProcessId())}));
  std::string backupFolder = base;
  for (int n = 2; platform_.Kind(backupFolder) != PathKind::Missing; ++n)
    backupFolder = Join({base, "-", std::to_string(n)});
  platform_.CreateFolder(backupFolder);
  backupFolder_ = backupFolder;
  journalPath_ = JoinPath(backupFolder_, kJournalName);
  std::unique_ptr<TStream> file = platform_.OpenWriteThrough(journalPath_);
  // The first lines and the steps so far in one write: a kill leaves all of
  // them or a journal without a complete line.
  std::string head = Join({kFirstLinePrefix, std::to_string(platform_.ProcessId()), "\n",
                           "product\t", Escaped(productId_), "\t", ScopeName(scope_)});
  for (const Step& step : steps_) head += Join({"\n", StepLine(step)});
  file_ = std::move(file);
  WriteLine(head);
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
        platform_.WriteUninstallKey(scope_, productId_, *step.previous);
        return true;
      }
      return !platform_.ReadUninstallKey(scope_, productId_) ||
             platform_.DeleteUninstallKey(scope_, productId_);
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
  if (failures.empty()) {
    steps_.clear();
    if (!RemoveJournal(holders)) failures.push_back(Join({backupFolder_, ": could not be removed"}));
  }
  file_.reset();
  return failures;
}

std::vector<std::string> RollbackJournal::Commit() {
  if (file_) WriteLine("commit");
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

RollbackJournal::Replayed RollbackJournal::ReplayJournal(InstallerPlatform& platform,
                                                         const std::string& id,
                                                         InstallScope scope,
                                                         const std::string& backupFolder,
                                                         const std::vector<std::string>& roots,
                                                         InstallLog& log) {
  RollbackJournal journal(platform, id, scope);
  journal.backupFolder_ = backupFolder;
  journal.journalPath_ = JoinPath(backupFolder, kJournalName);
  const std::string installFolder = ParentFolder(backupFolder);
  std::string text;
  try {
    const std::unique_ptr<TStream> file = platform.OpenForReading(journal.journalPath_);
    text.resize(static_cast<size_t>(std::min<int64_t>(file->Size(), int64_t{1} << 24)));
    file->ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
  } catch (const Exception& e) {
    log.Line(Join({"cannot read the journal ", journal.journalPath_, ": ", e.Message()}));
    return Replayed::Unfinished;
  }

  const auto inside = [&](const std::string& path) {
    if (PlainlyInside(path, installFolder)) return true;
    for (const std::string& root : roots) {
      if (PlainlyInside(path, root)) return true;
    }
    return false;
  };
  const auto backup = [&](const std::string& path) {
    return PlainlyInside(path, backupFolder) &&
           !BadNamePartReason(std::string_view(path).substr(backupFolder.size() + 1));
  };

  bool committed = false;
  bool refused = false;
  std::string owner;
  size_t number = 0;
  // Only lines with their LF: the last one may have been cut short.
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    std::string_view line = std::string_view(text).substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    ++number;
    const auto refuse = [&](const char* why) {
      log.Line(Join({"refused line ", std::to_string(number), " of ", journal.journalPath_, " (",
                     why, "): ", line}));
      refused = true;
    };
    if (number == 1) {
      if (!line.starts_with(kFirstLinePrefix)) {
        log.Line(Join({"leaving ", journal.journalPath_, ": it is no journal of KQInstall"}));
        return Replayed::NotOurs;
      }
      owner = line.substr(kFirstLinePrefix.size());
      continue;
    }
    const auto fields = Fields(line);
    if (!fields || FindInvalidUtf8(line) != std::string::npos) {
      refuse("not UTF-8 text with valid escapes");
      continue;
    }
    const std::vector<std::string>& f = *fields;
    if (number == 2) {
      if (f.size() != 3 || f[0] != "product" || !SameFileName(f[1], id) ||
          f[2] != ScopeName(scope)) {
        log.Line(Join({"leaving ", journal.journalPath_, ": it belongs to another product"}));
        return Replayed::NotOurs;
      }
      continue;
    }
    if (f[0] == "folder" && f.size() == 2) {
      if (!inside(f[1]) && !SameFileName(f[1], installFolder) &&
          !(IsAbsolutePath(f[1]) && IsInside(installFolder, f[1]))) {
        refuse("a folder the run cannot have made");
        continue;
      }
      journal.steps_.push_back({Step::Kind::CreatedFolder, f[1]});
    } else if (f[0] == "file" && f.size() == 2) {
      if (!inside(f[1])) {
        refuse("a file outside the install folder");
        continue;
      }
      journal.steps_.push_back({Step::Kind::CreatedFile, f[1]});
    } else if (f[0] == "moved" && f.size() == 3) {
      if (!inside(f[1]) || !backup(f[2])) {
        refuse("a move from outside the install folder or to outside the backup folder");
        continue;
      }
      journal.steps_.push_back({Step::Kind::MovedAside, f[1], f[2]});
    } else if (f[0] == "key") {
      Step step{Step::Kind::WroteUninstallKey};
      if (!ParseKey(f, step.previous)) {
        refuse("faulty key values");
        continue;
      }
      journal.steps_.push_back(std::move(step));
    } else if (f[0] == "commit" && f.size() == 1) {
      committed = true;
    } else {
      // A step this engine does not know (a later one may): it cannot be
      // undone here, so the journal stays for an engine that can.
      log.Line(Join({"cannot undo line ", std::to_string(number), " of ", journal.journalPath_,
                     ": ", line}));
      return Replayed::Unfinished;
    }
  }
  if (refused) log.Line(Join({"the refused lines of ", journal.journalPath_, " were left alone"}));

  if (committed || journal.steps_.empty()) {
    log.Line(Join({"removing what a setup (process ", owner, ") left in ", backupFolder}));
    for (const std::string& stayed : journal.Commit())
      log.Line(Join({"could not remove ", stayed, "; the next run tries again"}));
    return Replayed::Cleared;
  }
  log.Line(Join({"undoing ", std::to_string(journal.steps_.size()),
                 " changes of an interrupted setup (process ", owner, ") in ", installFolder}));
  const std::vector<std::string> failures = journal.Rollback();
  for (const std::string& f : failures) log.Line(Join({"could not undo: ", f}));
  return failures.empty() ? Replayed::RolledBack : Replayed::Unfinished;
}

}  // namespace kq
