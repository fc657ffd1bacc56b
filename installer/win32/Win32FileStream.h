// A stream over a file handle opened with the wide-character calls. A write
// that fails raises EInstallError with the system's reason ("There is not
// enough space on the disk"), naming the file.
#pragma once

#include <windows.h>

#include <string>

#include "runtime/Stream.h"

namespace kq {

class Win32FileStream : public TStream {
 public:
  Win32FileStream(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  ~Win32FileStream() override { CloseHandle(handle_); }

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;

 private:
  HANDLE handle_;
  std::string path_;
};

}  // namespace kq
