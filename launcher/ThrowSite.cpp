#include "launcher/ThrowSite.h"

namespace {
void* lastThrowSite = nullptr;
}  // namespace

// The linker routes every call of the runtime's throw entry here. The types
// are passed through untouched, so plain pointers stand in for them.
extern "C" [[noreturn]] void __real___cxa_throw(void* object, void* type, void* destructor);

// Kept out of line: the return address must be the throw site's.
extern "C" [[noreturn, gnu::noinline]] void __wrap___cxa_throw(void* object, void* type,
                                                               void* destructor) {
  lastThrowSite = __builtin_return_address(0);
  __real___cxa_throw(object, type, destructor);
}

namespace kq {
void* LastThrowSite() {
  return lastThrowSite;
}
}  // namespace kq
