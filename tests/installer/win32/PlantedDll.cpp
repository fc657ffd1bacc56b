// A DLL for the planting tests: copies of it, under the names of system DLLs,
// lie beside the engine. Whenever one is loaded it leaves a file
// "<its own path>.loaded" behind, which the test looks for.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t path[MAX_PATH + 8] = {};
  const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return TRUE;
  lstrcatW(path, L".loaded");
  const HANDLE note = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (note != INVALID_HANDLE_VALUE) CloseHandle(note);
  return TRUE;
}
