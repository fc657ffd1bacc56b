// The operating-system services the launch sequence uses. Each call mirrors
// one Win32 service with its own conventions (buffer sizes, return counts), so
// that the sequence's handling of their results is plain C++ that a fake
// platform can drive; the real one is Win32Platform. Text is UTF-8 here; the
// real platform uses the wide-character services, so that any folder name
// works whatever the system's ANSI code page.
#pragma once

#include <cstdint>
#include <string>

namespace kq {

class LauncherPlatform {
 public:
  using ProcessHandle = void*;
  // What WaitForProcess returns while the process is still running.
  static constexpr uint32_t kWaitTimeout = 258;

  LauncherPlatform() = default;
  LauncherPlatform(const LauncherPlatform&) = delete;
  LauncherPlatform& operator=(const LauncherPlatform&) = delete;
  virtual ~LauncherPlatform() = default;

  // Full path of the running program's own file.
  virtual std::string ModuleFileName() = 0;
  // GetTempPathW with room for `room` characters including the terminator.
  // Returns the folder's length, the room it needs when that exceeds `room`,
  // or 0 on failure; `folder` receives the folder when it fits.
  virtual uint32_t TempFolder(uint32_t room, std::string& folder) = 0;
  // GetTempFileNameW with unique number 0: creates an empty file with a new
  // name in `folder` and gives its path in `name`. Returns 0 on failure.
  virtual uint32_t CreateTempFile(const std::string& folder, const char* prefix,
                                  std::string& name) = 0;
  // GetWindowsDirectoryW, with the same conventions as TempFolder.
  virtual uint32_t WindowsFolder(uint32_t room, std::string& folder) = 0;
  // ShellExecuteExW with SEE_MASK_NOCLOSEPROCESS: starts `file` with `verb`,
  // `parameters`, `directory` and show command `show`. Returns the call's
  // success; `process` receives the process handle, or null when none came.
  virtual bool StartProcess(const std::string& verb, const std::string& file,
                            const std::string& parameters, const std::string& directory,
                            uint16_t show, ProcessHandle& process) = 0;
  // WaitForSingleObject: kWaitTimeout while the process runs after `ms`.
  virtual uint32_t WaitForProcess(ProcessHandle process, uint32_t ms) = 0;
  // PeekMessageA for any window, no filter, PM_NOREMOVE.
  virtual void PeekMessages() = 0;
  virtual bool ReadExitCode(ProcessHandle process, uint32_t& exitCode) = 0;
  virtual void EndProcess(ProcessHandle process, uint32_t exitCode) = 0;
  virtual void CloseProcessHandle(ProcessHandle process) = 0;

  // MessageBeep.
  virtual void Beep(uint32_t type) = 0;
  virtual void RemoveFile(const std::string& path) = 0;

  // The default error report's outlet: the task-modal stop message box with
  // the caption "Application Error", and the debugger output.
  virtual void ShowErrorReport(const std::string& text) = 0;
  // The offset of the code address `site` from the start of the module's
  // image; 0 for a null site (not known).
  virtual uint32_t CodeOffset(const void* site) = 0;
};

}  // namespace kq
