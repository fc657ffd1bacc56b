#include "installer/win32/FolderPicker.h"

#include <shobjidl.h>

#include "installer/win32/ComRef.h"
#include "installer/win32/DllSearch.h"
#include "installer/win32/DriveSpace.h"

namespace kq {
namespace {

// Frees a string the shell allocated.
class ShellText {
 public:
  ~ShellText() { CoTaskMemFree(text_); }
  PWSTR* Out() { return &text_; }
  PWSTR Get() const { return text_; }

 private:
  PWSTR text_ = nullptr;
};

}  // namespace

std::optional<std::wstring> PickFolder(HWND owner, const std::wstring& start) {
  ComRef<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFileOpenDialog, dialog.OutVoid())))
    return std::nullopt;
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR);
  const std::wstring existing = NearestExistingFolder(start);
  if (!existing.empty()) {
    const ShellFunction<decltype(SHCreateItemFromParsingName)> itemFromName(
        "SHCreateItemFromParsingName");
    ComRef<IShellItem> folder;
    if (itemFromName &&
        SUCCEEDED(itemFromName(existing.c_str(), nullptr, IID_IShellItem, folder.OutVoid())))
      dialog->SetFolder(folder.Get());
  }
  if (FAILED(dialog->Show(owner))) return std::nullopt;
  ComRef<IShellItem> result;
  ShellText path;
  if (FAILED(dialog->GetResult(result.Out())) ||
      FAILED(result->GetDisplayName(SIGDN_FILESYSPATH, path.Out())))
    return std::nullopt;
  return std::wstring(path.Get());
}

}  // namespace kq
