// Entry of setup.exe: no window of its own, no command line, no settings.
//
// It takes the place of the C runtime's start-up code, which would bring
// command-line parsing, floating-point, signal and thread-local storage
// set-up that the launcher has no use for. The static constructors still run
// first (among them the registration of the tables the exception handling
// reads), then the launch sequence; its result is the process exit code.
#include <windows.h>

#include "launcher/Setup.h"
#include "launcher/Win32Platform.h"

// The C++ runtime's static constructor list, run once.
extern "C" void __main();

// Registrations for the end of the process, such as the static destructors.
// The launcher ends through ExitProcess and runs none of them; the start-up
// object that is left out used to define this.
extern "C" [[gnu::used]] int __cdecl atexit(void(__cdecl*)()) {
  return 0;
}

// The loader calls the entry with whatever stack alignment the system gives;
// the linker finds it by its name, which link-time optimisation must keep.
extern "C" [[noreturn, gnu::force_align_arg_pointer, gnu::used, gnu::externally_visible]] void
WinMainCRTStartup() {
  __main();
  kq::RestrictDllSearchToSystemFolder();
  int exitCode;
  {
    kq::Win32Platform platform;
    exitCode = kq::RunSetup(platform);
  }
  ExitProcess(static_cast<UINT>(exitCode));
}
