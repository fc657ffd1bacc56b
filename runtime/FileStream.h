// A stream over a file opened by name.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/Stream.h"

namespace kq {

enum class FileMode {
  // An existing file, read access, others may read and write it meanwhile.
  OpenReadShared,
  // An existing file, read access, no other opener is admitted.
  OpenReadExclusive,
  // A new or truncated file, read and write access, no other opener admitted.
  Create,
};

class TFileStream : public TStream {
 public:
  // Raises EFOpenError (open modes) or EFCreateError (Create) on failure.
  TFileStream(const std::string& path, FileMode mode);
  ~TFileStream() override;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;

  const std::string& FileName() const { return path_; }

 private:
  std::string path_;
#ifdef _WIN32
  void* handle_;
#else
  int fd_;
#endif
};

}  // namespace kq
