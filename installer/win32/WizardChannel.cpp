#include "installer/win32/WizardChannel.h"

#include <cstdint>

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

// The wizard's frame carries this property, its value a digest of the
// product's key: another process finds the window among the desktop's
// top-level windows (properties can be read across processes, and across
// the elevated and the normal run of one session).
constexpr wchar_t kProductProperty[] = L"KQInstall.Product";

HANDLE KeyDigest(const std::string& key) {
  uint32_t digest = 2166136261u;  // FNV-1a
  for (const char c : key) digest = (digest ^ static_cast<uint8_t>(c)) * 16777619u;
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(digest | 1));  // never "no property"
}

struct WindowSearch {
  HWND own;
  HANDLE digest;
  HWND found = nullptr;
};

BOOL CALLBACK FindProductWindow(HWND window, LPARAM context) {
  auto& search = *reinterpret_cast<WindowSearch*>(context);
  if (window == search.own || GetPropW(window, kProductProperty) != search.digest) return TRUE;
  search.found = window;
  return FALSE;
}

}  // namespace

WizardChannel::~WizardChannel() {
  RemovePropW(window_, kProductProperty);
}

void WizardChannel::ClaimWindow(const std::string& key) {
  SetPropW(window_, kProductProperty, KeyDigest(key));
}

bool WizardChannel::ShowOtherWindow(const std::string& key) {
  WindowSearch search{window_, KeyDigest(key)};
  EnumWindows(FindProductWindow, reinterpret_cast<LPARAM>(&search));
  if (!search.found) return false;
  // This process was started by the one the person started, so it may set
  // the foreground; it lends that to the wizard too, for a window that is
  // still hidden and will bring itself forward when it shows.
  DWORD owner = 0;
  GetWindowThreadProcessId(search.found, &owner);
  AllowSetForegroundWindow(owner);
  if (IsIconic(search.found)) ShowWindowAsync(search.found, SW_RESTORE);
  SetForegroundWindow(search.found);
  return true;
}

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
    if (!report.item.empty() && report.item != progress_.item) items_.push_back(report.item);
    progress_ = report;
  }
  if (!progressPosted_.exchange(true)) PostMessageW(window_, kMsgProgress, 0, 0);
}

ProgressReport WizardChannel::TakeProgress(std::vector<std::string>& items) {
  progressPosted_.store(false);
  ExclusiveLock hold(lock_);
  items.swap(items_);
  items_.clear();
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

InUseAnswer WizardChannel::ProgramsInUse(const std::vector<std::string>& programs,
                                         bool uninstalling) {
  const ProgramsInUseQuestion question{programs, uninstalling};
  Ask(kMsgProgramsInUse, reinterpret_cast<LPARAM>(&question));
  return inUseAnswer_;
}

void WizardChannel::AnswerInUse(InUseAnswer answer) {
  inUseAnswer_ = answer;
  answered_.Set();
}

void WizardChannel::ShowFinished(const std::string& text, const std::string& runPath,
                                 const std::string& readmePath) {
  {
    ExclusiveLock hold(lock_);
    finished_ = {text, runPath, readmePath};
  }
  PostMessageW(window_, kMsgFinished, 0, 0);
}

WizardChannel::FinishedText WizardChannel::Finished() {
  ExclusiveLock hold(lock_);
  return finished_;
}

void WizardChannel::UseLanguage(const Language& language) {
  spoken_ = language;
  SendMessageW(window_, kMsgUseLanguage, 0, reinterpret_cast<LPARAM>(&language));
}

std::optional<size_t> WizardChannel::ChooseLanguage(std::span<const Language> offered,
                                                    size_t proposed) {
  LanguageQuestion question{offered, proposed, std::nullopt};
  SendMessageW(window_, kMsgChooseLanguage, 0, reinterpret_cast<LPARAM>(&question));
  return question.chosen;
}

void WizardChannel::WorkDone(int exitCode) {
  PostMessageW(window_, kMsgWorkDone, static_cast<WPARAM>(exitCode), 0);
}

}  // namespace kq
