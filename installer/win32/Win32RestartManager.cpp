// Which running programs hold a set of files, and closing them: Windows'
// Restart Manager (rstrtmgr.dll). The DLL is looked up when it is needed,
// from the system folder only; without it, or without one of its functions,
// the engine cannot say.
#include <windows.h>
// After windows.h, whose types it uses.
#include <restartmanager.h>

#include <vector>

#include "installer/text/Text.h"
#include "installer/win32/DllSearch.h"
#include "installer/win32/WideText.h"
#include "installer/win32/Win32InstallerPlatform.h"

namespace kq {
namespace {

using StartSession = DWORD(WINAPI*)(DWORD*, DWORD, WCHAR*);
using RegisterResources = DWORD(WINAPI*)(DWORD, UINT, LPCWSTR*, UINT, RM_UNIQUE_PROCESS*, UINT,
                                         LPCWSTR*);
using GetList = DWORD(WINAPI*)(DWORD, UINT*, UINT*, RM_PROCESS_INFO*, DWORD*);
using Shutdown = DWORD(WINAPI*)(DWORD, ULONG, RM_WRITE_STATUS_CALLBACK);
using EndSession = DWORD(WINAPI*)(DWORD);

template <class Function>
Function Lookup(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// How often the list is asked for again when it grew between the call that
// measured it and the one that fetches it.
constexpr int kListAttempts = 5;

class RestartManagerSession final : public FileUsers {
 public:
  // Null when the DLL or one of its functions is missing.
  static std::unique_ptr<RestartManagerSession> Start(const std::vector<std::string>& paths) {
    LibraryHandle dll = LoadSystemLibrary(L"rstrtmgr.dll");
    if (!dll) return nullptr;
    const HMODULE module = dll.get();
    const auto start = Lookup<StartSession>(module, "RmStartSession");
    const auto registerResources = Lookup<RegisterResources>(module, "RmRegisterResources");
    const auto getList = Lookup<GetList>(module, "RmGetList");
    const auto shutdown = Lookup<Shutdown>(module, "RmShutdown");
    const auto end = Lookup<EndSession>(module, "RmEndSession");
    if (!start || !registerResources || !getList || !shutdown || !end) return nullptr;
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (start(&session, 0, key) != ERROR_SUCCESS) return nullptr;
    // From here the session ends with the object.
    std::unique_ptr<RestartManagerSession> manager(
        new RestartManagerSession(std::move(dll), session, getList, shutdown, end));
    std::vector<std::wstring> wide;
    wide.reserve(paths.size());
    for (const std::string& path : paths) wide.push_back(Widen(path));
    std::vector<LPCWSTR> names;
    for (const std::wstring& w : wide) names.push_back(w.c_str());
    if (registerResources(session, static_cast<UINT>(names.size()), names.data(), 0, nullptr, 0,
                          nullptr) != ERROR_SUCCESS)
      manager->failed_ = true;
    return manager;
  }

  ~RestartManagerSession() override { end_(session_); }

  std::optional<std::vector<std::string>> Programs() override {
    if (failed_) return std::nullopt;
    std::vector<RM_PROCESS_INFO> found;
    UINT count = 0;
    DWORD result = ERROR_MORE_DATA;
    for (int attempt = 0; attempt < kListAttempts && result == ERROR_MORE_DATA; ++attempt) {
      UINT needed = 0;
      DWORD reasons = 0;
      count = static_cast<UINT>(found.size());
      result =
          getList_(session_, &needed, &count, found.empty() ? nullptr : found.data(), &reasons);
      if (result == ERROR_MORE_DATA) found.resize(needed);
    }
    if (result != ERROR_SUCCESS) return std::nullopt;
    // This run itself never holds the files it asks about; it is left out
    // all the same, as is a program that appears twice.
    const DWORD own = GetCurrentProcessId();
    std::vector<std::string> names;
    for (UINT i = 0; i < count && i < found.size(); ++i) {
      const RM_PROCESS_INFO& info = found[i];
      if (info.Process.dwProcessId == own) continue;
      std::string name = Narrow(info.strAppName);
      if (name.empty()) name = Narrow(info.strServiceShortName);
      if (name.empty()) name = Join({"process ", std::to_string(info.Process.dwProcessId)});
      bool seen = false;
      for (const std::string& n : names) seen = seen || n == name;
      if (!seen) names.push_back(std::move(name));
    }
    return names;
  }

  bool ClosePrograms() override {
    // No forced shutdown: each program is asked, and may save its work.
    return !failed_ && shutdown_(session_, 0, nullptr) == ERROR_SUCCESS;
  }

 private:
  RestartManagerSession(LibraryHandle dll, DWORD session, GetList getList, Shutdown shutdown,
                        EndSession end)
      : dll_(std::move(dll)),
        session_(session),
        getList_(getList),
        shutdown_(shutdown),
        end_(end) {}

  LibraryHandle dll_;
  DWORD session_;
  GetList getList_;
  Shutdown shutdown_;
  EndSession end_;
  bool failed_ = false;  // the files could not be registered: it cannot say
};

}  // namespace

std::unique_ptr<FileUsers> Win32InstallerPlatform::FindFileUsers(
    const std::vector<std::string>& paths) {
  return RestartManagerSession::Start(paths);
}

}  // namespace kq
