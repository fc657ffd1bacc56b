// Removes an installed product as its record says: the shortcuts, the
// installed files, the registry values and keys it made, the Uninstall key,
// the record, and at last Uninstall.exe
// and the folders the install made, each only when empty, so that files the
// user added stay with their folders.
#pragma once

#include "installer/core/InstallLog.h"
#include "installer/core/InstallerPlatform.h"
#include "installer/core/InstallerUi.h"
#include "installer/core/UninstallRecord.h"

namespace kq {

// Files an uninstall could not remove, as the person knows them (relative
// to the install folder; shortcuts by their path).
struct RemovalOutcome {
  // Kept in the record, with the key and Uninstall.exe, for another attempt.
  std::vector<std::string> stayed;
  // Of a per-machine product: marked for Windows to remove when it restarts.
  std::vector<std::string> atRestart;
};

class Uninstaller {
 public:
  Uninstaller(InstallerPlatform& platform, InstallerUi& ui, InstallLog& log)
      : platform_(platform), ui_(ui), log_(log) {}

  // The install folder is the one the uninstaller lies in, whatever the
  // record says: a copy of the folder (a backup on another drive, a folder
  // moved by hand) uninstalls itself, never the original. For such a copy
  // the record's shortcuts are dropped, and the key and the registry are
  // left (they name the original).
  void UseOwnFolder(UninstallRecord& record, const std::string& folder);

  // Removes everything but Uninstall.exe and the folders that hold it. A
  // file in use of a per-machine product is marked for removal when Windows
  // restarts, with its folders; one that cannot be, and any of a per-user
  // product, stays: the record is then rewritten to list what stayed, and it,
  // the key and Uninstall.exe stay for another attempt. The progress speaks
  // `language`.
  RemovalOutcome RemoveProduct(const UninstallRecord& record, const Language& language);

  // Removes Uninstall.exe, waiting a little for the process that ran from it
  // to end, then every folder of the record that is empty.
  void RemoveUninstaller(const UninstallRecord& record);

 private:
  // Raises EInstallError when a file or shortcut of the record would be
  // removed outside its folder once links and junctions are followed.
  void RefusePathsThatLeadElsewhere(const UninstallRecord& record);
  void RemoveEmptyFolders(const std::vector<std::string>& folders);
  void RemoveFoldersAtRestart(const UninstallRecord& record);
  // Takes the folder the install added out of PATH, leaving every other
  // entry as it is.
  void RemovePathEntry(const UninstallRecord& record);

  InstallerPlatform& platform_;
  InstallerUi& ui_;
  InstallLog& log_;
};

}  // namespace kq
