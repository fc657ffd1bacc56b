// An installed program that is running, for the tests of files in use: it
// opens its own file so that no other process may move or remove it, notes
// that it holds it by creating the file named on its command line, and lets
// it go when that file is removed, or after a minute.
#include <windows.h>

#include <string>

#include "installer/core/EngineOptions.h"
#include "runtime/WideText.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const std::wstring note = kq::Widen(kq::ArgumentsOf(kq::Narrow(GetCommandLineW())));
  if (note.empty()) return 3;
  wchar_t self[MAX_PATH] = {};
  if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) return 4;
  // Shared for reading only: a move or a removal needs the sharing of delete.
  const HANDLE held = CreateFileW(self, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 5;
  const HANDLE created =
      CreateFileW(note.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (created == INVALID_HANDLE_VALUE) return 6;
  CloseHandle(created);
  for (int i = 0; i < 1200 && GetFileAttributesW(note.c_str()) != INVALID_FILE_ATTRIBUTES; ++i)
    Sleep(50);
  CloseHandle(held);
  return 0;
}
