// The install as one transaction: the folder and its parents, the earlier
// version moved out of the way, every planned file expanded and verified,
// Uninstall.exe with its record, the shortcuts and the Uninstall key. Any
// failure or a cancel undoes every change before the error travels on; an
// earlier install comes back as it was.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "installer/core/InstallLog.h"
#include "installer/core/InstallPlan.h"
#include "installer/core/InstallerPlatform.h"
#include "installer/core/InstallerUi.h"
#include "installer/core/UninstallRecord.h"

namespace kq {

class Installer {
 public:
  Installer(InstallerPlatform& platform, InstallerUi& ui, InstallLog& log)
      : platform_(platform), ui_(ui), log_(log) {}

  // Installs `plan`, read from `payload`, into `folder` (a full path).
  void Install(const ProductDescription& product, const InstallPlan& plan, TStream& payload,
               const std::string& folder);

 private:
  InstallerPlatform& platform_;
  InstallerUi& ui_;
  InstallLog& log_;
};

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
std::string KeyInstallLocation(InstallerPlatform& platform, InstallScope scope,
                               const std::string& id);

// Finishes the runs of the product (`id`, `name`, `scope`) that were killed
// and left a journal in a backup folder in one of `folders` or in the
// folder its Uninstall key names: rolls them back, or removes the backups of
// one that had committed. Returns how many were rolled back; raises
// EInstallError when one cannot be finished, so that nothing is built on
// it. The caller holds the product's lock.
int RecoverInterruptedRuns(InstallerPlatform& platform, const std::string& id,
                           const std::string& name, InstallScope scope,
                           std::vector<std::string> folders, InstallLog& log);

// The text of a file the engine wrote (a record, a journal), up to 16 MiB.
std::string ReadOwnFile(InstallerPlatform& platform, const std::string& path);

// Reads and checks the record in `folder`; raises EInstallError.
UninstallRecord ReadUninstallRecord(InstallerPlatform& platform, const std::string& folder);

// The values of the product's Uninstall key.
RegistryValues UninstallKeyValues(const ProductDescription& product, const std::string& folder,
                                  uint64_t installedBytes);

}  // namespace kq
