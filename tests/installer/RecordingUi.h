// An interactive UI for the tests: records what the engine shows, answers
// the confirmations as told and asks to cancel after a number of progress
// reports.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "installer/core/InstallerUi.h"
#include "installer/text/Text.h"

namespace kq::test {

class RecordingUi : public InstallerUi {
 public:
  bool ConfirmInstall(InstallChoices& choices) override {
    confirmed = choices;
    productShown = choices.product->name;
    taskLabels.clear();
    for (const TaskSpec& task : choices.product->tasks) taskLabels.push_back(task.label);
    if (!folderChoice.empty()) choices.folder = folderChoice;
    return confirm;
  }
  bool ConfirmUninstall(const std::string& productName) override {
    uninstallConfirmed = productName;
    return confirm;
  }
  void Progress(const ProgressReport& report) override { progress.push_back(report); }
  bool CancelRequested() override {
    return cancelAfterProgress >= 0 && progress.size() >= static_cast<size_t>(cancelAfterProgress);
  }
  void ShowError(const std::string& text) override { errors.push_back(text); }
  bool InstallFailed(const std::string& text, bool everythingUndone) override {
    errors.push_back(text);
    failedUndone.push_back(everythingUndone);
    return false;
  }
  bool ConfirmFolderWithOthersFiles(const std::string& text) override {
    othersFilesAsked.push_back(text);
    return installAmongOthersFiles;
  }
  void ShowFinished(const std::string& text, const std::string& runPath,
                    const std::string& readmePath) override {
    finished.push_back(text);
    offeredRun = runPath;
    offeredReadme = readmePath;
  }
  InUseAnswer ProgramsInUse(const std::vector<std::string>& programs, bool uninstalling) override {
    inUseAsked.push_back(programs);
    inUseWhileUninstalling = uninstalling;
    if (inUseAnswers.empty()) return InUseAnswer::Cancel;
    const InUseAnswer answer = inUseAnswers.front();
    inUseAnswers.erase(inUseAnswers.begin());
    if (answer == InUseAnswer::Retry && beforeRetry) beforeRetry();
    return answer;
  }
  void ClaimWindow(const std::string& key) override { claimed.push_back(key); }
  void UseLanguage(const Language& language) override {
    languages.emplace_back(language.Info().code);
  }
  std::optional<size_t> ChooseLanguage(std::span<const Language> offered,
                                       size_t proposed) override {
    languagesOffered.clear();
    for (const Language& l : offered) languagesOffered.emplace_back(l.Info().code);
    languagesOffered.push_back(Join({"proposed ", offered[proposed].Info().code}));
    return languageAnswer;
  }
  bool ShowOtherWindow(const std::string& key) override {
    if (!otherWindows.count(key)) return false;
    broughtForward.push_back(key);
    return true;
  }

  bool confirm = true;
  std::string folderChoice;
  bool installAmongOthersFiles = false;
  std::vector<std::string> othersFilesAsked;
  int cancelAfterProgress = -1;
  // The answers about programs in use, in turn (then Cancel); what the
  // person does before answering Retry.
  std::vector<InUseAnswer> inUseAnswers;
  std::function<void()> beforeRetry;
  std::vector<std::vector<std::string>> inUseAsked;
  bool inUseWhileUninstalling = false;
  InstallChoices confirmed;  // its product only while the engine runs
  std::string productShown;
  std::vector<std::string> taskLabels;  // as the product shown had them
  std::string uninstallConfirmed;
  std::vector<ProgressReport> progress;
  std::vector<std::string> errors;
  std::vector<bool> failedUndone;  // for each failed install: was everything undone
  std::vector<std::string> finished;
  std::string offeredRun;
  std::string offeredReadme;
  std::set<std::string> otherWindows;  // keys whose wizard another run shows
  std::vector<std::string> claimed;
  std::vector<std::string> broughtForward;
  std::vector<std::string> languages;         // each UseLanguage, in order
  std::vector<std::string> languagesOffered;  // by the chooser, and the one it proposed
  std::optional<size_t> languageAnswer;       // the chooser's: nothing cancels
};

}  // namespace kq::test
