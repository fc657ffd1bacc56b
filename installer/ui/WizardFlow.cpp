#include "installer/ui/WizardFlow.h"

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
      return {true, false, true, "&Next >", true, true};
    case WizardPage::License:
      return {true, true, licenseAccepted_, "&Next >", true, true};
    case WizardPage::Folder:
      return {true, true, folderUsable_, "&Install", true, true};
    case WizardPage::Installing:
      if (failed_) return {true, true, false, "&Next >", true, true};
      return {true, false, false, "&Next >", true, !undoing_};
    case WizardPage::Uninstalling:
      return {false, false, false, "&Uninstall", true, false};
    case WizardPage::Finished:
    case WizardPage::UninstallDone:
      return {false, false, true, "&Close", false, false};
    case WizardPage::UninstallConfirm:
      return {false, false, true, "&Uninstall", true, true};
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

const char* PageTitle(WizardPage page, bool undoing, bool failed) {
  switch (page) {
    case WizardPage::Welcome:
      return "Welcome";
    case WizardPage::License:
      return "License Agreement";
    case WizardPage::Folder:
      return "Install Folder";
    case WizardPage::Installing:
      return failed ? "Installation Failed" : undoing ? "Undoing Changes" : "Installing";
    case WizardPage::Finished:
      return "Completed";
    case WizardPage::UninstallConfirm:
      return "Confirm";
    case WizardPage::Uninstalling:
      return "Uninstalling";
    case WizardPage::UninstallDone:
      return "Completed";
  }
  return "";
}

std::string WindowTitle(const std::string& product, WizardPage page, bool undoing, bool failed) {
  const bool uninstall = page == WizardPage::UninstallConfirm || page == WizardPage::Uninstalling ||
                         page == WizardPage::UninstallDone;
  return product + (uninstall ? " Uninstall: " : " Setup: ") + PageTitle(page, undoing, failed);
}

}  // namespace kq
