/*
 * Finds the launcher stub and installer engine that ship beside the running kqpack. ExecutablePath
 * asks the system for the program's own file. InstalledDataFolder joins that file's folder with
 * the relative path KQ_DATA_DIR_FROM_BIN, and InstalledDataFile checks that the named file is in
 * that folder. When the program's place is unknown or the file is not there, both public finders
 * raise an Exception naming the option that would have made the lookup unneeded.
 */
#include "tools/kqpack/InstalledData.h"

#include <string>
#include <system_error>
#include <vector>

#include "runtime/Exception.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace kq {
namespace {

// `name` from the running program's data folder; `what` and `option` say in
// the message what is missing and how to give it instead.
fs::path InstalledDataFile(const char* name, const std::string& what, const std::string& option) {
  const fs::path executable = ExecutablePath();
  if (executable.empty()) {
    throw Exception("no " + what + " given (" + option +
                    ") and the system does not tell where kqpack is installed");
  }
  const fs::path file = InstalledDataFolder(executable) / name;
  std::error_code error;
  // The error_code overload makes a path that cannot be checked count as missing, rather than
  // letting a filesystem_error escape.
  if (!fs::is_regular_file(file, error)) {
    throw Exception("no " + what + " given (" + option +
                    ") and none installed with kqpack: " + file.string() + " does not exist");
  }
  return file;
}

}  // namespace

fs::path ExecutablePath() {
#ifdef _WIN32
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    // GetModuleFileNameW returns the full buffer size when the name was cut short, so only a
    // shorter result is complete; for example, a result of 260 in a 260-wide buffer doubles the
    // buffer to 520 and asks again.
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
    // Zero means the call failed, and the empty path it returns makes InstalledDataFile report
    // that the install place is unknown.
    if (length == 0) return {};
    if (length < size) return fs::path(std::wstring(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
#else
  std::error_code error;
  // Where /proc/self/exe cannot be read, this gives an empty path, as on failure above.
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : path;
#endif
}

fs::path InstalledDataFolder(const fs::path& executable) {
  // lexically_normal removes the ".." steps without touching the disk, so the result follows the
  // program's own folder wherever the tree was moved.
  return (executable.parent_path() / KQ_DATA_DIR_FROM_BIN).lexically_normal();
}

fs::path InstalledStub() {
  return InstalledDataFile(KQ_STUB_FILE_NAME, "launcher stub", "--stub");
}

fs::path InstalledEngine() {
  return InstalledDataFile(KQ_ENGINE_FILE_NAME, "installer engine", "--engine");
}

}  // namespace kq
