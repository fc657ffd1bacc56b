#include "installer/core/UninstallRecord.h"

#include <algorithm>

#include "installer/core/InstallerErrors.h"
#include "installer/text/Text.h"
#include "installer/text/WindowsPaths.h"
#include "runtime/Sha256.h"

namespace kq {
namespace {

constexpr std::string_view kFirstLine = "[KQInstall uninstall record 1]";
constexpr std::string_view kEndKey = "End";

std::string DigestOf(std::string_view text) {
  Sha256 hash;
  hash.Add({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  return DigestText(hash.Finish());
}

[[noreturn]] void Damaged(int line, std::string_view why) {
  RaiseInstallError(
      {"The uninstall record ", kUninstallRecordName, " is damaged (line ", std::to_string(line),
       ": ", why,
       "), so it cannot tell what to remove. Install the product again, then uninstall it."});
}

}  // namespace

std::string RegistryKeyText(const RegistryKeyPath& key) {
  return Join({key.hive == RegistryHive::CurrentUser ? "HKCU" : "HKLM", key.wide64 ? "64" : "",
               "\\", key.path});
}

std::optional<RegistryKeyPath> ParseRegistryKeyText(std::string_view text) {
  const size_t end = text.find('\\');
  if (end == std::string_view::npos || BadRegistryKeyReason(text.substr(end + 1))) return {};
  RegistryKeyPath key;
  std::string_view root = text.substr(0, end);
  key.wide64 = root.ends_with("64");
  if (key.wide64) root.remove_suffix(2);
  if (root == "HKLM") {
    key.hive = RegistryHive::LocalMachine;
  } else if (root != "HKCU") {
    return {};
  }
  key.path = text.substr(end + 1);
  return key;
}

RegistryKeyPath ParentKey(RegistryKeyPath key) {
  const size_t at = key.path.rfind('\\');
  key.path.resize(at == std::string::npos ? 0 : at);
  return key;
}

bool SameRegistryKey(const RegistryKeyPath& a, const RegistryKeyPath& b) {
  return a.hive == b.hive && a.wide64 == b.wide64 && SameFileName(a.path, b.path);
}

bool SameRegistryValue(const RegistryValueName& a, const RegistryValueName& b) {
  return SameRegistryKey(a.key, b.key) && SameFileName(a.name, b.name);
}

std::string FormatUninstallRecord(const UninstallRecord& r) {
  std::string text = Join({kFirstLine, "\r\n"});
  auto put = [&](std::string_view key, std::string_view value) {
    text += Join({key, "=", value, "\r\n"});
  };
  put("Id", r.id);
  put("Name", r.name);
  put("Version", r.version);
  put("Scope", r.scope == InstallScope::User ? "user" : "machine");
  if (r.x64) put("Architecture", "x64");
  put("Folder", r.folder);
  for (const std::string& f : r.folders) put("CreatedFolder", f);
  for (const std::string& f : r.files) put("File", f);
  for (const std::string& f : r.shortcutFolders) put("ShortcutFolder", f);
  for (const std::string& f : r.shortcuts) put("Shortcut", f);
  for (const RegistryKeyPath& k : r.registryKeys) put("RegistryKey", RegistryKeyText(k));
  for (const RegistryValueName& v : r.registryValues)
    put("RegistryValue", Join({RegistryKeyText(v.key), "\\", v.name}));
  for (const RunSpec& run : r.uninstallRuns) put("UninstallRun", FormatRunLine(run));
  if (r.tasks != TaskChoice{}) put("Tasks", TaskListText(r.tasks));
  if (!r.pathEntry.empty()) put("PathEntry", r.pathEntry);
  if (r.pathValueCreated) put("PathValueCreated", "yes");
  if (!r.folderPermissions.empty()) put("FolderPermissions", r.folderPermissions);
  if (!r.language.empty()) put("Language", r.language);
  return SealUninstallRecord(std::move(text));
}

bool IsPermissionsText(std::string_view text) {
  return text.starts_with("D:") && text.size() <= 8192 &&
         std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == ':' || c == ';' || c == '(' || c == ')' || c == '-';
         });
}

std::string UninstallRecordDigest(std::string_view text) {
  return DigestOf(text);
}

std::string SealUninstallRecord(std::string lines) {
  const std::string digest = DigestOf(lines);
  return Join({lines, kEndKey, "=", digest, "\r\n"});
}

UninstallRecord ParseUninstallRecord(std::string_view text) {
  UninstallRecord r;
  int number = 0;
  bool scopeSeen = false;
  bool ended = false;
  for (size_t start = 0; start < text.size();) {
    const size_t lineStart = start;
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (++number == 1) {
      if (line != kFirstLine) Damaged(1, "not an uninstall record");
      continue;
    }
    if (line.empty()) continue;
    if (ended) Damaged(number, "lines after the end line");
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) Damaged(number, "no '='");
    const std::string_view key = line.substr(0, equals);
    const std::string value(line.substr(equals + 1));
    if (key == kEndKey) {
      if (value != DigestOf(text.substr(0, lineStart))) Damaged(number, "changed after it was written");
      ended = true;
      continue;
    }
    if (FindInvalidUtf8(value) != std::string::npos) Damaged(number, "not UTF-8");
    if (key == "Id") {
      r.id = value;
    } else if (key == "Name") {
      r.name = value;
    } else if (key == "Version") {
      r.version = value;
    } else if (key == "Scope") {
      if (value != "user" && value != "machine") Damaged(number, "unknown scope");
      r.scope = value == "user" ? InstallScope::User : InstallScope::Machine;
      scopeSeen = true;
    } else if (key == "Architecture") {
      if (value != "x64") Damaged(number, "unknown architecture");
      r.x64 = true;
    } else if (key == "Folder") {
      if (!IsAbsolutePath(value)) Damaged(number, "the folder is not a full path");
      r.folder = value;
    } else if (key == "CreatedFolder") {
      if (r.folder.empty()) Damaged(number, "a folder before the install folder");
      const bool ours = SameFileName(value, r.folder) || IsInside(value, r.folder) ||
                        (IsAbsolutePath(value) && IsInside(r.folder, value));
      if (!ours) Damaged(number, "a folder the install cannot have made");
      r.folders.push_back(value);
    } else if (key == "File") {
      if (BadRelativePathReason(value)) Damaged(number, "a file outside the install folder");
      r.files.push_back(value);
    } else if (key == "ShortcutFolder" || key == "Shortcut") {
      const bool link = key == "ShortcutFolder" || FoldAscii(value).ends_with(".LNK");
      if (!IsAbsolutePath(value) || !link) Damaged(number, "a shortcut that is no .lnk file");
      (key == "Shortcut" ? r.shortcuts : r.shortcutFolders).push_back(value);
    } else if (key == "RegistryKey" || key == "RegistryValue") {
      const bool isKey = key == "RegistryKey";
      const size_t nameStart = isKey ? value.size() : value.rfind('\\');
      const auto path = ParseRegistryKeyText(std::string_view(value).substr(0, nameStart));
      if (!path || (!isKey && HoldsControlCharacter(value)))
        Damaged(number, "a faulty registry key");
      if (isKey) {
        r.registryKeys.push_back(*path);
      } else {
        r.registryValues.push_back({*path, value.substr(nameStart + 1)});
      }
    } else if (key == "FolderPermissions") {
      if (!IsPermissionsText(value)) Damaged(number, "faulty folder permissions");
      r.folderPermissions = value;
    } else if (key == "UninstallRun") {
      try {
        r.uninstallRuns.push_back(ParseRunLine(value, 0));
      } catch (const EProductFile&) {
        Damaged(number, "a faulty program line");
      }
      if (HoldsControlCharacter(value)) Damaged(number, "a faulty program line");
    } else if (key == "Tasks") {
      std::string unknown;
      if (!ParseTaskList(value, r.tasks, unknown)) Damaged(number, "an unknown task");
    } else if (key == "PathEntry") {
      // Only the product's own folder is taken out of PATH.
      const bool inside = !r.folder.empty() && IsInside(value, r.folder) &&
                          !BadRelativePathReason(value.substr(r.folder.size() + 1));
      if (!inside) Damaged(number, "a PATH entry outside the install folder");
      r.pathEntry = value;
    } else if (key == "PathValueCreated") {
      if (value != "yes") Damaged(number, "a faulty PATH note");
      r.pathValueCreated = true;
    } else if (key == "Language") {
      if (!FindLanguage(value)) Damaged(number, "unknown language");
      r.language = value;
    } else if (key == "LanguageText") {
      // Records of earlier versions carried the language's texts; the
      // engine's own table of the language serves now.
      if (HoldsControlCharacter(value)) Damaged(number, "a faulty text");
    } else {
      Damaged(number, "unknown key");
    }
  }
  if (number == 0) Damaged(1, "empty");
  if (!ended) Damaged(number, "cut short: no end line");
  if (r.id.empty() || r.folder.empty() || !scopeSeen) Damaged(number, "incomplete");
  // The uninstall runs only the product's own programs.
  for (const RunSpec& run : r.uninstallRuns) {
    if (std::none_of(r.files.begin(), r.files.end(),
                     [&](const std::string& f) { return SameFileName(f, run.program); }))
      Damaged(number, "a program to run that is not one of the product's files");
  }
  // A per-user install writes to its user's hive only.
  const auto machine = [](const RegistryKeyPath& k) {
    return k.hive == RegistryHive::LocalMachine;
  };
  if (r.scope == InstallScope::User &&
      (std::any_of(r.registryKeys.begin(), r.registryKeys.end(), machine) ||
       std::any_of(r.registryValues.begin(), r.registryValues.end(),
                   [&](const RegistryValueName& v) { return machine(v.key); })))
    Damaged(number, "a per-user record names the machine's registry");
  return r;
}

}  // namespace kq
