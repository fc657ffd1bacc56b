/*
 * Buffers standard output in a 64 KiB array and writes it straight to the file descriptor, keeping
 * the error number of the first failed write. overflow, xsputn and sync each go through Drain,
 * which writes the buffered bytes with WriteAll and resets the buffer. Once error_ is set, every
 * later write fails at once without touching the descriptor.
 */
#include "tools/kqpack/StandardOutput.h"

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace kq {

DescriptorOutputBuffer::DescriptorOutputBuffer(int fd) : fd_(fd) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

DescriptorOutputBuffer::~DescriptorOutputBuffer() {
  Drain();
}

bool DescriptorOutputBuffer::WriteAll(const char* bytes, size_t n) {
  if (error_ != 0) return false;
  while (n != 0) {
#ifdef _WIN32
    const int written = _write(fd_, bytes, static_cast<unsigned>(n));
#else
    const ssize_t written = ::write(fd_, bytes, n);
    // A write cut short by a signal before it wrote anything is retried here instead of being
    // recorded as a failure.
    if (written < 0 && errno == EINTR) continue;
#endif
    if (written <= 0) {
      // A write of zero bytes has no errno of its own, so it is recorded as EIO, and error_ is
      // never left at 0 after a failure.
      error_ = written < 0 ? errno : EIO;
      return false;
    }
    bytes += written;
    n -= static_cast<size_t>(written);
  }
  return true;
}

bool DescriptorOutputBuffer::Drain() {
  const bool ok = WriteAll(pbase(), static_cast<size_t>(pptr() - pbase()));
  // The buffer is reset even when the write failed, so the unwritten bytes are dropped and new
  // output has room.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return ok;
}

DescriptorOutputBuffer::int_type DescriptorOutputBuffer::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  // overflow called with eof only flushes, and a non-eof result reports that the flush worked.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize DescriptorOutputBuffer::xsputn(const char* s, std::streamsize n) {
  // Data that fits is copied into the buffer; a larger chunk is written straight after draining,
  // rather than being copied through the buffer piece by piece.
  if (n <= epptr() - pptr()) {
    traits_type::copy(pptr(), s, static_cast<size_t>(n));
    pbump(static_cast<int>(n));
    return n;
  }
  // Returning 0 makes the ostream see a short write and set badbit, which main checks after
  // flushing.
  if (!Drain() || !WriteAll(s, static_cast<size_t>(n))) return 0;
  return n;
}

int DescriptorOutputBuffer::sync() {
  return Drain() ? 0 : -1;
}

}  // namespace kq
