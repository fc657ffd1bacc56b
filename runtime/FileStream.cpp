#include "runtime/FileStream.h"

#include "runtime/Exception.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace kq {

[[noreturn]] static void RaiseOpenFailure(const std::string& path, FileMode mode) {
  if (mode == FileMode::Create) throw EFCreateError(path);
  throw EFOpenError(path);
}

#ifdef _WIN32

TFileStream::TFileStream(const std::string& path, FileMode mode) : path_(path) {
  DWORD access = GENERIC_READ;
  DWORD share = 0;
  DWORD disposition = OPEN_EXISTING;
  switch (mode) {
    case FileMode::OpenReadShared: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    case FileMode::OpenReadExclusive: break;
    case FileMode::Create:
      access = GENERIC_READ | GENERIC_WRITE;
      disposition = CREATE_ALWAYS;
      break;
  }
  handle_ = CreateFileA(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) RaiseOpenFailure(path, mode);
}

TFileStream::~TFileStream() { CloseHandle(handle_); }

int32_t TFileStream::Read(void* buffer, int32_t count) {
  DWORD done = 0;
  if (count <= 0 || !ReadFile(handle_, buffer, static_cast<DWORD>(count), &done, nullptr)) return 0;
  return static_cast<int32_t>(done);
}

int32_t TFileStream::Write(const void* buffer, int32_t count) {
  DWORD done = 0;
  if (count <= 0 || !WriteFile(handle_, buffer, static_cast<DWORD>(count), &done, nullptr)) return 0;
  return static_cast<int32_t>(done);
}

int64_t TFileStream::Seek(int64_t offset, SeekOrigin origin) {
  static constexpr DWORD kMethods[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  LARGE_INTEGER distance;
  LARGE_INTEGER result;
  distance.QuadPart = offset;
  if (!SetFilePointerEx(handle_, distance, &result, kMethods[static_cast<int>(origin)])) return -1;
  return result.QuadPart;
}

#else

// POSIX has no mandatory share modes. The two modes that admit no other opener
// take a non-blocking exclusive flock on the whole file, so that openers that
// also use flock (every stream of this library) refuse each other as they would
// on Windows; the shared mode takes no lock. Create truncates only once the lock
// is held, so a refused create leaves the file as it was.
TFileStream::TFileStream(const std::string& path, FileMode mode) : path_(path) {
  const int flags = mode == FileMode::Create ? O_RDWR | O_CREAT : O_RDONLY;
  fd_ = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd_ < 0) RaiseOpenFailure(path, mode);
  const bool exclusive = mode != FileMode::OpenReadShared;
  if ((exclusive && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) ||
      (mode == FileMode::Create && ::ftruncate(fd_, 0) != 0)) {
    ::close(fd_);
    RaiseOpenFailure(path, mode);
  }
}

TFileStream::~TFileStream() { ::close(fd_); }

int32_t TFileStream::Read(void* buffer, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done));
    if (n <= 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t TFileStream::Write(const void* buffer, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    const ssize_t n =
        ::write(fd_, static_cast<const char*>(buffer) + done, static_cast<size_t>(count - done));
    if (n <= 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, SeekOrigin origin) {
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  return ::lseek(fd_, static_cast<off_t>(offset), kWhence[static_cast<int>(origin)]);
}

#endif

}  // namespace kq
