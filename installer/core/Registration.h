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

// The record of an earlier install of the product in the same scope: where
// its Uninstall key says it is, or in `folder`. Nothing when there is none
// or it cannot be read (the log says why).
std::optional<UninstallRecord> FindEarlierInstall(InstallerPlatform& platform,
                                                  const ProductDescription& product,
                                                  const std::string& folder, InstallLog& log);

// The install folder the product's Uninstall key names, if it names a
// usable one; else empty.
std::string KeyInstallLocation(InstallerPlatform& platform, InstallScope scope, bool x64,
                               const std::string& id);

// The text of a file the engine wrote (a record, a journal), up to 16 MiB.
std::string ReadOwnFile(InstallerPlatform& platform, const std::string& path);

// Reads and checks the record in `folder`; raises EInstallError.
UninstallRecord ReadUninstallRecord(InstallerPlatform& platform, const std::string& folder);

// The values of the product's Uninstall key.
RegistryValues UninstallKeyValues(const ProductDescription& product, const std::string& folder,
                                  uint64_t installedBytes);

// The value a [Registry] line names, in the view the product's values go to.
RegistryValueName ProductRegistryValue(const ProductDescription& product, const RegistrySpec& spec);
// The line's data with {app} (the install folder `folder`), {version} and
// {name} put in.
RegistryData ProductRegistryData(const ProductDescription& product, const RegistrySpec& spec,
                                 const std::string& folder);

// A [Run] or [UninstallRun] line's program in `folder`, run and waited for,
// its window shown or hidden as the line says; {app} is `folder`, {tmp} the
// temporary folder. Logs the program, its arguments and the exit code and
// returns that code; raises EInstallError when it cannot start.
int RunProductProgram(InstallerPlatform& platform, InstallLog& log, const RunSpec& spec,
                      const std::string& folder, const std::string& name,
                      const std::string& version);

// Removes the keys of `keys` that exist and are empty, the deepest first.
void RemoveEmptyKeys(InstallerPlatform& platform, const std::vector<RegistryKeyPath>& keys,
                     InstallLog& log);

}  // namespace kq
