/*
 * Implements the launcher's platform services over Win32. Most methods widen their UTF-8
 * arguments, call one system service and narrow any text result back to UTF-8. StartProcess hands
 * out a process handle that the caller waits on, reads and ends through the other methods, and
 * closes through CloseProcessHandle. CodeOffset turns a code address into an offset from the
 * executable's load address, and RestrictDllSearchToSystemFolder narrows later DLL loads where the
 * system allows it.
 */
#include "launcher/Win32Platform.h"

#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include "launcher/ErrorReport.h"
#include "launcher/Setup.h"
#include "runtime/WideText.h"

namespace kq {

// The shipped 32-bit launcher hands ShellExecuteExW the 60-byte record; other
// builds pass whatever size their own record has.
#ifndef _WIN64
static_assert(sizeof(SHELLEXECUTEINFOW) == 60, "the 32-bit record layout");
#endif

namespace {
// A wide service's text of `length` characters in a buffer of `room`, as
// UTF-8, when the service succeeded and it fits.
uint32_t GiveFolder(const std::wstring& buffer, uint32_t length, uint32_t room,
                    std::string& folder) {
  // Zero means the service failed, and a length of at least `room` means the text did not fit. In
  // both cases `folder` is left as it was. The length is still returned so the caller can tell the
  // cases apart; for example, room 260 with a result of 300 gives 300 and no folder.
  if (length != 0 && length < room) folder = Narrow({buffer.data(), length});
  return length;
}
}  // namespace

std::string Win32Platform::ModuleFileName() {
  std::wstring path(MAX_PATH, L'\0');
  // The service truncates without failing, so a result that fills the buffer means it may be cut.
  // The buffer doubles from 260 to 520, then 1040 and so on up to 33280. At that size the loop
  // stops and returns the name, or an empty string if it still fills the buffer.
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size() || path.size() >= 32768)
      return length < path.size() ? Narrow({path.data(), length}) : std::string();
    path.resize(path.size() * 2);
  }
}

uint32_t Win32Platform::TempFolder(uint32_t room, std::string& folder) {
  std::wstring buffer(room, L'\0');
  return GiveFolder(buffer, GetTempPathW(room, buffer.data()), room, folder);
}

uint32_t Win32Platform::CreateTempFile(const std::string& folder, const char* prefix,
                                       std::string& name) {
  // The name buffer holds MAX_PATH characters. The unique number is zero only on failure, and
  // `name` is set only when it is not.
  std::wstring path(MAX_PATH, L'\0');
  const UINT number =
      GetTempFileNameW(Widen(folder).c_str(), Widen(prefix).c_str(), 0, path.data());
  if (number != 0) name = Narrow(path.c_str());
  return number;
}

uint32_t Win32Platform::WindowsFolder(uint32_t room, std::string& folder) {
  std::wstring buffer(room, L'\0');
  return GiveFolder(buffer, GetWindowsDirectoryW(buffer.data(), room), room, folder);
}

bool Win32Platform::StartProcess(const std::string& verb, const std::string& file,
                                 const std::string& parameters, const std::string& directory,
                                 uint16_t show, ProcessHandle& process) {
  const std::wstring wideVerb = Widen(verb), wideFile = Widen(file),
                     wideParameters = Widen(parameters), wideDirectory = Widen(directory);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // This flag makes the service fill in hProcess. The handle is copied out even when the start
  // fails.
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = wideVerb.c_str();
  info.lpFile = wideFile.c_str();
  info.lpParameters = wideParameters.c_str();
  info.lpDirectory = wideDirectory.c_str();
  info.nShow = show;
  const bool ok = ShellExecuteExW(&info) != FALSE;
  process = info.hProcess;
  return ok;
}

uint32_t Win32Platform::WaitForProcess(ProcessHandle process, uint32_t ms) {
  return WaitForSingleObject(process, ms);
}

void Win32Platform::PeekMessages() {
  MSG message;
  // PM_NOREMOVE only looks at the queue and leaves every message in place.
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
  DeleteFileW(Widen(path).c_str());
}

void Win32Platform::ShowErrorReport(const std::string& text) {
  // The debugger output keeps the ANSI form it has always had.
  OutputDebugStringA(ToAnsiCodePage(text).c_str());
  MessageBoxW(nullptr, Widen(text).c_str(), Widen(kErrorReportCaption).c_str(), kErrorReportStyle);
}

uint32_t Win32Platform::CodeOffset(const void* site) {
  if (site == nullptr) return 0;
  // Null gives the executable's own module, whose handle is its load address. For example, a load
  // address of 0x400000 and a site of 0x401234 give 0x1234.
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
  // The result is ignored; the search stays as it was when the call fails.
  reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void (*)()>(found))(
      kSearchSystem32);
}

}  // namespace kq
