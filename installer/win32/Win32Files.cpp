// Files, folders and known folders.
#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <knownfolders.h>
#include <sddl.h>
#include <shlobj.h>

#include "installer/core/InstallerErrors.h"
#include "installer/text/Text.h"
#include "installer/win32/DllSearch.h"
#include "installer/win32/WideText.h"
#include "installer/win32/Win32FileStream.h"
#include "installer/win32/Win32InstallerPlatform.h"

namespace kq {
namespace {

[[noreturn]] void Fail(TextId what, std::initializer_list<ESaidError::Value> values) {
  const DWORD error = GetLastError();
  RaiseSystemError(what, values, error);
}

}  // namespace

PathKind Win32InstallerPlatform::Kind(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
  return attributes & FILE_ATTRIBUTE_DIRECTORY ? PathKind::Folder : PathKind::File;
}

std::string Win32InstallerPlatform::FinalPath(const std::string& path) {
  // No access asked: a folder or a file in use opens all the same.
  const HANDLE handle =
      CreateFileW(WidePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return path;
  std::wstring resolved(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, resolved.data(), MAX_PATH, VOLUME_NAME_DOS);
  if (length >= MAX_PATH) {
    resolved.resize(length);
    length = GetFinalPathNameByHandleW(handle, resolved.data(), length, VOLUME_NAME_DOS);
  }
  CloseHandle(handle);
  if (length == 0 || length >= resolved.size()) return path;
  resolved.resize(length);
  // \\?\C:\... and \\?\UNC\server\share\...
  if (resolved.starts_with(L"\\\\?\\UNC\\")) return Narrow(L"\\" + resolved.substr(7));
  if (resolved.starts_with(L"\\\\?\\")) return Narrow(resolved.substr(4));
  return Narrow(resolved);
}

void Win32InstallerPlatform::CreateFolder(const std::string& path) {
  if (!CreateDirectoryW(WidePath(path).c_str(), nullptr))
    Fail(TextId::FolderNotMade, {{"{path}", path}});
}

bool Win32InstallerPlatform::RemoveFolder(const std::string& path) {
  return RemoveDirectoryW(WidePath(path).c_str()) != 0;
}

bool Win32InstallerPlatform::RemoveFile(const std::string& path) {
  const std::wstring wide = WidePath(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(wide.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  return DeleteFileW(wide.c_str()) != 0;
}

bool Win32InstallerPlatform::RemoveAtRestart(const std::string& path) {
  return MoveFileExW(WidePath(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}

void Win32InstallerPlatform::RenameFile(const std::string& from, const std::string& to) {
  if (!MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_COPY_ALLOWED))
    Fail(TextId::FileNotMoved, {{"{path}", from}, {"{to}", to}});
}

std::unique_ptr<TStream> Win32InstallerPlatform::OpenForReading(const std::string& path) {
  const HANDLE handle = CreateFileW(
      WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) Fail(TextId::FileNotOpened, {{"{path}", path}});
  return std::make_unique<Win32FileStream>(handle, path);
}

std::unique_ptr<TStream> Win32InstallerPlatform::OpenForWriting(const std::string& path,
                                                                CreateMode mode) {
  static constexpr DWORD kDispositions[] = {CREATE_NEW, CREATE_ALWAYS, OPEN_EXISTING};
  // Without the right to write elsewhere, every write lands at the end.
  const DWORD access = mode == CreateMode::Append ? FILE_READ_DATA | FILE_APPEND_DATA | SYNCHRONIZE
                                                  : GENERIC_READ | GENERIC_WRITE;
  const HANDLE handle =
      CreateFileW(WidePath(path).c_str(), access, FILE_SHARE_READ, nullptr,
                  kDispositions[static_cast<int>(mode)], FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) Fail(TextId::FileNotMade, {{"{path}", path}});
  return std::make_unique<Win32FileStream>(handle, path);
}

std::unique_ptr<TStream> Win32InstallerPlatform::OpenWriteThrough(const std::string& path) {
  const HANDLE handle = CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
  if (handle == INVALID_HANDLE_VALUE) Fail(TextId::FileNotMade, {{"{path}", path}});
  return std::make_unique<Win32FileStream>(handle, path);
}

std::vector<std::string> Win32InstallerPlatform::FolderEntries(const std::string& folder,
                                                               const std::string& prefix) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileExW(WidePath(Join({folder, "\\", prefix, "*"})).c_str(),
                                         FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                         0);
  if (search == INVALID_HANDLE_VALUE) return names;
  const struct Closer {
    HANDLE search;
    ~Closer() { FindClose(search); }
  } closer{search};
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(Narrow(name));
  } while (FindNextFileW(search, &found));
  return names;
}

void Win32InstallerPlatform::SetModifiedTime(const std::string& path, uint32_t dosDateTime) {
  FILETIME local;
  FILETIME utc;
  if (!DosDateTimeToFileTime(static_cast<WORD>(dosDateTime >> 16),
                             static_cast<WORD>(dosDateTime & 0xFFFF), &local) ||
      !LocalFileTimeToFileTime(&local, &utc))
    return;  // no valid stamp: the file keeps the time it was written
  const HANDLE handle =
      CreateFileW(WidePath(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  SetFileTime(handle, nullptr, nullptr, &utc);
  CloseHandle(handle);
}

uint64_t Win32InstallerPlatform::FreeSpace(const std::string& folder) {
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExW(Widen(folder + "\\").c_str(), &available, nullptr, nullptr))
    return UINT64_MAX;  // unknown: let the writes tell
  return available.QuadPart;
}

std::string Win32InstallerPlatform::KnownFolderPath(KnownFolder folder) {
  static const KNOWNFOLDERID* const kIds[] = {&FOLDERID_UserProgramFiles, &FOLDERID_ProgramFiles,
                                              &FOLDERID_ProgramFilesX86,  &FOLDERID_Programs,
                                              &FOLDERID_CommonPrograms,   &FOLDERID_Desktop,
                                              &FOLDERID_PublicDesktop};
  // A 32-bit program is given the 32-bit folder as FOLDERID_ProgramFiles, and
  // no answer for FOLDERID_ProgramFilesX64; 64-bit Windows names the 64-bit
  // folder in ProgramW6432 for every program.
  if (folder == KnownFolder::ProgramFiles) {
    wchar_t wide[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"ProgramW6432", wide, MAX_PATH);
    if (length > 0 && length < MAX_PATH && Is64BitWindows()) return Narrow({wide, length});
  }
  const ShellFunction<decltype(SHGetKnownFolderPath)> knownFolderPath("SHGetKnownFolderPath");
  wchar_t* path = nullptr;
  const HRESULT result = knownFolderPath ? knownFolderPath(*kIds[static_cast<int>(folder)],
                                                           KF_FLAG_DONT_VERIFY, nullptr, &path)
                                         : E_NOTIMPL;
  std::string text = SUCCEEDED(result) && path ? Narrow(path) : std::string();
  CoTaskMemFree(path);
  if (text.empty() && folder == KnownFolder::UserPrograms) {
    // Older systems know no per-user program folder; it lives in LocalAppData.
    if (knownFolderPath && SUCCEEDED(knownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path)) &&
        path)
      text = Narrow(path) + "\\Programs";
    CoTaskMemFree(path);
  }
  if (text.empty())
    RaiseInstallError({"Windows does not say where its program folders are (error ",
                       std::to_string(static_cast<unsigned long>(result)), ")."});
  return text;
}

void Win32InstallerPlatform::RestrictToAdministrators(const std::string& folder) {
  // Full control for the system and the administrators, read and run for
  // the users, each for the folder and all it will hold; "P": the parent's
  // entries are not inherited.
  SetFolderPermissions(folder, "D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)");
}

std::string Win32InstallerPlatform::FolderPermissions(const std::string& folder) {
  std::wstring path = WidePath(folder);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return {};
  wchar_t* text = nullptr;
  const BOOL converted = ConvertSecurityDescriptorToStringSecurityDescriptorW(
      descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr);
  LocalFree(descriptor);
  std::string result = converted && text ? Narrow(text) : std::string();
  LocalFree(text);
  return result;
}

void Win32InstallerPlatform::SetFolderPermissions(const std::string& folder,
                                                  const std::string& text) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(Widen(text).c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr))
    RaiseSystemError(TextId::PermissionsNotSet, {{"{path}", folder}}, GetLastError());
  const struct Release {
    PSECURITY_DESCRIPTOR descriptor;
    ~Release() { LocalFree(descriptor); }
  } release{descriptor};
  PACL dacl = nullptr;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  // "P" in the text: the parent's entries are not inherited; without it
  // they are again.
  const SECURITY_INFORMATION what =
      DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED)
                                       ? PROTECTED_DACL_SECURITY_INFORMATION
                                       : UNPROTECTED_DACL_SECURITY_INFORMATION);
  std::wstring path = WidePath(folder);
  const DWORD error =
      SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
  if (error != ERROR_SUCCESS)
    RaiseSystemError(TextId::PermissionsNotSet, {{"{path}", folder}}, error);
}

