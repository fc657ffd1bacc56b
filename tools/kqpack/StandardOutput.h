// Standard output through a buffer of our own, which remembers why a write
// failed, so that "kqpack l > /dev/full" can say so and exit with 1.
#pragma once

#include <array>
#include <streambuf>

namespace kq {

class DescriptorOutputBuffer : public std::streambuf {
 public:
  explicit DescriptorOutputBuffer(int fd);
  ~DescriptorOutputBuffer() override;
  DescriptorOutputBuffer(const DescriptorOutputBuffer&) = delete;
  DescriptorOutputBuffer& operator=(const DescriptorOutputBuffer&) = delete;

  // The error number of the first write that failed; 0 while none has.
  int Error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  bool WriteAll(const char* bytes, size_t n);
  bool Drain();

  int fd_;
  int error_ = 0;
  std::array<char, 65536> buffer_;
};

}  // namespace kq
