// Stands in for the installer engine in the end-to-end tests: records its own
// path and the parameters it received into the file named by KQ_ENGINE_RECORD,
// waits KQ_ENGINE_SLEEP_MS milliseconds, notes that it finished, and exits with
// KQ_ENGINE_EXIT_CODE.
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

std::string Environment(const char* name) {
  char value[1024];
  const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

// The command line after the program's own name and the blank behind it.
std::string Parameters(const char* commandLine) {
  const char* p = commandLine;
  if (*p == '"') {
    for (++p; *p != '\0' && *p != '"'; ++p) {
    }
    if (*p == '"') ++p;
  } else {
    while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
  }
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

void Append(const std::string& path, const std::string& text) {
  const HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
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
  char module[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, module, MAX_PATH);
  Append(record,
         std::string("module=") + module + "\nparameters=" + Parameters(GetCommandLineA()) + "\n");
  Sleep(static_cast<DWORD>(std::atoi(Environment("KQ_ENGINE_SLEEP_MS").c_str())));
  Append(record, "finished\n");
  return std::atoi(Environment("KQ_ENGINE_EXIT_CODE").c_str());
}
