// Which running programs hold a set of files, and closing them: Windows'
// Restart Manager (rstrtmgr.dll). The DLL is looked up when it is needed,
// from the system folder only; without it, or without one of its functions,
// the engine cannot say.
#include <windows.h>
// After windows.h, whose types it uses.
#include <restartmanager.h>

#include <memory>
#include <vector>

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
    // The paths one after the other, each ended by its NUL, and where each
    // starts.
    std::wstring text;
    for (const std::string& path : paths) (text += Widen(path)) += L'\0';
    const std::unique_ptr<LPCWSTR[]> names(new LPCWSTR[paths.size()]);
    size_t at = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
      names[i] = text.c_str() + at;
      at = text.find(L'\0', at) + 1;
    }
    if (registerResources(session, static_cast<UINT>(paths.size()), names.get(), 0, nullptr, 0,
                          nullptr) != ERROR_SUCCESS)
      manager->failed_ = true;
    return manager;
  }

  ~RestartManagerSession() override { end_(session_); }

  std::optional<std::vector<std::string>> Programs() override {
    if (failed_) return std::nullopt;
    std::unique_ptr<RM_PROCESS_INFO[]> found;
    UINT count = 0;
    DWORD result = ERROR_MORE_DATA;
    for (int attempt = 0; attempt < kListAttempts && result == ERROR_MORE_DATA; ++attempt) {
      UINT needed = 0;
      DWORD reasons = 0;
      result = getList_(session_, &needed, &count, found.get(), &reasons);
      if (result == ERROR_MORE_DATA) {
        found.reset(new RM_PROCESS_INFO[needed]);
        count = needed;
      }
    }
    if (result != ERROR_SUCCESS) return std::nullopt;
    // This run itself never holds the files it asks about; it is left out
    // all the same.
    const DWORD own = GetCurrentProcessId();
    std::vector<std::string> names;
    for (UINT i = 0; i < count; ++i) {
      const RM_PROCESS_INFO& info = found[i];
      if (info.Process.dwProcessId == own) continue;
      std::string name = Narrow(info.strAppName[0] ? info.strAppName : info.strServiceShortName);
      names.push_back(name.empty() ? "a program without a name" : std::move(name));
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
