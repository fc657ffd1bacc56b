// What the person at the machine sees of the engine's work. Silent mode uses
// SilentUi; the windows of the wizard implement the same interface. Calls
// come from the thread that does the work.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "installer/lang/Language.h"
#include "installer/product/ProductFile.h"

namespace kq {

// What an install is about to do, shown before anything is written; the UI
// may change the folder and the tasks.
struct InstallChoices {
  const ProductDescription* product = nullptr;
  std::string licenseText;  // UTF-8; empty when the product has no license
  std::string folder;
  // The tasks to carry out, of those the product offers; the UI may change
  // them.
  TaskChoice tasks;
  uint64_t bytesNeeded = 0;
  // A line for the first page about what the run did before asking (it
  // undid an earlier setup that was interrupted); empty: nothing.
  std::string notice;
  // For an upgrade, a line for the Install Folder page: the version that is
  // installed, where, and that it will be replaced; empty: a first install.
  std::string replacing;
  std::vector<uint64_t> fileSizes;  // of every file in the payload
  // The product's [Wizard] images as stored (BMP or PNG); empty: none.
  std::string wizardImage;
  std::string headerImage;
};

enum class WorkStage { Installing, RollingBack, Uninstalling };

struct ProgressReport {
  WorkStage stage = WorkStage::Installing;
  uint64_t done = 0;
  uint64_t total = 0;
  std::string item;  // the file at hand
};

// What the person does about running programs that hold files the work has
// to replace or remove.
enum class InUseAnswer { ClosePrograms, Retry, Cancel };

class InstallerUi {
 public:
  InstallerUi() = default;
  InstallerUi(const InstallerUi&) = delete;
  InstallerUi& operator=(const InstallerUi&) = delete;
  virtual ~InstallerUi() = default;

  // Before an install starts; false when the person cancels.
  virtual bool ConfirmInstall(InstallChoices& choices) = 0;
  // Before an uninstall starts; false when the person cancels.
  virtual bool ConfirmUninstall(const std::string& productName) = 0;
  virtual void Progress(const ProgressReport& report) = 0;
  // Asked between steps and while files are written; true stops the work,
  // which is then undone.
  virtual bool CancelRequested() = 0;
  // A failure, in plain words (the details are in the log).
  virtual void ShowError(const std::string& text) = 0;
  // The install failed after ConfirmInstall; `text` says why, and
  // `everythingUndone` whether the machine is as it was (otherwise `text`
  // says what stays). True when the person goes back to change their
  // choices: ConfirmInstall is then asked again with them.
  virtual bool InstallFailed(const std::string& text, [[maybe_unused]] bool everythingUndone) {
    ShowError(text);
    return false;
  }
  // The chosen folder holds files that are not the product's (`text` says
  // so); true when the person installs there all the same. A silent run
  // never asks: /OVERWRITE answers.
  virtual bool ConfirmFolderWithOthersFiles([[maybe_unused]] const std::string& text) {
    return false;
  }
  // Running programs, named by `programs`, hold files the work has to
  // replace or remove (`uninstalling`: remove); asked before the first
  // change. A silent run never asks: /CLOSEAPPS answers.
  virtual InUseAnswer ProgramsInUse([[maybe_unused]] const std::vector<std::string>& programs,
                                    [[maybe_unused]] bool uninstalling) {
    return InUseAnswer::Cancel;
  }
  // The work is done: what was done, and the program the product offers to
  // start afterwards and the file it offers to open (empty: none).
  virtual void ShowFinished(const std::string& text, const std::string& runPath,
                            const std::string& readmePath) = 0;

  // One wizard per product: `key` names the product (the name of its lock).
  // Marks this run's window as the product's wizard while it lives.
  virtual void ClaimWindow(const std::string& /*key*/) {}
  // Brings the wizard another run shows for the product to the front; false
  // when there is none, or when this run shows no windows.
  virtual bool ShowOtherWindow(const std::string& /*key*/) { return false; }

  // The language to speak from here on (English until it is called).
  virtual void UseLanguage(const Language& /*language*/) {}
  // Asks the person which of the offered languages to speak, `proposed`
  // chosen at first; nothing when the person cancels.
  virtual std::optional<size_t> ChooseLanguage(std::span<const Language> /*offered*/,
                                               size_t proposed) {
    return proposed;
  }
};

// No windows: everything goes ahead, nothing is shown.
class SilentUi final : public InstallerUi {
 public:
  bool ConfirmInstall(InstallChoices&) override { return true; }
  bool ConfirmUninstall(const std::string&) override { return true; }
  void Progress(const ProgressReport&) override {}
  bool CancelRequested() override { return false; }
  void ShowError(const std::string&) override {}
  void ShowFinished(const std::string&, const std::string&, const std::string&) override {}
};

}  // namespace kq
