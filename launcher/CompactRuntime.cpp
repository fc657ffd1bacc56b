// Replacements for parts of the statically linked C++ runtime that setup.exe
// would otherwise carry for errors it never expects: the standard library's
// error helpers (which bring the runtime's own exception classes and a second
// string implementation) and the verbose terminate handler (which brings the
// symbol demangler). Each raises the system's own exceptions, so such an
// error still ends in the default error report. Only the helpers that the
// launcher's code calls are replaced; should new code call another one, the
// runtime's module comes back and the link fails with duplicate definitions,
// and that helper belongs here too.
#include <bits/functexcept.h>
#include <cxxabi.h>

#include <cstdlib>

#include "runtime/Exception.h"

namespace std {

void __throw_bad_alloc() {
  throw kq::EOutOfMemory();
}
void __throw_bad_array_new_length() {
  throw kq::EOutOfMemory();
}
void __throw_logic_error(const char* message) {
  throw kq::Exception(message);
}
void __throw_length_error(const char* message) {
  throw kq::Exception(message);
}
void __throw_out_of_range_fmt(const char* format, ...) {
  throw kq::Exception(format);
}
void __throw_bad_function_call() {
  throw kq::Exception("Call of an unassigned event");
}

}  // namespace std

namespace __gnu_cxx {

void __verbose_terminate_handler() {
  std::abort();
}

}  // namespace __gnu_cxx

// The launcher's C++ code runs on one thread, so the runtime's per-thread
// exception state (the caught exceptions and the count of uncaught ones, as
// the C++ ABI lays them out) lives in one static object. The runtime's own
// version brings the emulation of thread-local storage with it.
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
