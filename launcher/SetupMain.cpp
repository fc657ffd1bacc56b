// Entry of setup.exe: no window of its own, no command line, no settings.
//
// It takes the place of the C runtime's start-up code, which would bring
// command-line parsing, floating-point, signal and thread-local storage
// set-up that the launcher has no use for. The static constructors still run
// first, then the launch sequence; the process ends with its exit code.
#include <windows.h>

#include "launcher/Setup.h"
#include "launcher/Win32Platform.h"

namespace {
// The launch under way, where a raised error ends.
kq::LaunchSequence* launchUnderWay = nullptr;
}  // namespace

// The C++ runtime's static constructor list, run once.
extern "C" void __main();

// Registrations for the end of the process, such as the static destructors.
// The launcher ends through ExitProcess and runs none of them; the start-up
// object that is left out used to define this.
extern "C" [[gnu::used]] int __cdecl atexit(void(__cdecl*)()) {
  return 0;
}

namespace kq {

// The launcher is built without C++ exceptions: an error raised anywhere in
// the launch ends it here, at once, with the default error report naming the
// code that raised it. Kept out of line, so that the return address is in
// that code.
[[noreturn, gnu::noinline]] void EndWithError(const Exception& error) {
  const void* site = __builtin_return_address(0);
  ExitProcess(static_cast<UINT>(launchUnderWay->Fail(DescribeError(error), site)));
}

}  // namespace kq

// The loader calls the entry with whatever stack alignment the system gives;
// the linker finds it by its name, which link-time optimisation must keep.
extern "C" [[noreturn, gnu::force_align_arg_pointer, gnu::used, gnu::externally_visible]] void
WinMainCRTStartup() {
  __main();
  kq::RestrictDllSearchToSystemFolder();
  kq::Win32Platform platform;
  kq::LaunchSequence launch(platform);
  launchUnderWay = &launch;
  launch.Run();
  ExitProcess(0);
}
