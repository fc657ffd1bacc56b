// Administrator rights, and the uninstaller's two processes: Uninstall.exe
// starts a copy of itself from the temporary folder and waits for the exit
// code the copy hands back through a pipe; the copy then waits for
// Uninstall.exe to end, so that it can remove the file. The copy's own file
// goes when its process ends, through a delete-on-close handle it inherits;
// where the system keeps it, the next uninstaller removes it.
//
// The run started again with administrator rights inherits nothing from the
// first one: it takes the pipe for the program to start afterwards out of
// the first process itself, named by process id and handle value.
#include <windows.h>
// After windows.h:
#include <sddl.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include "installer/core/InstallerErrors.h"
#include "installer/text/Text.h"
#include "installer/text/WindowsPaths.h"
#include "installer/win32/DllSearch.h"
#include "installer/win32/WideText.h"
#include "installer/win32/Win32InstallerPlatform.h"

namespace kq {
namespace {

// The copies this program starts of itself in the temporary folder.
constexpr wchar_t kUninstallerCopyPrefix[] = L"KQUninstall-";
constexpr wchar_t kCleanupCopyPrefix[] = L"KQCleanup-";
constexpr DWORD kParentWaitMs = 30000;
// The program path the elevated run hands back fits the pipe whole, so that
// its write never waits for a reader: the first run reads once it has ended.
constexpr DWORD kProgramPipeBytes = 65536;
constexpr size_t kMaxProgramBytes = 32768;

// Closes a handle when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE* Out() { return &handle_; }
  HANDLE Get() const { return handle_; }
  void Close() {
    if (handle_ && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_;
};

// A mutex this process owns; the system lets it go when the process ends,
// killed or not.
class Win32Lock final : public HeldLock {
 public:
  explicit Win32Lock(HANDLE mutex) : mutex_(mutex) {}
  ~Win32Lock() override { ReleaseMutex(mutex_.Get()); }

 private:
  Handle mutex_;
};

// Copies earlier runs left behind where delete-on-close did not work; a copy
// that still runs cannot be deleted and stays.
void RemoveLeftoverCopies(const std::wstring& temp) {
  for (const wchar_t* prefix : {kUninstallerCopyPrefix, kCleanupCopyPrefix}) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((temp + prefix + L"*.exe").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) continue;
    do {
      DeleteFileW((temp + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
}

std::wstring HandleText(HANDLE handle) {
  return Widen(std::to_string(reinterpret_cast<uintptr_t>(handle)));
}

// Decimal digits, as HandleText writes them; anything else ends the number.
uintptr_t NumberFromText(const std::string& text) {
  uintptr_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<uintptr_t>(c - '0');
  }
  return value;
}

HANDLE HandleFromText(const std::string& text) {
  return reinterpret_cast<HANDLE>(NumberFromText(text));
}

// The process that started `process`; for a run started with "runas", the
// one that asked for it.
DWORD ParentProcessId(DWORD process) {
  const Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (snapshot.Get() == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
       more = Process32NextW(snapshot.Get(), &entry)) {
    if (entry.th32ProcessID == process) return entry.th32ParentProcessID;
  }
  return 0;
}

// The folders for copies of this program that run with administrator
// rights: new folders in the system's temporary folder, made with
// permissions that let only the system and administrators in, so that no one
// else can swap the copy or leave a DLL beside it.
constexpr wchar_t kAdministratorsFolderPrefix[] = L"KQInstall-";

std::wstring SystemTempFolder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const UINT length = GetWindowsDirectoryW(buffer, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return {};
  return std::wstring(buffer, length) + L"\\Temp\\";
}

// A new such folder, made with its permissions in one step; empty when none
// can be made.
std::wstring MakeAdministratorsFolder() {
  const std::wstring temp = SystemTempFolder();
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (temp.empty() || !ConvertStringSecurityDescriptorToSecurityDescriptorW(
                          L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", SDDL_REVISION_1, &descriptor,
                          nullptr))
    return {};
  const struct Release {
    PSECURITY_DESCRIPTOR descriptor;
    ~Release() { LocalFree(descriptor); }
  } release{descriptor};
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  // Another user may have made a folder of the name to come: it is never
  // used, the next name is.
  const std::wstring stem = temp + kAdministratorsFolderPrefix +
                            Widen(std::to_string(GetCurrentProcessId())) + L"-";
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::wstring folder = stem + Widen(std::to_string(GetTickCount() + attempt));
    if (CreateDirectoryW(folder.c_str(), &attributes)) return folder + L"\\";
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return {};
}

// Folders of earlier copies that ended; one whose copy still runs stays.
void RemoveLeftoverAdministratorsFolders() {
  const std::wstring temp = SystemTempFolder();
  WIN32_FIND_DATAW found;
  const HANDLE search =
      FindFirstFileW((temp + kAdministratorsFolderPrefix + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      const std::wstring folder = temp + found.cFileName + L"\\";
      RemoveLeftoverCopies(folder);
      DeleteFileW((folder + L"KQInstall.exe").c_str());
      RemoveDirectoryW(folder.c_str());
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// Removes `folder` (with a backslash at the end) and `file` in it, waiting a
// little for a process that ran from it to let go; what stays goes at the
// next restart.
void RemoveCopyFolder(const std::wstring& folder, const std::wstring& file) {
  // A file deleted while a handle to it lingers goes when that handle does,
  // and the folder only after it.
  for (int i = 0; i < 50; ++i) {
    DeleteFileW(file.c_str());
    if (RemoveDirectoryW(folder.c_str())) return;
    Sleep(100);
  }
  MoveFileExW(file.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  MoveFileExW(folder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

// What the pipe holds once every writer has closed it, up to `limit` bytes.
std::string ReadToEnd(HANDLE pipe, size_t limit) {
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (text.size() < limit && ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
    text.append(buffer, got);
  return text.size() <= limit ? text : std::string();
}

// Starts a copy of this program, written as <prefix><process id>.exe into
// the temporary folder, or for a run with administrator rights into a new
// folder only administrators can write (which goes at the next restart),
// with `arguments` and this process's inheritable handles. The copy's file
// goes when the copy ends: it inherits a delete-on-close handle to it.
// `failure` begins the error's message.
Handle StartCopy(Win32InstallerPlatform& platform, const wchar_t* prefix,
                 const std::wstring& arguments, const char* failure) {
  const std::wstring userTemp = Widen(platform.TemporaryFolder()) + L"\\";
  RemoveLeftoverCopies(userTemp);
  std::wstring temp;
  if (platform.IsElevated()) {
    RemoveLeftoverAdministratorsFolders();
    temp = MakeAdministratorsFolder();
  }
  if (temp.empty()) {
    temp = userTemp;
  } else {
    MoveFileExW(temp.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  }
  const std::wstring copy = temp + prefix + Widen(std::to_string(GetCurrentProcessId())) + L".exe";
  {
    const std::unique_ptr<TStream> image = platform.OpenForReading(platform.ModulePath());
    const std::unique_ptr<TStream> out = platform.OpenForWriting(Narrow(copy), CreateMode::Replace);
    out->CopyFrom(*image, image->Size());
  }
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle deleteOnClose(CreateFileW(copy.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                   &inherited, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  std::wstring commandLine = L"\"" + copy + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  const BOOL ok = CreateProcessW(copy.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                 nullptr, temp.c_str(), &startup, &started);
  const DWORD error = GetLastError();
  deleteOnClose.Close();
  if (!ok) {
    DeleteFileW(copy.c_str());
    RaiseSystemError({failure}, error);
  }
  CloseHandle(started.hThread);
  return Handle(started.hProcess);
}

}  // namespace

bool Win32InstallerPlatform::IsElevated() {
  Handle token;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Out()) &&
         GetTokenInformation(token.Get(), TokenElevation, &elevation, sizeof elevation, &size) &&
         elevation.TokenIsElevated != 0;
}

ElevatedRun Win32InstallerPlatform::RunElevated(const std::string& parameters) {
  Handle programRead;
  Handle programWrite;
  if (!CreatePipe(programRead.Out(), programWrite.Out(), nullptr, kProgramPipeBytes))
    RaiseSystemError(TextId::NotElevated, {}, GetLastError());
  const std::wstring file = Widen(ModulePath());
  const std::wstring wideParameters = Widen(parameters) + L" /KQ-HANDOFF=" +
                                      Widen(std::to_string(GetCurrentProcessId())) + L"," +
                                      HandleText(programWrite.Get());
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
  info.lpVerb = L"runas";
  info.lpFile = file.c_str();
  info.lpParameters = wideParameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  const ShellFunction<decltype(ShellExecuteExW)> shellExecute("ShellExecuteExW");
  if (!shellExecute || !shellExecute(&info)) {
    const DWORD error = GetLastError();
    if (error == ERROR_CANCELLED) throw EInstallCancelled();
    RaiseSystemError(TextId::NotElevated, {}, error);
  }
  const Handle process(info.hProcess);
  DWORD exitCode = kExitFailed;
  if (!process.Get() || WaitForSingleObject(process.Get(), INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(process.Get(), &exitCode))
    exitCode = kExitFailed;
  programWrite.Close();
  return {static_cast<int>(exitCode), ReadToEnd(programRead.Get(), kMaxProgramBytes)};
}

void Win32InstallerPlatform::HandProgramBack(const std::string& handoff,
                                             const std::string& program) {
  const size_t comma = handoff.find(',');
  if (comma == std::string::npos || program.size() > kMaxProgramBytes) return;
  // Only into a pipe of the process that asked for this run: a command line
  // that names another process or handle gets nothing written.
  const auto firstId = static_cast<DWORD>(NumberFromText(handoff.substr(0, comma)));
  // The run "runas" started, or its copy in the administrators' folder.
  const DWORD parent = ParentProcessId(GetCurrentProcessId());
  if (firstId == 0 || (firstId != parent && firstId != ParentProcessId(parent))) return;
  const Handle first(OpenProcess(PROCESS_DUP_HANDLE, FALSE, firstId));
  Handle pipe;
  if (!first.Get() ||
      !DuplicateHandle(first.Get(), HandleFromText(handoff.substr(comma + 1)), GetCurrentProcess(),
                       pipe.Out(), 0, FALSE, DUPLICATE_SAME_ACCESS) ||
      GetFileType(pipe.Get()) != FILE_TYPE_PIPE)
    return;
  DWORD written = 0;
  WriteFile(pipe.Get(), program.data(), static_cast<DWORD>(program.size()), &written, nullptr);
}

void Win32InstallerPlatform::StartProgram(const std::string& path) {
  const std::wstring file = Widen(path);
  const std::wstring folder = Widen(ParentFolder(path));
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpFile = file.c_str();
  info.lpDirectory = folder.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (const ShellFunction<decltype(ShellExecuteExW)> shellExecute{"ShellExecuteExW"})
    shellExecute(&info);
}

int Win32InstallerPlatform::RunProgram(const std::string& path, const std::string& commandLine,
                                       bool show) {
  const std::wstring file = Widen(path);
  const std::wstring folder = Widen(ParentFolder(path));
  std::wstring line = Widen(commandLine);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = show ? SW_SHOWNORMAL : SW_HIDE;
  PROCESS_INFORMATION started{};
  // A hidden console program gets no console window either.
  if (!CreateProcessW(file.c_str(), line.data(), nullptr, nullptr, FALSE,
                      show ? 0 : CREATE_NO_WINDOW, nullptr, folder.c_str(), &startup, &started))
    RaiseSystemError(TextId::ProgramNotStarted, {{"{path}", path}}, GetLastError());
  const Handle process(started.hProcess);
  const Handle thread(started.hThread);
  DWORD exitCode = 0;
  if (WaitForSingleObject(process.Get(), INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(process.Get(), &exitCode))
    RaiseSystemError({"The program ", path, " could not be waited for: "}, GetLastError());
  return static_cast<int>(exitCode);
}

int Win32InstallerPlatform::RunUninstallerCopy(const std::string& parameters) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle resultRead;
  Handle resultWrite;
  Handle self;
  if (!CreatePipe(resultRead.Out(), resultWrite.Out(), &inherited, 0) ||
      !SetHandleInformation(resultRead.Get(), HANDLE_FLAG_INHERIT, 0) ||
      !DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), self.Out(),
                       SYNCHRONIZE, TRUE, 0))
    RaiseSystemError({"The uninstaller could not prepare its copy: "}, GetLastError());
  const Handle process =
      StartCopy(*this, kUninstallerCopyPrefix,
                Widen(parameters) + L" /KQ-HANDOFF=" + HandleText(self.Get()) + L"," +
                    HandleText(resultWrite.Get()),
                "The uninstaller could not start its copy in the temporary folder: ");
  resultWrite.Close();
  self.Close();

  uint8_t code = 0;
  DWORD got = 0;
  if (ReadFile(resultRead.Get(), &code, 1, &got, nullptr) && got == 1) return code;
  // The copy ended without handing anything back: its own exit code tells.
  DWORD exitCode = kExitFailed;
  if (WaitForSingleObject(process.Get(), INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(process.Get(), &exitCode))
    exitCode = kExitFailed;
  return static_cast<int>(exitCode);
}

std::optional<int> Win32InstallerPlatform::ContinueInAdministratorsFolder(
    const std::string& arguments) {
  const std::string self = ModulePath();
  if (!SameFileName(ParentFolder(self), TemporaryFolder()) || !IsElevated()) return std::nullopt;
  const std::wstring folder = MakeAdministratorsFolder();
  if (folder.empty()) return std::nullopt;
  const std::wstring copy = folder + Widen(LastPart(self));
  const struct Cleanup {
    const std::wstring& folder;
    const std::wstring& copy;
    ~Cleanup() { RemoveCopyFolder(folder, copy); }
  } cleanup{folder, copy};
  if (!CopyFileW(Widen(self).c_str(), copy.c_str(), TRUE)) return std::nullopt;
  std::wstring commandLine = L"\"" + copy + L"\" " + Widen(arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(copy.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.c_str(), &startup, &started))
    return std::nullopt;
  const Handle process(started.hProcess);
  CloseHandle(started.hThread);
  DWORD exitCode = kExitFailed;
  if (WaitForSingleObject(process.Get(), INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(process.Get(), &exitCode))
    exitCode = kExitFailed;
  return static_cast<int>(exitCode);
}

void Win32InstallerPlatform::RemoveWhenEnded(const std::string& parameters) {
  Handle self;
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), self.Out(),
                       SYNCHRONIZE, TRUE, 0))
    RaiseSystemError({"The engine could not prepare its copy: "}, GetLastError());
  StartCopy(*this, kCleanupCopyPrefix, Widen(parameters) + L" /KQ-HANDOFF=" + HandleText(self.Get()),
            "The engine could not start its copy in the temporary folder: ");
}

void Win32InstallerPlatform::WaitForFirstProcess(const std::string& handoff) {
  const Handle first(HandleFromText(handoff));
  WaitForSingleObject(first.Get(), INFINITE);
}

void Win32InstallerPlatform::HandBackResult(const std::string& handoff, int exitCode) {
  const size_t comma = handoff.find(',');
  if (comma == std::string::npos) return;
  const Handle parent(HandleFromText(handoff.substr(0, comma)));
  const Handle result(HandleFromText(handoff.substr(comma + 1)));
  const auto code = static_cast<uint8_t>(exitCode);
  DWORD written = 0;
  WriteFile(result.Get(), &code, 1, &written, nullptr);
  WaitForSingleObject(parent.Get(), kParentWaitMs);
}

std::unique_ptr<HeldLock> Win32InstallerPlatform::TakeLock(const std::string& name, bool global,
                                                           uint32_t waitMs) {
  const std::wstring full = Widen(Join({global ? "Global\\" : "Local\\", name}));
  Handle mutex(CreateMutexW(nullptr, FALSE, full.c_str()));
  if (!mutex.Get()) RaiseSystemError({"The lock ", name, " cannot be made: "}, GetLastError());
  // Abandoned: its owner ended without letting it go, and it is ours now.
  const DWORD waited = WaitForSingleObject(mutex.Get(), waitMs);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return nullptr;
  HANDLE owned = nullptr;
  std::swap(owned, *mutex.Out());
  return std::make_unique<Win32Lock>(owned);
}

}  // namespace kq
