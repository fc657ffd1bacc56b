#include "installer/core/FilesInUse.h"

#include "installer/core/InstallerErrors.h"
#include "installer/text/Text.h"

namespace kq {

InUsePolicy InUsePolicyFor(bool silent, bool closeApps) {
  if (!silent) return InUsePolicy::Ask;
  return closeApps ? InUsePolicy::Close : InUsePolicy::Stop;
}

std::string NameList(const std::vector<std::string>& names, size_t most) {
  const size_t shown = names.size() > most ? most : names.size();
  std::string text;
  for (size_t i = 0; i < shown; ++i) {
    const bool last = i + 1 == shown && shown == names.size();
    text += Join({i == 0 ? "" : last ? " and " : ", ", names[i]});
  }
  if (shown < names.size())
    text += Join({" and ", std::to_string(names.size() - shown), " others"});
  return text;
}

void SettleFilesInUse(InstallerPlatform& platform, InstallerUi& ui, InstallLog& log,
                      const std::vector<std::string>& paths, InUsePolicy policy,
                      bool uninstalling) {
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    if (platform.Kind(path) == PathKind::File) files.push_back(path);
  }
  if (files.empty()) return;
  const std::unique_ptr<FileUsers> users = platform.FindFileUsers(files);
  if (!users) {
    log.Line("Windows cannot say which programs use the files (no Restart Manager)");
    return;
  }
  const char* const work = uninstalling ? "the uninstall has to remove" : "Setup has to replace";
  bool askedToClose = false;
  for (;;) {
    const std::optional<std::vector<std::string>> programs = users->Programs();
    if (!programs) {
      log.Line("Windows cannot say which programs use the files");
      return;
    }
    if (programs->empty()) {
      if (askedToClose) log.Line("the programs closed");
      return;
    }
    const std::string names = NameList(*programs);
    log.Line(Join({"files that ", work, " are in use by ", names}));
    if (policy == InUsePolicy::Stop)
      RaiseInstallError({"Files that ", work, " are in use by ", names,
                         ". Close these programs and start again, or add /CLOSEAPPS to have "
                         "them closed."});
    // Silent: one request to close; what stays after it ends the run.
    if (policy == InUsePolicy::Close && askedToClose)
      RaiseInstallError({names, " did not close when asked, and they use files that ", work,
                         ". Close them and start again."});
    const InUseAnswer answer = policy == InUsePolicy::Close
                                   ? InUseAnswer::ClosePrograms
                                   : ui.ProgramsInUse(*programs, uninstalling);
    if (answer == InUseAnswer::Cancel) {
      log.Line("the person chose not to close them");
      throw EInstallCancelled();
    }
    if (answer == InUseAnswer::Retry) {
      log.Line("looking again");
      continue;
    }
    log.Line(Join({"asking ", names, " to close"}));
    // Closing may take a while: each program may ask to save the person's work.
    ui.Progress({uninstalling ? WorkStage::Uninstalling : WorkStage::Installing, 0, 0,
                 Join({"Closing ", names, "\xE2\x80\xA6"})});
    askedToClose = true;
    if (!users->ClosePrograms()) log.Line("some of them did not close");
  }
}

}  // namespace kq
