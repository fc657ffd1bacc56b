// The registry: the product's key below ...\CurrentVersion\Uninstall, and
// keys and values anywhere, in the view the caller names.
#include <windows.h>

#include <vector>

#include "installer/core/InstallerErrors.h"
#include "installer/core/UninstallRecord.h"
#include "installer/text/Text.h"
#include "installer/win32/WideText.h"
#include "installer/win32/Win32InstallerPlatform.h"

namespace kq {
namespace {

constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

HKEY Root(InstallScope scope) {
  return scope == InstallScope::User ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

REGSAM View(bool wide64) {
  return wide64 ? KEY_WOW64_64KEY : 0;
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
  RaiseSystemError(TextId::UninstallKeyNotWritten, {{"{name}", id}}, static_cast<DWORD>(error));
}

HKEY Root(const RegistryKeyPath& key) {
  return key.hive == RegistryHive::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

REGSAM View(const RegistryKeyPath& key) {
  return View(key.wide64);
}

LONG Open(const RegistryKeyPath& key, REGSAM access, RegistryKey& out) {
  return RegOpenKeyExW(Root(key), Widen(key.path).c_str(), 0, access | View(key), out.Out());
}

[[noreturn]] void FailValue(const RegistryKeyPath& key, const std::string& name, LONG error) {
  RaiseSystemError(TextId::RegistryValueNotWritten,
                   {{"{path}", Join({RegistryKeyText(key), "\\", name})}},
                   static_cast<DWORD>(error));
}

}  // namespace

std::optional<RegistryValues> Win32InstallerPlatform::ReadUninstallKey(InstallScope scope,
                                                                       bool wide64,
                                                                       const std::string& id) {
  RegistryKey key;
  if (RegOpenKeyExW(Root(scope), KeyPath(id).c_str(), 0, KEY_READ | View(wide64), key.Out()) !=
      ERROR_SUCCESS)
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

void Win32InstallerPlatform::WriteUninstallKey(InstallScope scope, bool wide64,
                                               const std::string& id,
                                               const RegistryValues& values) {
  // The key holds only what this engine writes. The values are set first
  // and the others removed after, so that the key is never missing, not even
  // for a moment: a run killed here leaves the product registered.
  RegistryKey key;
  const LONG created =
      RegCreateKeyExW(Root(scope), KeyPath(id).c_str(), 0, nullptr, 0,
                      KEY_READ | KEY_WRITE | View(wide64), nullptr, key.Out(), nullptr);
  if (created != ERROR_SUCCESS) Fail(id, created);
  std::vector<std::wstring> names;
  for (const RegistryValue& v : values) {
    const std::wstring& name = names.emplace_back(Widen(v.name));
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
  std::vector<std::wstring> others;
  std::wstring name(16384, L'\0');  // the longest value name and its end
  for (DWORD i = 0;; ++i) {
    DWORD length = static_cast<DWORD>(name.size());
    if (RegEnumValueW(key.Get(), i, name.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    const std::wstring_view found(name.data(), length);
    bool ours = false;
    for (const std::wstring& n : names) {
      ours = ours || CompareStringOrdinal(n.data(), static_cast<int>(n.size()), found.data(),
                                          static_cast<int>(found.size()), TRUE) == CSTR_EQUAL;
    }
    if (!ours) others.emplace_back(found);
  }
  for (const std::wstring& other : others) RegDeleteValueW(key.Get(), other.c_str());
}

bool Win32InstallerPlatform::DeleteUninstallKey(InstallScope scope, bool wide64,
                                                const std::string& id) {
  return RegDeleteKeyExW(Root(scope), KeyPath(id).c_str(), View(wide64), 0) == ERROR_SUCCESS;
}

bool Win32InstallerPlatform::KeyExists(const RegistryKeyPath& key) {
  RegistryKey opened;
  return key.path.empty() || Open(key, KEY_READ, opened) == ERROR_SUCCESS;
}

void Win32InstallerPlatform::CreateKey(const RegistryKeyPath& key) {
  RegistryKey created;
  const LONG result = RegCreateKeyExW(Root(key), Widen(key.path).c_str(), 0, nullptr, 0,
                                      KEY_WRITE | View(key), nullptr, created.Out(), nullptr);
  if (result != ERROR_SUCCESS)
    RaiseSystemError(TextId::RegistryKeyNotMade, {{"{path}", RegistryKeyText(key)}},
                     static_cast<DWORD>(result));
}

bool Win32InstallerPlatform::DeleteEmptyKey(const RegistryKeyPath& key) {
  DWORD keys = 1;
  DWORD values = 1;
  {
    RegistryKey opened;
    if (Open(key, KEY_READ, opened) != ERROR_SUCCESS ||
        RegQueryInfoKeyW(opened.Get(), nullptr, nullptr, nullptr, &keys, nullptr, nullptr, &values,
                         nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      return false;
  }
  return keys == 0 && values == 0 &&
         RegDeleteKeyExW(Root(key), Widen(key.path).c_str(), View(key), 0) == ERROR_SUCCESS;
}

std::optional<RegistryData> Win32InstallerPlatform::ReadValue(const RegistryKeyPath& key,
                                                              const std::string& name) {
  RegistryKey opened;
  if (Open(key, KEY_QUERY_VALUE, opened) != ERROR_SUCCESS) return std::nullopt;
  const std::wstring wideName = Widen(name);
  DWORD type = 0;
  std::string bytes;
  // The value may grow between the two calls: ask again until it fits.
  for (LONG result = ERROR_MORE_DATA; result == ERROR_MORE_DATA;) {
    DWORD size = 0;
    if (RegQueryValueExW(opened.Get(), wideName.c_str(), nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS)
      return std::nullopt;
    bytes.assign(size, '\0');
    result = RegQueryValueExW(opened.Get(), wideName.c_str(), nullptr, &type,
                              reinterpret_cast<BYTE*>(bytes.data()), &size);
    if (result == ERROR_SUCCESS) bytes.resize(size);
    if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) return std::nullopt;
  }
  if (!IsRegistryText(type)) return RegistryData{type, std::move(bytes)};
  std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
  memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
  // The text's own end: one NUL, after the last part's for REG_MULTI_SZ.
  if (!text.empty() && text.back() == L'\0') text.pop_back();
  return RegistryData{type, Narrow(text)};
}

void Win32InstallerPlatform::WriteValue(const RegistryKeyPath& key, const std::string& name,
                                        const RegistryData& data) {
  RegistryKey opened;
  LONG result = Open(key, KEY_SET_VALUE, opened);
  if (result == ERROR_SUCCESS) {
    std::string bytes = data.bytes;
    if (IsRegistryText(data.type)) {
      const std::wstring text = Widen(data.bytes) + L'\0';
      bytes.assign(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    }
    result = RegSetValueExW(opened.Get(), Widen(name).c_str(), 0, data.type,
                            reinterpret_cast<const BYTE*>(bytes.data()),
                            static_cast<DWORD>(bytes.size()));
  }
  if (result != ERROR_SUCCESS) FailValue(key, name, result);
}

bool Win32InstallerPlatform::DeleteValue(const RegistryKeyPath& key, const std::string& name) {
  RegistryKey opened;
  return Open(key, KEY_SET_VALUE, opened) == ERROR_SUCCESS &&
         RegDeleteValueW(opened.Get(), Widen(name).c_str()) == ERROR_SUCCESS;
}

}  // namespace kq
