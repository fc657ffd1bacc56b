// Files in use at install and uninstall. Before the first change the engine
// asks Windows (the Restart Manager) which running programs hold the files it
// is about to replace or remove, and has them closed, waits for the person to
// close them, or stops before anything changes. Where Windows cannot say,
// the work goes on as before: a file that stays in use makes the install
// fail and roll back, naming the file.
#pragma once

#include <string>
#include <vector>

#include "installer/core/InstallLog.h"
#include "installer/core/InstallerPlatform.h"
#include "installer/core/InstallerUi.h"

namespace kq {

// How a run settles programs that hold its files.
enum class InUsePolicy {
  Ask,    // with windows: the person chooses (close them, retry, cancel)
  Close,  // silent with /CLOSEAPPS: they are asked to close
  Stop,   // silent without it: the run stops, naming them
};

InUsePolicy InUsePolicyFor(bool silent, bool closeApps);

// "a", "a and b", "a, b and c"; beyond `most` names, "and N others".
std::string NameList(const std::vector<std::string>& names, size_t most = 10);

// Settles the running programs that hold the existing files among `paths`,
// as `policy` says; returns when the work may go on. Raises EInstallError
// (the programs are named) when the run stops or they do not close, and
// EInstallCancelled when the person cancels. `uninstalling` words the
// messages for an uninstall.
void SettleFilesInUse(InstallerPlatform& platform, InstallerUi& ui, InstallLog& log,
                      const std::vector<std::string>& paths, InUsePolicy policy, bool uninstalling);

}  // namespace kq
