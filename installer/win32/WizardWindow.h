// The wizard on the window thread: one dialog frame with Back / Next /
// Cancel and the pages (child dialogs) shown in it one at a time. It wakes
// up at the worker's messages (see WizardChannel), walks the pages as
// WizardFlow says and answers the worker's questions.
#pragma once

#include <windows.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/core/InstallerUi.h"
#include "installer/ui/WizardFlow.h"
#include "installer/win32/DllSearch.h"
#include "installer/win32/WizardChannel.h"
#include "installer/win32/WizardLayout.h"
#include "installer/win32/WizardPicture.h"

namespace kq {

class WizardWindow {
 public:
  // The frame, hidden until the worker asks its first question; no handle
  // when no window can be made (no display). `icon` and `smallIcon` may be
  // null.
  WizardWindow(HINSTANCE instance, HICON icon, HICON smallIcon);
  ~WizardWindow();
  WizardWindow(const WizardWindow&) = delete;
  WizardWindow& operator=(const WizardWindow&) = delete;

  HWND Handle() const { return frame_; }
  void Attach(WizardChannel& channel) { channel_ = &channel; }

  // Dispatches messages until the work is done and the person has closed
  // the last page; returns the work's exit code.
  int RunMessages();
  // The program and the readme the person asked to open on the last page,
  // one a line (empty: none).
  const std::string& ProgramToRun() const { return programToRun_; }

 private:
  enum PageTemplate { kWelcome, kLicense, kFolder, kProgress, kFinished, kUninstall, kPageCount };

  static INT_PTR CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static INT_PTR CALLBACK PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR OnFrameMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void CreatePages(HINSTANCE instance);
  void OnCommand(int id, int code);

  void OnUseLanguage(const Language& language);
  void OnChooseLanguage(LanguageQuestion& question);
  void MirrorForRightToLeft();
  void FitFrameButtons();
  void OnConfirmInstall(InstallChoices& choices);
  void OnConfirmUninstall(const std::string& productName);
  void OnProgress();
  void OnError(const std::string& text);
  void OnInstallFailed(const std::string& text, bool everythingUndone);
  void OnFinished();
  void OnWorkDone(int exitCode);

  void OnNext();
  void OnBack();
  void OnCancel();
  void Close();
  void QuitWhenDone();

  void Reveal();
  void ShowCurrentPage();
  void FitPage(PageTemplate which);
  void UpdateButtons();
  void ShowLicense(const std::string& text);
  void PlaceSideImage(PageTemplate which);
  void PlaceHeaderImage(PageTemplate which);
  void AddPicture(PageTemplate which, const Picture& picture, int left, int top);
  void StartInstallingPage();
  void ShowDetails(bool shown);
  void ShowTasks(const ProductDescription& product, const TaskChoice& tasks);
  TaskChoice ChosenTasks(TaskChoice tasks) const;
  void CheckFolder();
  void BrowseForFolder();
  void ShowUndoing();
  int Ask(const std::string& question);
  InUseAnswer AskAboutProgramsInUse(const ProgramsInUseQuestion& question);

  HWND Page(PageTemplate which) const { return pages_[which]; }
  HWND Item(PageTemplate which, int id) const { return GetDlgItem(pages_[which], id); }
  void SetText(HWND control, std::string_view text);
  void SetText(HWND control, TextId id) { SetText(control, language_.Text(id)); }
  // A text of the author's (a name, a label, a page text): in a mirrored
  // wizard it reads in its own direction.
  void SetAuthorText(HWND control, std::string_view text);
  std::string TextOf(HWND control) const;
  PageTemplate TemplateOf(WizardPage page) const;

  HWND frame_ = nullptr;
  std::array<HWND, kPageCount> pages_{};
  HICON icon_;
  HICON smallIcon_;
  HFONT headingFont_ = nullptr;
  LibraryHandle richEdit_;  // msftedit.dll while the license control lives
  std::array<std::optional<PageLayout>, kPageCount> layouts_;
  int grown_ = 0;  // pixels the frame grew beyond its template
  WizardChannel* channel_ = nullptr;

  HINSTANCE instance_;
  Language language_ = English();
  bool mirrored_ = false;  // laid out right to left
  WizardFlow flow_ = WizardFlow::ForInstall(false);
  std::string productLabel_ = "Setup";  // "<name> <version>" or the name
  std::string productName_;
  std::string titleBase_ = "Setup";    // the message boxes' title
  InstallChoices* choices_ = nullptr;  // while the worker waits for the answer
  std::vector<uint64_t> fileSizes_;    // the payload's and the uninstaller's; empty until asked
  bool asked_ = false;                 // a question waits for Answer()
  bool folderCheckDue_ = false;        // the folder changed; checked when typing pauses
  bool shown_ = false;
  bool closed_ = false;
  bool workDone_ = false;
  int exitCode_ = 1;
  std::string runPath_;
  std::string readmePath_;
  std::string programToRun_;
  std::string currentItem_;
  // The task each check box on the Install Folder page stands for.
  std::array<Task, 2> boxTasks_{};
  size_t taskBoxes_ = 0;
  Picture sidePicture_;    // the author's images; shown by static controls, owned here
  Picture headerPicture_;
};

}  // namespace kq
