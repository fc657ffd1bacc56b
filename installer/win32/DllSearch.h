// Where the engine's process finds DLLs. The engine starts from folders that
// others can write to (the temporary folder; the install folder, for
// Uninstall.exe), so no DLL may come from its own folder.
#pragma once

#include <windows.h>

#include <memory>
#include <utility>

namespace kq {

// From here on, DLLs that the engine or the system's own code loads by name
// come from the system folder only. Called first thing, before any work that
// loads DLLs. Where the system lacks SetDefaultDllDirectories (Windows 7
// without its update), the current folder at least leaves the search.
void RestrictDllSearchToSystemFolder();

struct FreeLibraryDeleter {
  void operator()(HMODULE module) const { FreeLibrary(module); }
};
using LibraryHandle = std::unique_ptr<std::remove_pointer_t<HMODULE>, FreeLibraryDeleter>;

// A DLL of the system folder, loaded with the DLLs it imports from there;
// empty when it cannot be loaded.
LibraryHandle LoadSystemLibrary(const wchar_t* name);

// A function of a system DLL that the engine does not import: shell32.dll,
// imported, would be loaded with what it imports before the engine's first
// instruction, when the search still starts in the engine's folder (on
// Windows only its known DLLs are safe from that; under Wine shell32 brings
// shcore.dll from there). Holds the DLL while it lives; false when the DLL or
// the function is missing.
template <class Function>
class SystemFunction {
 public:
  SystemFunction(const wchar_t* dll, const char* name) : module_(LoadSystemLibrary(dll)) {
    if (module_) {
      function_ = reinterpret_cast<Function*>(
          reinterpret_cast<void (*)()>(GetProcAddress(module_.get(), name)));
    }
  }
  explicit operator bool() const { return function_ != nullptr; }
  template <class... Arguments>
  auto operator()(Arguments&&... arguments) const {
    return function_(std::forward<Arguments>(arguments)...);
  }

 private:
  LibraryHandle module_;
  Function* function_ = nullptr;
};

// A function of shell32.dll, named by `name`.
template <class Function>
class ShellFunction : public SystemFunction<Function> {
 public:
  explicit ShellFunction(const char* name) : SystemFunction<Function>(L"shell32.dll", name) {}
};

}  // namespace kq
