// The engine's interactive face until the wizard arrives: it installs
// without asking, asks before an uninstall, and reports the outcome and
// failures in message boxes. Programs that hold the product's files end the
// work as cancelled: they are asked about in the wizard only.
#pragma once

#include <windows.h>

#include <string>

#include "installer/core/InstallerUi.h"

namespace kq {

class MessageBoxUi final : public InstallerUi {
 public:
  bool ConfirmInstall(InstallChoices& choices) override;
  bool ConfirmUninstall(const std::string& productName) override;
  void Progress(const ProgressReport&) override {}
  bool CancelRequested() override { return false; }
  void ShowError(const std::string& text) override;
  void ShowFinished(const std::string& text, const std::string& runPath,
                    const std::string& readmePath) override;
  void UseLanguage(const Language& language) override { language_ = language; }

 private:
  int Show(const std::string& text, UINT type) const;

  std::string title_ = "Setup";
  Language language_ = English();
};

}  // namespace kq
