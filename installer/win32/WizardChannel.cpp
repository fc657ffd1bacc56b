#include "installer/win32/WizardChannel.h"

namespace kq {
namespace {

class ExclusiveLock {
 public:
  explicit ExclusiveLock(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
  ~ExclusiveLock() { ReleaseSRWLockExclusive(&lock_); }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

 private:
  SRWLOCK& lock_;
};

}  // namespace

bool WizardChannel::Ask(UINT message, LPARAM what, WPARAM flag) {
  PostMessageW(window_, message, flag, what);
  answered_.Wait();
  return answer_;
}

bool WizardChannel::ConfirmInstall(InstallChoices& choices) {
  // The window edits choices.folder while this thread waits.
  return Ask(kMsgConfirmInstall, reinterpret_cast<LPARAM>(&choices));
}

bool WizardChannel::ConfirmUninstall(const std::string& productName) {
  return Ask(kMsgConfirmUninstall, reinterpret_cast<LPARAM>(&productName));
}

void WizardChannel::Answer(bool yes) {
  answer_ = yes;
  answered_.Set();
}

void WizardChannel::Progress(const ProgressReport& report) {
  {
    ExclusiveLock hold(lock_);
    progress_ = report;
  }
  if (!progressPosted_.exchange(true)) PostMessageW(window_, kMsgProgress, 0, 0);
}

ProgressReport WizardChannel::TakeProgress() {
  progressPosted_.store(false);
  ExclusiveLock hold(lock_);
  return progress_;
}

void WizardChannel::ShowError(const std::string& text) {
  SendMessageW(window_, kMsgError, 0, reinterpret_cast<LPARAM>(&text));
}

bool WizardChannel::InstallFailed(const std::string& text, bool everythingUndone) {
  return Ask(kMsgInstallFailed, reinterpret_cast<LPARAM>(&text), everythingUndone);
}

bool WizardChannel::ConfirmFolderWithOthersFiles(const std::string& text) {
  return Ask(kMsgConfirmOthersFiles, reinterpret_cast<LPARAM>(&text));
}

void WizardChannel::ShowFinished(const std::string& text, const std::string& runPath) {
  {
    ExclusiveLock hold(lock_);
    finished_ = {text, runPath};
  }
  PostMessageW(window_, kMsgFinished, 0, 0);
}

WizardChannel::FinishedText WizardChannel::Finished() {
  ExclusiveLock hold(lock_);
  return finished_;
}

void WizardChannel::WorkDone(int exitCode) {
  PostMessageW(window_, kMsgWorkDone, static_cast<WPARAM>(exitCode), 0);
}

}  // namespace kq
