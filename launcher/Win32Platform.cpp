#include "launcher/Win32Platform.h"

#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include "launcher/ErrorReport.h"
#include "launcher/Setup.h"

namespace kq {

// The shipped 32-bit launcher hands ShellExecuteExA the 60-byte record; other
// builds pass whatever size their own record has.
#ifndef _WIN64
static_assert(sizeof(SHELLEXECUTEINFOA) == 60, "the 32-bit record layout");
#endif

std::string Win32Platform::ModuleFileName() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size() || path.size() >= 32768) {
      path.resize(length < path.size() ? length : 0);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

uint32_t Win32Platform::TempFolder(uint32_t size, char* buffer) {
  return GetTempPathA(size, buffer);
}

uint32_t Win32Platform::CreateTempFile(const char* folder, const char* prefix, char* name) {
  return GetTempFileNameA(folder, prefix, 0, name);
}

uint32_t Win32Platform::WindowsFolder(char* buffer, uint32_t size) {
  return GetWindowsDirectoryA(buffer, size);
}

bool Win32Platform::StartProcess(const std::string& verb, const std::string& file,
                                 const std::string& parameters, const std::string& directory,
                                 uint16_t show, ProcessHandle& process) {
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = verb.c_str();
  info.lpFile = file.c_str();
  info.lpParameters = parameters.c_str();
  info.lpDirectory = directory.c_str();
  info.nShow = show;
  const bool ok = ShellExecuteExA(&info) != FALSE;
  process = info.hProcess;
  return ok;
}

uint32_t Win32Platform::WaitForProcess(ProcessHandle process, uint32_t ms) {
  return WaitForSingleObject(process, ms);
}

void Win32Platform::PeekMessages() {
  MSG message;
  PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
}

bool Win32Platform::ReadExitCode(ProcessHandle process, uint32_t& exitCode) {
  DWORD code = 0;
  const bool ok = GetExitCodeProcess(process, &code) != FALSE;
  exitCode = code;
  return ok;
}

void Win32Platform::EndProcess(ProcessHandle process, uint32_t exitCode) {
  TerminateProcess(process, exitCode);
}

void Win32Platform::CloseProcessHandle(ProcessHandle process) {
  CloseHandle(process);
}

void Win32Platform::Beep(uint32_t type) {
  MessageBeep(type);
}

void Win32Platform::RemoveFile(const std::string& path) {
  DeleteFileA(path.c_str());
}

void Win32Platform::ShowErrorReport(const std::string& text) {
  OutputDebugStringA(text.c_str());
  MessageBoxA(nullptr, text.c_str(), kErrorReportCaption, kErrorReportStyle);
}

uint32_t Win32Platform::CodeOffset(const void* site) {
  if (site == nullptr) return 0;
  const auto imageStart = reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr));
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(site) - imageStart);
}

void RestrictDllSearchToSystemFolder() {
  constexpr DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
  using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (kernel == nullptr) return;
  // Looked up at run time: systems before Windows 8 without the update lack it.
  const FARPROC found = GetProcAddress(kernel, "SetDefaultDllDirectories");
  if (found == nullptr) return;
  reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void (*)()>(found))(
      kSearchSystem32);
}

}  // namespace kq
