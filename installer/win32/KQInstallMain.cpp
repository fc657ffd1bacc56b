// KQInstall.exe: the installer engine that setup.exe starts, and, copied
// into the install folder, Uninstall.exe. A person sees the wizard; a silent
// run (/S) shows no window at all and runs on this thread as before.
#include <windows.h>

#include "installer/core/Engine.h"
#include "installer/core/EngineOptions.h"
#include "installer/core/InstallerErrors.h"
#include "installer/text/Text.h"
#include "installer/win32/ComApartment.h"
#include "installer/win32/DllSearch.h"
#include "installer/win32/MessageBoxUi.h"
#include "installer/win32/WideText.h"
#include "installer/win32/Win32InstallerPlatform.h"
#include "installer/win32/WizardRun.h"

namespace {

std::string OptionsVariable() {
  const std::wstring name = kq::Widen(kq::kOptionsVariable);
  const DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(name.c_str(), value.data(), size));
  return kq::Narrow(value);
}

// The setup file, whose icon is the product's; empty when there is none.
std::string SetupFile(const std::string& arguments, const std::string& environment) {
  try {
    return kq::ParseEngineOptions(arguments, environment).source;
  } catch (const kq::Exception&) {
    return {};
  }
}

}  // namespace

// The installer, its elevated restart, Uninstall.exe and the uninstaller's
// copy are all this program: each restricts its DLL search before anything
// else.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  kq::RestrictDllSearchToSystemFolder();
  const kq::ComApartment com;
  kq::Win32InstallerPlatform platform;
  const std::string arguments(kq::ArgumentsOf(kq::Narrow(GetCommandLineW())));
  const std::string environment = OptionsVariable();
  try {
    // Administrator rights never run on from a folder the person can write.
    if (const auto code = platform.ContinueInAdministratorsFolder(arguments)) return *code;
    if (!kq::AsksForSilence(arguments, environment)) {
      if (const auto code = kq::RunEngineWithWizard(platform, arguments, environment,
                                                    SetupFile(arguments, environment)))
        return *code;
    }
    // Silent, or no window can be made: the engine on this thread.
    kq::MessageBoxUi ui;
    return kq::RunEngine(platform, ui, arguments, environment);
  } catch (const std::exception& e) {
    platform.DebugOutput(std::string("KQInstall: ") + e.what());
    return kq::kExitFailed;
  }
}
