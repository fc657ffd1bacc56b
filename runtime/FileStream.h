// A stream over a file opened by name. On Windows the name is UTF-8 text,
// opened with the wide-character call, so that any name the file system
// holds can be opened.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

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

  // Opens as the constructor does, but answers a failure with null: for a
  // caller that has somewhere else to go.
  static std::unique_ptr<TFileStream> TryOpen(const std::string& path, FileMode mode);

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;

  const std::string& FileName() const { return path_; }

 private:
#ifdef _WIN32
  using Handle = void*;
#else
  using Handle = int;
#endif
  // The open file, or kNoHandle.
  static Handle OpenHandle(const std::string& path, FileMode mode);
  static const Handle kNoHandle;
  TFileStream(std::string path, Handle handle) : path_(std::move(path)), handle_(handle) {}

  std::string path_;
  Handle handle_;
};

}  // namespace kq
