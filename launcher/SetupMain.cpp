// Entry of setup.exe: no window of its own, no command line, no settings.
#include <windows.h>

#include "launcher/Setup.h"
#include "launcher/Win32Platform.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  kq::RestrictDllSearchToSystemFolder();
  kq::Win32Platform platform;
  return kq::RunSetup(platform);
}
