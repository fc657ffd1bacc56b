// Files through the operating system: what a path is (kind, size, time,
// mode and identity), and a stream over an open file whose failures raise
// exceptions that name the file and give the system's reason.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/Exception.h"
#include "runtime/Stream.h"

namespace kq {

// Two paths name the same file exactly when their identities are equal.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

enum class FileKind { Missing, Regular, Folder, Link, Special };

struct FileInfo {
  FileKind kind = FileKind::Missing;
  int64_t size = 0;
  int64_t modifiedNs = 0;  // modification time, for telling a changed file
  uint32_t mode = 0;       // permission bits
  FileIdentity identity;
  std::string specialKind;  // "FIFO", "character device", ... for a Special file
};

// What lies at `path`; a link is followed unless `followLinks` is false. A
// path that does not exist is Missing; other failures raise EFileError.
FileInfo StatPath(const std::filesystem::path& path, bool followLinks = true);
#ifndef _WIN32
// What lies at `name` in the open folder `folder`; a link is not followed.
FileInfo StatInFolder(int folder, const std::string& name, const std::filesystem::path& shownAs);
#endif

// The system's text for an error number ("No space left on device").
std::string SystemReason(int error);

// A file operation that failed; the message names the file and the reason.
class EFileError : public Exception {
 public:
  EFileError(const std::string& action, const std::string& path, int error);
  const char* ClassName() const noexcept override { return "EFileError"; }
  int Error() const { return error_; }

 private:
  int error_;
};

// Writing to a file failed (a full disk, a quota, an I/O error): later
// writes would fail as well.
class EFileWriteError : public EFileError {
 public:
  using EFileError::EFileError;
  const char* ClassName() const noexcept override { return "EFileWriteError"; }
};

// An open file descriptor, closed when the object goes.
class UniqueDescriptor {
 public:
  UniqueDescriptor() = default;
  explicit UniqueDescriptor(int fd) : fd_(fd) {}
  ~UniqueDescriptor();
  UniqueDescriptor(UniqueDescriptor&& other) noexcept : fd_(other.Release()) {}
  UniqueDescriptor& operator=(UniqueDescriptor&& other) noexcept;
  int Get() const { return fd_; }
  int Release() noexcept;
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A stream over an open file. Read and Write raise EFileError and
// EFileWriteError on failure instead of returning short counts.
class SystemFile : public TStream {
 public:
  // Opens an existing regular file for reading. Anything else (a folder, a
  // FIFO, a device, a socket) is refused without waiting on it.
  explicit SystemFile(const std::filesystem::path& path);
  // Takes an open descriptor; `path` names it in messages.
  SystemFile(UniqueDescriptor fd, std::filesystem::path path);

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;

  // What the open file is now.
  FileInfo Info() const;
  const std::filesystem::path& Path() const { return path_; }
  int Descriptor() const { return fd_.Get(); }

 private:
  UniqueDescriptor fd_;
  std::filesystem::path path_;
};

// The whole of a regular file whose size is known from `expected` (a stat
// made before): refuses a file that is not regular, is not the file that was
// looked at, exceeds `limit` bytes (before reading any byte), or changes
// while it is being read.
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path, const FileInfo& expected,
                                   int64_t limit);

}  // namespace kq
