// KQInstall.exe: the installer engine that setup.exe starts, and, copied
// into the install folder, Uninstall.exe.
#include <windows.h>
// After windows.h:
#include <objbase.h>

#include "installer/core/Engine.h"
#include "installer/core/EngineOptions.h"
#include "installer/core/InstallerErrors.h"
#include "installer/win32/MessageBoxUi.h"
#include "installer/win32/WideText.h"
#include "installer/win32/Win32InstallerPlatform.h"

namespace {

std::string OptionsVariable() {
  const std::wstring name = kq::Widen(kq::kOptionsVariable);
  const DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(name.c_str(), value.data(), size));
  return kq::Narrow(value);
}

// COM for the shell links, for the run of the program.
class ComApartment {
 public:
  ComApartment() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComApartment() {
    if (ok_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool ok_;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const ComApartment com;
  kq::Win32InstallerPlatform platform;
  kq::MessageBoxUi ui;
  try {
    const std::string commandLine = kq::Narrow(GetCommandLineW());
    return kq::RunEngine(platform, ui, std::string(kq::ArgumentsOf(commandLine)),
                         OptionsVariable());
  } catch (const std::exception& e) {
    platform.DebugOutput(std::string("KQInstall: ") + e.what());
    return kq::kExitFailed;
  }
}
