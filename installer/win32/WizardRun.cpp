#include "installer/win32/WizardRun.h"

#include <windows.h>
// After windows.h:
#include <commctrl.h>
#include <shellapi.h>

#include "installer/core/Engine.h"
#include "installer/core/InstallerErrors.h"
#include "installer/win32/ComApartment.h"
#include "installer/win32/DllSearch.h"
#include "installer/win32/WideText.h"
#include "installer/win32/WizardChannel.h"
#include "installer/win32/WizardWindow.h"

namespace kq {
namespace {

// The icons of a file, destroyed with the object.
class FileIcons {
 public:
  // A file without icons of its own gets none here (index -1 counts them):
  // the pages then show the system's program icon rather than a blank one.
  explicit FileIcons(const std::string& file) {
    if (file.empty()) return;
    const std::wstring path = Widen(file);
    const ShellFunction<decltype(ExtractIconExW)> extractIcons("ExtractIconExW");
    if (!extractIcons || extractIcons(path.c_str(), -1, nullptr, nullptr, 0) == 0) return;
    extractIcons(path.c_str(), 0, &large_, &small_, 1);
  }
  ~FileIcons() {
    if (large_) DestroyIcon(large_);
    if (small_) DestroyIcon(small_);
  }
  FileIcons(const FileIcons&) = delete;
  FileIcons& operator=(const FileIcons&) = delete;
  HICON Large() const { return large_; }
  HICON Small() const { return small_; }

 private:
  HICON large_ = nullptr;
  HICON small_ = nullptr;
};

struct Work {
  InstallerPlatform& platform;
  WizardChannel& channel;
  const std::string& arguments;
  const std::string& environment;
};

DWORD WINAPI RunWork(void* parameter) {
  Work& work = *static_cast<Work*>(parameter);
  int code = kExitFailed;
  {
    const ComApartment com;
    try {
      code = RunEngine(work.platform, work.channel, work.arguments, work.environment);
    } catch (const std::exception& e) {
      work.platform.DebugOutput(std::string("KQInstall: ") + e.what());
      work.channel.ShowError(std::string(work.channel.Spoken().Text(TextId::UnexpectedError)));
    }
  }
  work.channel.WorkDone(code);
  return 0;
}

}  // namespace

std::optional<int> RunEngineWithWizard(InstallerPlatform& platform, const std::string& arguments,
                                       const std::string& environment,
                                       const std::string& iconFile) {
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  const FileIcons icons(iconFile);
  WizardWindow window(GetModuleHandleW(nullptr), icons.Large(), icons.Small());
  if (!window.Handle()) return std::nullopt;
  WizardChannel channel(window.Handle());
  window.Attach(channel);

  Work work{platform, channel, arguments, environment};
  const HANDLE worker = CreateThread(nullptr, 0, RunWork, &work, 0, nullptr);
  if (!worker) return std::nullopt;
  const int code = window.RunMessages();
  WaitForSingleObject(worker, INFINITE);
  CloseHandle(worker);
  StartChosenProgram(platform, arguments, window.ProgramToRun());
  return code;
}

}  // namespace kq
