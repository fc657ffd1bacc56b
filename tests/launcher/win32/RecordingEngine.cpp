// Stands in for the installer engine in the end-to-end tests: records its own
// path and the parameters it received into the file named by KQ_ENGINE_RECORD,
// waits KQ_ENGINE_SLEEP_MS milliseconds, notes that it finished, and exits with
// KQ_ENGINE_EXIT_CODE. It reads everything with the wide-character calls and
// records UTF-8, so that paths of any script can be checked.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "installer/core/EngineOptions.h"
#include "runtime/WideText.h"

namespace {

using kq::Narrow;
using kq::Widen;

std::string Environment(const char* name) {
  wchar_t value[1024];
  const DWORD length = GetEnvironmentVariableW(Widen(name).c_str(), value, 1024);
  return length > 0 && length < 1024 ? Narrow({value, length}) : std::string();
}

void Append(const std::string& path, const std::string& text) {
  const HANDLE file = CreateFileW(Widen(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const std::string record = Environment("KQ_ENGINE_RECORD");
  if (record.empty()) return 3;
  wchar_t module[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  Append(record, "module=" + Narrow(module) + "\nparameters=" +
                     std::string(kq::ArgumentsOf(Narrow(GetCommandLineW()))) + "\n");
  Sleep(static_cast<DWORD>(std::atoi(Environment("KQ_ENGINE_SLEEP_MS").c_str())));
  Append(record, "finished\n");
  return std::atoi(Environment("KQ_ENGINE_EXIT_CODE").c_str());
}
