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

// The lock of the runtime's reserve for exception objects (used only when the
// heap is exhausted). With one thread there is nothing to exclude, and the
// thread library's lock would bring semaphores, thread-local storage and its
// clean-up with it. The lock's record is never looked at, so a plain pointer
// stands in for its type.
extern "C" {
void __gthr_win32_mutex_init_function(void*) {}
void __gthr_win32_mutex_destroy(void*) {}
int __gthr_win32_mutex_lock(void*) {
  return 0;
}
int __gthr_win32_mutex_unlock(void*) {
  return 0;
}
}
