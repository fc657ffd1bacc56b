// Shell links through the shell's IShellLinkW and IPersistFile, the shell's
// notice of changed file types and the notice of changed environment
// variables.
#include <windows.h>
// After windows.h:
#include <objidl.h>
#include <shlobj.h>

#include "installer/core/InstallerErrors.h"
#include "installer/text/Text.h"
#include "installer/win32/ComRef.h"
#include "installer/win32/WideText.h"
#include "installer/win32/DllSearch.h"
#include "installer/win32/Win32InstallerPlatform.h"

namespace kq {

void Win32InstallerPlatform::CreateShortcut(const std::string& linkPath, const ShortcutLink& link) {
  ComRef<IShellLinkW> shellLink;
  ComRef<IPersistFile> file;
  HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    reinterpret_cast<void**>(shellLink.Out()));
  if (SUCCEEDED(result)) result = shellLink->SetPath(Widen(link.target).c_str());
  if (SUCCEEDED(result)) result = shellLink->SetWorkingDirectory(Widen(link.workingFolder).c_str());
  if (SUCCEEDED(result)) result = shellLink->SetDescription(Widen(link.description).c_str());
  if (SUCCEEDED(result))
    result = shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.Out()));
  if (SUCCEEDED(result)) result = file->Save(Widen(linkPath).c_str(), TRUE);
  if (FAILED(result))
    RaiseSystemError(TextId::ShortcutNotMade, {{"{path}", linkPath}}, static_cast<DWORD>(result));
}

void Win32InstallerPlatform::AnnounceFileTypesChanged() {
  if (const ShellFunction<decltype(SHChangeNotify)> changeNotify{"SHChangeNotify"})
    changeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

void Win32InstallerPlatform::AnnounceEnvironmentChanged() {
  // Each top-level window gets a second at most; a hung one is skipped.
  DWORD_PTR result = 0;
  SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
                      SMTO_ABORTIFHUNG, 1000, &result);
}

}  // namespace kq
