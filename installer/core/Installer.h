// The install as one transaction: the folder and its parents, the earlier
// version moved out of the way, every planned file expanded and verified,
// Uninstall.exe with its record, the shortcuts (on the desktop too, as a
// task), the registry values, the PATH entry (a task) and the Uninstall key. Any
// failure or a cancel undoes every change before the error travels on; an
// earlier install comes back as it was.
#pragma once

#include <string>

#include "installer/core/FilesInUse.h"
#include "installer/core/InstallLog.h"
#include "installer/core/InstallPlan.h"
#include "installer/core/InstallerPlatform.h"
#include "installer/core/InstallerUi.h"

namespace kq {

class Installer {
 public:
  // `inUse`: what to do about running programs that hold files the install
  // replaces.
  Installer(InstallerPlatform& platform, InstallerUi& ui, InstallLog& log,
            InUsePolicy inUse = InUsePolicy::Ask)
      : platform_(platform), ui_(ui), log_(log), inUse_(inUse) {}

  // Installs `plan`, read from `payload`, into `folder` (a full path),
  // with the tasks of `tasks` that the product offers.
  void Install(const ProductDescription& product, const InstallPlan& plan, TStream& payload,
               const std::string& folder, const TaskChoice& tasks);

 private:
  InstallerPlatform& platform_;
  InstallerUi& ui_;
  InstallLog& log_;
  InUsePolicy inUse_;
};

}  // namespace kq
