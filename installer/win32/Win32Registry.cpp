// The product's key below ...\CurrentVersion\Uninstall.
#include <windows.h>

#include <vector>

#include "installer/core/InstallerErrors.h"
#include "installer/text/Text.h"
#include "installer/win32/WideText.h"
#include "installer/win32/Win32InstallerPlatform.h"

namespace kq {
namespace {

constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

HKEY Root(InstallScope scope) {
  return scope == InstallScope::User ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

std::wstring KeyPath(const std::string& id) {
  return kUninstallKey + Widen(id);
}

class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey() {
    if (key_) RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  HKEY* Out() { return &key_; }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

[[noreturn]] void Fail(const std::string& id, LONG error) {
  RaiseSystemError({"The registry key of ", id, " could not be written: "},
                   static_cast<DWORD>(error));
}

}  // namespace

std::optional<RegistryValues> Win32InstallerPlatform::ReadUninstallKey(InstallScope scope,
                                                                       const std::string& id) {
  RegistryKey key;
  if (RegOpenKeyExW(Root(scope), KeyPath(id).c_str(), 0, KEY_READ, key.Out()) != ERROR_SUCCESS)
    return std::nullopt;
  RegistryValues values;
  std::vector<wchar_t> name(16384);
  std::vector<BYTE> data(65536);
  for (DWORD index = 0;; ++index) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD dataSize = static_cast<DWORD>(data.size());
    DWORD type = 0;
    const LONG result = RegEnumValueW(key.Get(), index, name.data(), &nameLength, nullptr, &type,
                                      data.data(), &dataSize);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS) continue;
    const std::string valueName = Narrow({name.data(), nameLength});
    if (type == REG_DWORD && dataSize == sizeof(DWORD)) {
      DWORD number = 0;
      memcpy(&number, data.data(), sizeof number);
      values.push_back({valueName, static_cast<uint32_t>(number)});
    } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
      std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), dataSize / sizeof(wchar_t));
      while (!text.empty() && text.back() == L'\0') text.pop_back();
      values.push_back({valueName, Narrow(text)});
    }
  }
  return values;
}

void Win32InstallerPlatform::WriteUninstallKey(InstallScope scope, const std::string& id,
                                               const RegistryValues& values) {
  // The key holds only what this engine writes: start from an empty one.
  RegDeleteKeyW(Root(scope), KeyPath(id).c_str());
  RegistryKey key;
  const LONG created = RegCreateKeyExW(Root(scope), KeyPath(id).c_str(), 0, nullptr, 0, KEY_WRITE,
                                       nullptr, key.Out(), nullptr);
  if (created != ERROR_SUCCESS) Fail(id, created);
  for (const RegistryValue& v : values) {
    const std::wstring name = Widen(v.name);
    LONG result;
    if (const auto* text = std::get_if<std::string>(&v.data)) {
      const std::wstring wide = Widen(*text);
      result = RegSetValueExW(key.Get(), name.c_str(), 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(wide.c_str()),
                              static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
    } else {
      const DWORD number = std::get<uint32_t>(v.data);
      result = RegSetValueExW(key.Get(), name.c_str(), 0, REG_DWORD,
                              reinterpret_cast<const BYTE*>(&number), sizeof number);
    }
    if (result != ERROR_SUCCESS) Fail(id, result);
  }
}

bool Win32InstallerPlatform::DeleteUninstallKey(InstallScope scope, const std::string& id) {
  return RegDeleteKeyW(Root(scope), KeyPath(id).c_str()) == ERROR_SUCCESS;
}

}  // namespace kq
