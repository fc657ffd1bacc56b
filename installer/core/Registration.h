// Where a product is registered with Windows and how it is found again: its
// install folder and Start-menu folder, the uninstall record beside
// Uninstall.exe, the values of its Uninstall key, and an earlier install of
// it. The installer and the uninstaller both stand on these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "installer/core/InstallLog.h"
#include "installer/core/InstallerPlatform.h"
#include "installer/core/UninstallRecord.h"
#include "installer/product/ProductFile.h"

namespace kq {

// The install folder the product file asks for, its placeholder resolved.
std::string ProductFolder(InstallerPlatform& platform, const ProductDescription& product);
// The Start menu's Programs folder of the scope.
std::string StartMenuFolder(InstallerPlatform& platform, InstallScope scope);
// The desktop of the scope: the user's, or the one every user sees.
std::string DesktopFolder(InstallerPlatform& platform, InstallScope scope);
// `link` lies where the product's shortcuts may: in the Start menu's
// Programs folder or on the desktop of the scope.
bool InShortcutPlace(InstallerPlatform& platform, InstallScope scope, const std::string& link);

// The PATH value of the scope: HKCU\Environment for a user, the system's
// environment key for the machine, in the view of the product's values.
RegistryValueName PathValueName(InstallScope scope, bool x64);

// The record of an earlier install of the product in the same scope: where
// its Uninstall key says it is, or in `folder`. Nothing when there is none
// or it cannot be read (the log says why).
std::optional<UninstallRecord> FindEarlierInstall(InstallerPlatform& platform,
                                                  const ProductDescription& product,
                                                  const std::string& folder, InstallLog& log);

// The Uninstall key's value that holds the SHA-256 digest of the record's
// text. The key of a per-machine product lies where only administrators
// write, the record in a folder that others may write: the digest is what
// tells the record the install wrote from one put in its place.
inline constexpr char kRecordDigestValue[] = "KQInstallRecord";
// While an install runs, the digest the key held before it (empty: none),
// so that putting the earlier key back takes its digest from the key, not
// from the journal on the disk.
inline constexpr char kPreviousDigestValue[] = "KQInstallPrevious";

// The KQInstallPrevious value an install run by process `process` writes.
std::string PreviousDigestText(uint32_t process, std::string_view digest);
// The digest the key is to hold again when the run of process `process`
// (decimal) is undone, the key now holding `current`: the one before it, if
// that run wrote the key; else the key's own, which the run never changed.
std::string DigestBeforeRun(const RegistryValues& current, std::string_view process);

// The text of the value `name` among `values`; nullptr when there is none.
const std::string* TextValue(const RegistryValues& values, std::string_view name);

// The install folder the product's Uninstall key names, if it names a
// usable one; else empty.
std::string KeyInstallLocation(InstallerPlatform& platform, InstallScope scope, bool x64,
                               const std::string& id);

// The text of a file the engine wrote (a record, a journal), up to 16 MiB.
std::string ReadOwnFile(InstallerPlatform& platform, const std::string& path);

// Reads and checks the record in `folder`, and that its digest is the one
// the product's Uninstall key holds; raises EInstallError. A record without
// its key, or a key without the digest, is refused the same way: no engine
// that wrote records without the digest was ever released, so a key that
// lacks it was not written by us.
UninstallRecord ReadUninstallRecord(InstallerPlatform& platform, const std::string& folder);
// The same for the record in the file `path` whose digest must be `digest`
// (none: the key's).
UninstallRecord ReadRecordFile(InstallerPlatform& platform, const std::string& path,
                               std::optional<std::string> digest);

// The values of the product's Uninstall key.
// The command that starts the uninstaller in `folder`, as the Uninstall key's
// UninstallString holds it.
std::string UninstallCommand(const std::string& folder);
RegistryValues UninstallKeyValues(const ProductDescription& product, const std::string& folder,
                                  uint64_t installedBytes);

// The value a [Registry] line names, in the view the product's values go to.
RegistryValueName ProductRegistryValue(const ProductDescription& product,
                                       const RegistrySpec& entry);
// The line's data with {app} (the install folder `folder`), {version} and
// {name} put in.
RegistryData ProductRegistryData(const ProductDescription& product, const RegistrySpec& entry,
                                 const std::string& folder);

// The registry keys a replayed journal of the product may touch: those of
// the product's [Registry] lines.
std::vector<RegistryKeyPath> ProductRegistryKeys(const ProductDescription& product);
// Those an install that left `record` made or wrote to.
std::vector<RegistryKeyPath> RecordRegistryKeys(const UninstallRecord& record);
// A [Run] or [UninstallRun] line's program in `folder`, run and waited for,
// its window shown or hidden as the line says; {app} is `folder`, {tmp} the
// temporary folder. Logs the program, its arguments and the exit code and
// returns that code; raises EInstallError when it cannot start.
int RunProductProgram(InstallerPlatform& platform, InstallLog& log, const RunSpec& entry,
                      const std::string& folder, const std::string& name,
                      const std::string& version);

// Some of `values` lie below Software\Classes, where file types are
// registered: Explorer is to hear of their change.
bool TouchesFileTypes(const std::vector<RegistryValueName>& values);

// Removes the keys of `keys` that exist and are empty, the deepest first.
void RemoveEmptyKeys(InstallerPlatform& platform, const std::vector<RegistryKeyPath>& keys,
                     InstallLog& log);

}  // namespace kq
