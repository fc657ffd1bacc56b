/*
 * Adapts a std::ostream to the runtime stream interface, so commands can write standard output
 * through it.
 */
#include "tools/kqpack/Streams.h"

#include <cerrno>
#include <cstring>

#include "runtime/Exception.h"

namespace kq {

int32_t OStreamStream::Write(const void* buffer, int32_t count) {
  // Cleared first so that a stale errno is not reported as this write's reason.
  errno = 0;
  out_.write(static_cast<const char*>(buffer), count);
  if (!out_) {
    throw Exception("Cannot write standard output: " +
                    std::string(errno != 0 ? std::strerror(errno) : "write error"));
  }
  written_ += count;
  return count;
}

}  // namespace kq
