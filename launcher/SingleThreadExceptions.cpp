// The launcher's C++ code runs on one thread, so the runtime's per-thread
// exception state (the caught exceptions and the count of uncaught ones, as
// the C++ ABI lays them out) lives in one static object. The runtime's own
// version brings the emulation of thread-local storage with it. Programs that
// throw on more than one thread keep the runtime's version.
#include <cxxabi.h>

namespace {
alignas(void*) void* exceptionState[4] = {};
}  // namespace

namespace __cxxabiv1 {

extern "C" __cxa_eh_globals* __cxa_get_globals() noexcept {
  return reinterpret_cast<__cxa_eh_globals*>(exceptionState);
}
extern "C" __cxa_eh_globals* __cxa_get_globals_fast() noexcept {
  return reinterpret_cast<__cxa_eh_globals*>(exceptionState);
}

}  // namespace __cxxabiv1
