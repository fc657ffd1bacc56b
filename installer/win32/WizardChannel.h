// Between the engine's worker thread and the wizard's window thread. The
// worker calls the InstallerUi methods; each one posts a message to the
// window (or sends one and waits for the answer) and never touches a window
// itself. Progress is coalesced: the latest report waits under a lock and at
// most one message announces it.
#pragma once

#include <windows.h>

#include <atomic>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "installer/core/InstallerUi.h"

namespace kq {

// Messages the worker sends to the window.
enum WizardMessage : UINT {
  kMsgConfirmInstall = WM_APP + 1,  // lParam: InstallChoices*; answer with Answer()
  kMsgConfirmUninstall,             // lParam: const std::string* (the product); Answer()
  kMsgProgress,                     // take the report with TakeProgress()
  kMsgError,                        // sent, lParam: const std::string*; returns when shown
  kMsgFinished,                     // take the text with Finished()
  kMsgWorkDone,                     // wParam: the exit code
  kMsgInstallFailed,                // lParam: const std::string*, wParam: everything undone;
                                    // Answer(): back to the folder
  kMsgConfirmOthersFiles,           // lParam: const std::string*; Answer(): install there
  kMsgProgramsInUse,                // lParam: const ProgramsInUseQuestion*; AnswerInUse()
  kMsgUseLanguage,                  // sent, lParam: const Language*; returns when taken
  kMsgChooseLanguage,               // sent, lParam: LanguageQuestion*; returns when answered
};

// What kMsgProgramsInUse asks about.
struct ProgramsInUseQuestion {
  const std::vector<std::string>& programs;
  bool uninstalling;
};

// The chooser's question and the person's answer.
struct LanguageQuestion {
  std::span<const Language> offered;
  size_t proposed = 0;
  std::optional<size_t> chosen;
};

// An auto-reset event owned for its lifetime.
class Event {
 public:
  Event() : handle_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  ~Event() {
    if (handle_) CloseHandle(handle_);
  }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  void Set() { SetEvent(handle_); }
  void Wait() { WaitForSingleObject(handle_, INFINITE); }

 private:
  HANDLE handle_;
};

class WizardChannel final : public InstallerUi {
 public:
  explicit WizardChannel(HWND window) : window_(window) { InitializeSRWLock(&lock_); }
  ~WizardChannel() override;
  WizardChannel(const WizardChannel&) = delete;
  WizardChannel& operator=(const WizardChannel&) = delete;

  // The worker's side.
  bool ConfirmInstall(InstallChoices& choices) override;
  bool ConfirmUninstall(const std::string& productName) override;
  void Progress(const ProgressReport& report) override;
  bool CancelRequested() override { return cancel_.load(); }
  void ShowError(const std::string& text) override;
  bool InstallFailed(const std::string& text, bool everythingUndone) override;
  bool ConfirmFolderWithOthersFiles(const std::string& text) override;
  InUseAnswer ProgramsInUse(const std::vector<std::string>& programs, bool uninstalling) override;
  void ShowFinished(const std::string& text, const std::string& runPath,
                    const std::string& readmePath) override;
  void WorkDone(int exitCode);
  void ClaimWindow(const std::string& key) override;
  bool ShowOtherWindow(const std::string& key) override;
  void UseLanguage(const Language& language) override;
  std::optional<size_t> ChooseLanguage(std::span<const Language> offered,
                                       size_t proposed) override;
  // The worker's language, for its last word on an unexpected failure.
  const Language& Spoken() const { return spoken_; }

  // The window's side.
  void Answer(bool yes);
  void AnswerInUse(InUseAnswer answer);
  void RequestCancel() { cancel_.store(true); }
  // The latest report, and every file reported since the last call (the
  // details list names each one).
  ProgressReport TakeProgress(std::vector<std::string>& items);
  struct FinishedText {
    std::string text;
    std::string runPath;
    std::string readmePath;
  };
  FinishedText Finished();

 private:
  bool Ask(UINT message, LPARAM what, WPARAM flag = 0);

  HWND window_;
  Event answered_;
  bool answer_ = false;  // written by the window before answered_ is set
  InUseAnswer inUseAnswer_ = InUseAnswer::Cancel;  // the same
  std::atomic<bool> cancel_{false};
  std::atomic<bool> progressPosted_{false};
  SRWLOCK lock_;
  ProgressReport progress_;         // under lock_
  std::vector<std::string> items_;  // under lock_
  FinishedText finished_;    // under lock_
  Language spoken_ = English();  // the worker's
};

}  // namespace kq
