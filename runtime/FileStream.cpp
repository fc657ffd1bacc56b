/*
 * Wraps a platform file handle as a stream, with one branch on CreateFileW and one on open and
 * flock. Both the constructor and TryOpen get their handle from OpenHandle, and the destructor
 * closes it. On failure the constructor raises EFCreateError for Create and EFOpenError otherwise,
 * while TryOpen returns null instead. Read and Write return the number of bytes moved, which is 0
 * on failure or when the count is not positive. Seek returns the new position, or -1 on failure.
 */
#include "runtime/FileStream.h"

#include "runtime/Exception.h"

#ifdef _WIN32
#include <windows.h>

#include "runtime/WideText.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace kq {

TFileStream::TFileStream(const std::string& path, FileMode mode)
    : path_(path), handle_(OpenHandle(path, mode)) {
  if (handle_ != kNoHandle) return;
  if (mode == FileMode::Create) Raise<EFCreateError>(path);
  Raise<EFOpenError>(path);
}

std::unique_ptr<TFileStream> TFileStream::TryOpen(const std::string& path, FileMode mode) {
  const Handle handle = OpenHandle(path, mode);
  if (handle == kNoHandle) return nullptr;
  // The stream is built around the handle already opened, so the file is not opened a second time.
  return std::unique_ptr<TFileStream>(new TFileStream(path, handle));
}

#ifdef _WIN32

const TFileStream::Handle TFileStream::kNoHandle = INVALID_HANDLE_VALUE;

TFileStream::Handle TFileStream::OpenHandle(const std::string& path, FileMode mode) {
  // These defaults give an exclusive read of an existing file: with a share of 0, no other opener
  // is admitted while the handle is open.
  DWORD access = GENERIC_READ;
  DWORD share = 0;
  DWORD disposition = OPEN_EXISTING;
  switch (mode) {
    case FileMode::OpenReadShared:
      // Other openers may read and also write while this handle is open.
      share = FILE_SHARE_READ | FILE_SHARE_WRITE;
      break;
    case FileMode::OpenReadExclusive:
      break;
    case FileMode::Create:
      access = GENERIC_READ | GENERIC_WRITE;
      // CREATE_ALWAYS creates the file or truncates an existing one.
      disposition = CREATE_ALWAYS;
      break;
  }
  return CreateFileW(Widen(path).c_str(), access, share, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

TFileStream::~TFileStream() {
  CloseHandle(handle_);
}

int32_t TFileStream::Read(void* buffer, int32_t count) {
  DWORD done = 0;
  // Returning early for a count of 0 or less keeps a negative count from being cast to a huge
  // DWORD. A single ReadFile may return fewer bytes than asked near the end of the file.
  if (count <= 0 || !ReadFile(handle_, buffer, static_cast<DWORD>(count), &done, nullptr)) return 0;
  return static_cast<int32_t>(done);
}

int32_t TFileStream::Write(const void* buffer, int32_t count) {
  DWORD done = 0;
  if (count <= 0 || !WriteFile(handle_, buffer, static_cast<DWORD>(count), &done, nullptr))
    return 0;
  return static_cast<int32_t>(done);
}

int64_t TFileStream::Seek(int64_t offset, SeekOrigin origin) {
  // Indexed by the value of SeekOrigin, so the enumerators must stay in the order begin, current,
  // end.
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
const TFileStream::Handle TFileStream::kNoHandle = -1;

TFileStream::Handle TFileStream::OpenHandle(const std::string& path, FileMode mode) {
  // No O_TRUNC here, because truncation waits for the lock below.
  const int flags = mode == FileMode::Create ? O_RDWR | O_CREAT : O_RDONLY;
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return kNoHandle;
  const bool exclusive = mode != FileMode::OpenReadShared;
  if ((exclusive && ::flock(fd, LOCK_EX | LOCK_NB) != 0) ||
      (mode == FileMode::Create && ::ftruncate(fd, 0) != 0)) {
    ::close(fd);
    return kNoHandle;
  }
  return fd;
}

TFileStream::~TFileStream() {
  ::close(handle_);
}

int32_t TFileStream::Read(void* buffer, int32_t count) {
  int32_t done = 0;
  // Loops because read may return less than asked. It stops at end of file (0) or on an error (-1)
  // and returns what it has, so a count of 10 with 6 bytes left returns 6.
  while (done < count) {
    const ssize_t n =
        ::read(handle_, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done));
    if (n <= 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t TFileStream::Write(const void* buffer, int32_t count) {
  int32_t done = 0;
  // Loops the same way, and stops as soon as a write moves no bytes.
  while (done < count) {
    const ssize_t n = ::write(handle_, static_cast<const char*>(buffer) + done,
                              static_cast<size_t>(count - done));
    if (n <= 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, SeekOrigin origin) {
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  return ::lseek(handle_, static_cast<off_t>(offset), kWhence[static_cast<int>(origin)]);
}

#endif

}  // namespace kq
