#include "installer/ui/WizardFlow.h"

#include "installer/text/Text.h"

namespace kq {

WizardFlow WizardFlow::ForInstall(bool hasLicense) {
  return WizardFlow(WizardPage::Welcome, hasLicense);
}

WizardFlow WizardFlow::ForUninstall() {
  return WizardFlow(WizardPage::UninstallConfirm, false);
}

WizardButtons WizardFlow::Buttons() const {
  WizardButtons b;
  switch (page_) {
    case WizardPage::Welcome:
      return {true, false, true, TextId::Next, true, true};
    case WizardPage::License:
      return {true, true, licenseAccepted_, TextId::Next, true, true};
    case WizardPage::Folder:
      return {true, true, folderUsable_, TextId::Install, true, true};
    case WizardPage::Installing:
      if (failed_) return {true, true, false, TextId::Next, true, true};
      return {true, false, false, TextId::Next, true, !undoing_};
    case WizardPage::Uninstalling:
      return {false, false, false, TextId::Uninstall, true, false};
    case WizardPage::Finished:
    case WizardPage::UninstallDone:
      return {false, false, true, TextId::Close, false, false};
    case WizardPage::UninstallConfirm:
      return {false, false, true, TextId::Uninstall, true, true};
  }
  return b;
}

bool WizardFlow::Next() {
  if (!Buttons().nextEnabled) return false;
  switch (page_) {
    case WizardPage::Welcome:
      page_ = hasLicense_ ? WizardPage::License : WizardPage::Folder;
      return true;
    case WizardPage::License:
      page_ = WizardPage::Folder;
      return true;
    case WizardPage::Folder:
      page_ = WizardPage::Installing;
      return true;
    case WizardPage::UninstallConfirm:
      page_ = WizardPage::Uninstalling;
      return true;
    default:
      // Close on the last pages ends the wizard; the window handles it.
      return false;
  }
}

bool WizardFlow::Back() {
  if (!Buttons().backEnabled) return false;
  switch (page_) {
    case WizardPage::License:
      page_ = WizardPage::Welcome;
      return true;
    case WizardPage::Folder:
      page_ = hasLicense_ ? WizardPage::License : WizardPage::Welcome;
      return true;
    case WizardPage::Installing:
      page_ = WizardPage::Folder;
      failed_ = false;
      undoing_ = false;
      return true;
    default:
      return false;
  }
}

void WizardFlow::WorkFailed() {
  if (page_ == WizardPage::Installing) failed_ = true;
}

void WizardFlow::WorkFinished() {
  if (page_ == WizardPage::Installing && !undoing_) page_ = WizardPage::Finished;
  if (page_ == WizardPage::Uninstalling) page_ = WizardPage::UninstallDone;
}

TextId PageTitle(WizardPage page, bool undoing, bool failed) {
  switch (page) {
    case WizardPage::Welcome:
      return TextId::TitleWelcome;
    case WizardPage::License:
      return TextId::TitleLicense;
    case WizardPage::Folder:
      return TextId::TitleFolder;
    case WizardPage::Installing:
      return failed    ? TextId::TitleFailed
             : undoing ? TextId::TitleUndoing
                       : TextId::TitleInstalling;
    case WizardPage::Finished:
    case WizardPage::UninstallDone:
      return TextId::TitleCompleted;
    case WizardPage::UninstallConfirm:
      return TextId::TitleConfirm;
    case WizardPage::Uninstalling:
      return TextId::TitleUninstalling;
  }
  return TextId::TitleWelcome;
}

std::string WindowTitle(const std::string& product, WizardPage page, bool undoing, bool failed,
                        const Language& language) {
  const bool uninstall = page == WizardPage::UninstallConfirm || page == WizardPage::Uninstalling ||
                         page == WizardPage::UninstallDone;
  return Join({Say(language, uninstall ? TextId::UninstallTitle : TextId::SetupTitle,
                   {{"{product}", product}}),
               ": ", language.Text(PageTitle(page, undoing, failed))});
}

}  // namespace kq
