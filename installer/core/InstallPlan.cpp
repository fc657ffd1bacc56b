#include "installer/core/InstallPlan.h"

#include <set>

#include "archive/CodePages.h"
#include "archive/EntryNames.h"
#include "installer/core/InstallerErrors.h"
#include "installer/core/PayloadArchive.h"
#include "installer/core/UninstallRecord.h"
#include "installer/product/ProductFile.h"
#include "installer/product/Text.h"
#include "installer/product/WindowsPaths.h"

namespace kq {

namespace {

// The archive's one rule for names that Windows takes for the same file.
std::u32string SameFileKey(const std::string& name) {
  return WindowsFoldName(name, kPayloadCodePage);
}

}  // namespace

InstallPlan PlanInstall(TStream& payload) {
  InstallPlan plan;
  std::set<std::u32string> files;
  std::set<std::u32string> folders;
  const std::set<std::u32string> reserved = {SameFileKey(kUninstallerName),
                                             SameFileKey(kUninstallRecordName)};
  payload.SetPosition(0);
  PayloadWalk walk(payload);
  while (walk.Next()) {
    // Slash and backslash are the same bytes in every code page.
    const std::string name = WithBackslashes(walk.Name());
    const std::string path = CodePageToUtf8(name, kPayloadCodePage);
    if (const char* why = UnsafeNameReason(name, kPayloadCodePage))
      throw EInstallError(
          Join({"The setup file holds a file name that cannot be installed safely: \"", path,
                "\": ", why, "."}));
    const std::u32string key = SameFileKey(name);
    if (reserved.count(key))
      throw EInstallError(Join({"The setup file holds a file \"", path,
                                "\", a name the uninstaller needs for itself."}));
    if (folders.count(key))
      throw EInstallError(Join({"The setup file holds \"", path, "\" as a file and as a folder."}));
    if (!files.insert(key).second)
      throw EInstallError(Join({"The setup file holds \"", path, "\" twice."}));
    if (walk.Record().ExpandedSize < 0)
      throw EInstallError(Join(
          {"The setup file is damaged: \"", path, "\" has a negative size. Download it again."}));
    for (size_t at = name.find('\\'); at != std::string::npos; at = name.find('\\', at + 1)) {
      const std::string folder = name.substr(0, at);
      const std::u32string folderKey = SameFileKey(folder);
      if (files.count(folderKey))
        throw EInstallError(
            Join({"The setup file holds \"", CodePageToUtf8(folder, kPayloadCodePage),
                  "\" as a file and as a folder."}));
      if (folders.insert(folderKey).second)
        plan.folders.push_back(CodePageToUtf8(folder, kPayloadCodePage));
    }
    plan.files.push_back({path, walk.Record().ExpandedSize, walk.Record().DosDateTime});
    plan.totalBytes += static_cast<uint64_t>(walk.Record().ExpandedSize);
  }
  return plan;
}

}  // namespace kq
