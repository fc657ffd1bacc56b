// The record an install leaves beside Uninstall.exe: what it created, so that
// the uninstaller removes exactly that, and an upgrade knows what the earlier
// version put where. A UTF-8 text file of Key=value lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/core/InstallerPlatform.h"
#include "installer/product/ProductFile.h"
#include "layout/SetupLayout.h"

namespace kq {

// A registry value by its key and name (empty: the default value).
struct RegistryValueName {
  RegistryKeyPath key;
  std::string name;
  bool operator==(const RegistryValueName&) const = default;
};

// A key as the record and the journal write it: HKCU or HKLM, with 64 after
// it for the 64-bit view, then \ and the path ("HKLM64\Software\Example").
std::string RegistryKeyText(const RegistryKeyPath& key);
// Reads that text; nothing when it is not one.
std::optional<RegistryKeyPath> ParseRegistryKeyText(std::string_view text);
// The same key or value, compared as Windows does (letter case aside).
// The key that holds `key`; the path is empty for a hive's root.
RegistryKeyPath ParentKey(RegistryKeyPath key);
bool SameRegistryKey(const RegistryKeyPath& a, const RegistryKeyPath& b);
bool SameRegistryValue(const RegistryValueName& a, const RegistryValueName& b);

struct UninstallRecord {
  std::string id;
  std::string name;
  std::string version;
  InstallScope scope = InstallScope::User;
  bool x64 = false;  // a 64-bit product: its Uninstall key is in the 64-bit view
  std::string folder;                        // the install folder
  std::vector<std::string> files;            // relative to the folder
  std::vector<std::string> folders;          // created: the folder, folders in it, its parents
  std::vector<std::string> shortcuts;        // .lnk files
  std::vector<std::string> shortcutFolders;  // created in the Start menu
  std::vector<RegistryKeyPath> registryKeys;      // created, parents first
  std::vector<RegistryValueName> registryValues;  // created
  std::vector<RunSpec> uninstallRuns;             // [UninstallRun], lines 0
  TaskChoice tasks;                               // chosen at the install
  // The folder the install added to PATH (empty: none), and whether the
  // PATH value was missing before the product first added one.
  std::string pathEntry;
  bool pathValueCreated = false;
  // The permissions the install folder had before the first install gave it
  // the program folders' (a per-machine folder that was there before, outside
  // them); given back when the uninstall leaves the folder. Empty: none.
  std::string folderPermissions;
  // The language the install spoke, for the uninstaller: its code (empty:
  // English, from an install before languages).
  std::string language;
  bool operator==(const UninstallRecord&) const = default;
};

// Text a folder's permissions may be given back from: an access list in the
// security descriptor language ("D:..."), of its letters, digits and marks.
bool IsPermissionsText(std::string_view text);

// The record's text: its lines, then the end line, which holds the SHA-256
// digest of every line before it, so that a record cut short or changed is
// told from a whole one.
std::string FormatUninstallRecord(const UninstallRecord& record);
// The SHA-256 digest of a record's whole text, as hex.
std::string UninstallRecordDigest(std::string_view text);
// Ends a record's lines with the end line.
std::string SealUninstallRecord(std::string lines);

// Reads a record; raises EInstallError when it is damaged (no end line, lines
// after it, a digest that does not match) or names a path the install cannot
// have made: a program to run that is not one of its files, a file outside
// the folder, a folder that is neither the install
// folder, inside it nor one of its parents, a shortcut that is no absolute
// .lnk path, a PATH entry outside the install folder.
UninstallRecord ParseUninstallRecord(std::string_view text);

}  // namespace kq
