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

class Uninstaller {
 public:
  Uninstaller(InstallerPlatform& platform, InstallerUi& ui, InstallLog& log)
      : platform_(platform), ui_(ui), log_(log) {}

  // Removes everything but Uninstall.exe and the folders that hold it.
  // Returns true when all went. Otherwise the record is rewritten to list
  // what stayed (a file in use, say), and it, the key and Uninstall.exe stay
  // for another attempt.
  bool RemoveProduct(const UninstallRecord& record);

  // Removes Uninstall.exe, waiting a little for the process that ran from it
  // to end, then every folder of the record that is empty.
  void RemoveUninstaller(const UninstallRecord& record);

 private:
  void RemoveEmptyFolders(const std::vector<std::string>& folders);
  // Takes the folder the install added out of PATH, leaving every other
  // entry as it is.
  void RemovePathEntry(const UninstallRecord& record);

  InstallerPlatform& platform_;
  InstallerUi& ui_;
  InstallLog& log_;
};

}  // namespace kq
