// The wizard's pages and buttons as plain C++: which page follows which,
// when Back and Next may be pressed and what Next says, and the title each
// page gives the window. The windows ask it at every step and show what it
// says, so the rules are tested without a window.
#pragma once

#include <string>

#include "installer/lang/Language.h"

namespace kq {

enum class WizardPage {
  Welcome,
  License,
  Folder,
  Installing,
  Finished,
  // The uninstaller's pages.
  UninstallConfirm,
  Uninstalling,
  UninstallDone,
};

// What the three buttons below the page show.
struct WizardButtons {
  bool backVisible = false;
  bool backEnabled = false;
  bool nextEnabled = false;
  TextId nextLabel = TextId::Next;  // with its mnemonic
  bool cancelVisible = false;
  bool cancelEnabled = false;
};

class WizardFlow {
 public:
  // An install: Welcome, License (when the product has one), Folder, ...
  static WizardFlow ForInstall(bool hasLicense);
  // An uninstall: the question, the progress, the end.
  static WizardFlow ForUninstall();

  WizardPage Page() const { return page_; }
  WizardButtons Buttons() const;

  // The person's moves; each returns false and changes nothing when the
  // button is not available on this page.
  bool Next();
  bool Back();

  void SetLicenseAccepted(bool accepted) { licenseAccepted_ = accepted; }
  bool LicenseAccepted() const { return licenseAccepted_; }
  // Whether the install folder as typed can be used (see FolderProblem).
  void SetFolderUsable(bool usable) { folderUsable_ = usable; }
  // The work ended well: the Finished (or UninstallDone) page.
  void WorkFinished();
  // Cancel was confirmed while the work runs: it is being undone.
  void CancelConfirmed() { undoing_ = true; }
  bool Undoing() const { return undoing_; }
  // The install failed and was undone: the Installing page says so, Back
  // leads to the Install Folder page with the choices kept, Cancel ends.
  void WorkFailed();
  bool Failed() const { return failed_; }

 private:
  WizardFlow(WizardPage first, bool hasLicense) : page_(first), hasLicense_(hasLicense) {}

  WizardPage page_;
  bool hasLicense_;
  bool licenseAccepted_ = false;
  bool folderUsable_ = true;
  bool undoing_ = false;
  bool failed_ = false;
};

// The words after "<product> Setup: " (or "<product> Uninstall: ") in the
// title bar; test drivers find the page by them.
TextId PageTitle(WizardPage page, bool undoing, bool failed = false);
// The whole title bar text, "<product> Setup: <page>" in English.
std::string WindowTitle(const std::string& product, WizardPage page, bool undoing,
                        bool failed = false, const Language& language = English());

}  // namespace kq
