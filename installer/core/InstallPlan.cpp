#include "installer/core/InstallPlan.h"

#include <set>

#include "archive/CodePages.h"
#include "installer/core/InstallerErrors.h"
#include "installer/core/PayloadArchive.h"
#include "installer/core/UninstallRecord.h"
#include "installer/product/Text.h"
#include "installer/product/WindowsPaths.h"

namespace kq {

InstallPlan PlanInstall(TStream& payload) {
  InstallPlan plan;
  std::set<std::string> files;
  std::set<std::string> folders;
  const std::set<std::string> reserved = {FoldFileName(kUninstallerName),
                                          FoldFileName(kUninstallRecordName)};
  payload.SetPosition(0);
  PayloadWalk walk(payload);
  while (walk.Next()) {
    const std::string path = WithBackslashes(CodePageToUtf8(walk.Name(), CodePage::Windows1252));
    if (const char* why = BadRelativePathReason(path))
      throw EInstallError(
          Join({"The setup data holds a file name that cannot be installed safely: \"", path,
                "\": ", why, "."}));
    const std::string folded = FoldFileName(path);
    if (reserved.count(folded))
      throw EInstallError(Join({"The setup data holds a file \"", path,
                                "\", a name the uninstaller needs for itself."}));
    if (folders.count(folded))
      throw EInstallError(Join({"The setup data holds \"", path, "\" as a file and as a folder."}));
    if (!files.insert(folded).second)
      throw EInstallError(Join({"The setup data holds \"", path, "\" twice."}));
    if (walk.Record().ExpandedSize < 0)
      throw EInstallError(Join({"The setup data is damaged: \"", path, "\" has a negative size."}));
    for (size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1)) {
      const std::string folder = path.substr(0, at);
      if (files.count(FoldFileName(folder)))
        throw EInstallError(
            Join({"The setup data holds \"", folder, "\" as a file and as a folder."}));
      if (folders.insert(FoldFileName(folder)).second) plan.folders.push_back(folder);
    }
    plan.files.push_back({path, walk.Record().ExpandedSize, walk.Record().DosDateTime});
    plan.totalBytes += static_cast<uint64_t>(walk.Record().ExpandedSize);
  }
  return plan;
}

}  // namespace kq
