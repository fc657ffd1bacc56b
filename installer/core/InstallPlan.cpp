#include "installer/core/InstallPlan.h"

#include <string_view>

#include "archive/CodePages.h"
#include "archive/EntryNameSet.h"
#include "archive/EntryNames.h"
#include "installer/core/InstallerErrors.h"
#include "installer/core/PayloadArchive.h"
#include "installer/core/UninstallRecord.h"
#include "installer/product/ProductFile.h"
#include "installer/text/Text.h"
#include "installer/text/WindowsPaths.h"

namespace kq {

InstallPlan PlanInstall(TStream& payload, const std::vector<FileDigest>& digests) {
  InstallPlan plan;
  EntryNameSet names(kPayloadCodePage, kReservedPayloadNames);
  payload.SetPosition(0);
  PayloadWalk walk(payload);
  // The list follows the order the files were packed in, nearly the
  // archive's, so each search starts behind the last file found.
  size_t listedNext = 0;
  const auto findListed = [&](std::string_view path) -> const FileDigest* {
    for (size_t k = 0; k < digests.size(); ++k) {
      const FileDigest& file = digests[(listedNext + k) % digests.size()];
      if (file.path != path) continue;
      listedNext = (listedNext + k + 1) % digests.size();
      return &file;
    }
    return nullptr;
  };
  while (walk.Next()) {
    const NameVerdict verdict = names.Add(walk.Name());
    const std::string path = PayloadPath(walk.Name());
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
      RaiseSetupDamaged({"\"", path, "\" has a negative size"});
    const FileDigest* listed = findListed(path);
    if (!listed || listed->size != walk.Record().ExpandedSize)
      RaiseSetupDamaged({"\"", path, "\" is not the file its list of files names"});
    plan.files.push_back(
        {path, walk.Record().ExpandedSize, walk.Record().DosDateTime, listed->sha256});
    plan.totalBytes += static_cast<uint64_t>(walk.Record().ExpandedSize);
  }
  // Block 2 must hold just what its header counts, so that no file hides
  // behind the point where the walk stops.
  const std::vector<std::string> problems = walk.EndProblems();
  if (!problems.empty())
    RaiseSetupDamaged({"its payload does not match its header: ", problems.front()});
  if (plan.files.size() != digests.size()) RaiseSetupDamaged({"files its list names are missing"});
  for (const std::string& folder : names.Folders())
    plan.folders.push_back(CodePageToUtf8(folder, kPayloadCodePage));
  return plan;
}

}  // namespace kq
