// Replacements for parts of the statically linked C++ runtime that setup.exe
// would otherwise carry for errors it never expects: the standard library's
// error helpers (which bring the runtime's own exception classes and a second
// string implementation) and the verbose terminate handler (which brings the
// symbol demangler). Each raises one of the system's own errors through
// Raise: the launcher ends with the default error report, the installer
// engine throws it. Only the helpers that the launcher's code calls are
// replaced; should new code call another one, the runtime's module comes back
// and the link fails with duplicate definitions, and that helper belongs here
// too.
#include <bits/functexcept.h>

#include <cstdlib>

#include "runtime/Exception.h"

namespace std {

void __throw_bad_alloc() {
  kq::Raise<kq::EOutOfMemory>();
}
void __throw_bad_array_new_length() {
  kq::Raise<kq::EOutOfMemory>();
}
void __throw_logic_error(const char* message) {
  kq::Raise<kq::Exception>(message);
}
void __throw_length_error(const char* message) {
  kq::Raise<kq::Exception>(message);
}
void __throw_out_of_range_fmt(const char* format, ...) {
  kq::Raise<kq::Exception>(format);
}
void __throw_bad_function_call() {
  kq::Raise<kq::Exception>("Call of an unassigned event");
}

}  // namespace std

namespace __gnu_cxx {

void __verbose_terminate_handler() {
  std::abort();
}

}  // namespace __gnu_cxx
