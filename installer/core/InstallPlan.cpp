#include "installer/core/InstallPlan.h"

#include "archive/CodePages.h"
#include "archive/EntryNameSet.h"
#include "archive/EntryNames.h"
#include "installer/core/InstallerErrors.h"
#include "installer/core/PayloadArchive.h"
#include "installer/core/UninstallRecord.h"
#include "installer/product/ProductFile.h"
#include "installer/product/Text.h"
#include "installer/product/WindowsPaths.h"

namespace kq {

InstallPlan PlanInstall(TStream& payload) {
  InstallPlan plan;
  EntryNameSet names(kPayloadCodePage, kReservedPayloadNames);
  payload.SetPosition(0);
  PayloadWalk walk(payload);
  while (walk.Next()) {
    const NameVerdict verdict = names.Add(walk.Name());
    const std::string path = CodePageToUtf8(WithBackslashes(walk.Name()), kPayloadCodePage);
    switch (verdict.refusal) {
      case NameRefusal::None:
        break;
      case NameRefusal::Unsafe:
        RaiseInstallError({"The setup file holds a file name that cannot be installed safely: \"",
                           path, "\": ", verdict.unsafeReason, "."});
      case NameRefusal::Reserved:
        RaiseInstallError({"The setup file holds a file \"", path,
                           "\", a name the uninstaller needs for itself."});
      case NameRefusal::FileAndFolder:
        RaiseInstallError(
            {"The setup file holds \"",
             CodePageToUtf8(WithBackslashes(walk.Name().substr(0, verdict.bothLength)),
                            kPayloadCodePage),
             "\" as a file and as a folder."});
      case NameRefusal::Twice:
        RaiseInstallError({"The setup file holds \"", path, "\" twice."});
    }
    if (walk.Record().ExpandedSize < 0)
      RaiseInstallError(
          {"The setup file is damaged: \"", path, "\" has a negative size. Download it again."});
    plan.files.push_back({path, walk.Record().ExpandedSize, walk.Record().DosDateTime});
    plan.totalBytes += static_cast<uint64_t>(walk.Record().ExpandedSize);
  }
  for (const std::string& folder : names.Folders())
    plan.folders.push_back(CodePageToUtf8(folder, kPayloadCodePage));
  return plan;
}

}  // namespace kq
