// The launcher's own global allocation operators. The C++ runtime's version
// reports an exhausted heap by throwing std::bad_alloc, which would bring the
// whole exception support back into an image built without it; here the
// failure is raised as the system's EOutOfMemory, which ends the launch with
// the default error report.
#include <cstdlib>
#include <new>

#include "runtime/Exception.h"

namespace {
void* Allocate(std::size_t size) {
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  kq::Raise<kq::EOutOfMemory>();
}
}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}