std::string Win32InstallerPlatform::TemporaryFolder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH)
    RaiseSystemError({"The temporary folder cannot be found: "}, GetLastError());
  while (length > 3 && buffer[length - 1] == L'\\') --length;
  return Narrow({buffer, length});
}

std::string Win32InstallerPlatform::WindowsFolder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const UINT length = GetWindowsDirectoryW(buffer, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH)
    RaiseSystemError({"The Windows folder cannot be found: "}, GetLastError());
  return Narrow({buffer, length});
}

WindowsVersion Win32InstallerPlatform::SystemVersion() {
  // GetVersionEx answers what the program's manifest lets it see.
  using RtlGetVersionFunction = LONG WINAPI(OSVERSIONINFOW*);
  const SystemFunction<RtlGetVersionFunction> rtlGetVersion(L"ntdll.dll", "RtlGetVersion");
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!rtlGetVersion || rtlGetVersion(&info) != 0)
    RaiseInstallError({"Windows does not say which version it is."});
  return {info.dwMajorVersion, info.dwMinorVersion};
}

uint16_t Win32InstallerPlatform::DisplayLanguage() {
  return GetUserDefaultUILanguage();
}

bool Win32InstallerPlatform::Is64BitWindows() {
  if constexpr (sizeof(void*) == 8) return true;
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

std::string Win32InstallerPlatform::ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) RaiseSystemError({"This program's own file cannot be found: "}, GetLastError());
    if (length < path.size()) {
      path.resize(length);
      return Narrow(path);
    }
    path.resize(path.size() * 2);
  }
}

uint32_t Win32InstallerPlatform::ProcessId() {
  return GetCurrentProcessId();
}

void Win32InstallerPlatform::Pause(uint32_t milliseconds) {
  Sleep(milliseconds);
}

void Win32InstallerPlatform::DebugOutput(const std::string& text) {
  OutputDebugStringW(Widen(text + "\n").c_str());
}

}  // namespace kq
