/*
 * Wraps operating-system file access. UniqueDescriptor owns one descriptor, StatPath and
 * StatInFolder describe a path as a FileInfo, and SystemFile is a TStream over an open descriptor
 * whose reads and writes loop until they are done and raise on failure. The POSIX and Windows
 * branches fill the same FileInfo fields with their own calls. ReadWholeFile opens a SystemFile
 * and uses Info before and after reading to check that it is still the same, unchanged file an
 * earlier stat described.
 */
#include "tools/hostfiles/SystemFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace kq {

std::string SystemReason(int error) {
  // The text is copied into the string at once, since strerror may reuse its buffer on a later
  // call.
  return std::strerror(error);
}

// error_ keeps the raw number, so a caller can tell one cause, such as ENOSPC, from another.
EFileError::EFileError(const std::string& action, const std::string& path, int error)
    : Exception(action + " " + path + ": " + SystemReason(error)), error_(error) {}

UniqueDescriptor::~UniqueDescriptor() {
  if (fd_ >= 0) {
#ifdef _WIN32
    _close(fd_);
#else
    ::close(fd_);
#endif
  }
}

UniqueDescriptor& UniqueDescriptor::operator=(UniqueDescriptor&& other) noexcept {
  if (this != &other) {
    // `old` takes over the current descriptor and closes it when the block ends, after the new one
    // is in place; self-assignment is skipped because it would close the descriptor being kept.
    UniqueDescriptor old(fd_);
    fd_ = other.Release();
  }
  return *this;
}

int UniqueDescriptor::Release() noexcept {
  // Afterwards this object owns nothing, and closing the returned descriptor falls to the caller.
  return std::exchange(fd_, -1);
}

#ifdef _WIN32

namespace {

FileIdentity IdentityOfPath(const fs::path& path) {
  // Access 0 with FILE_FLAG_BACKUP_SEMANTICS opens a folder as well as a file just to read its
  // information, and full sharing keeps the open from getting in the way of other users of the
  // file.
  HANDLE handle =
      CreateFileW(path.wstring().c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  FileIdentity identity;
  // On failure the identity keeps its default fields.
  if (handle == INVALID_HANDLE_VALUE) return identity;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(handle, &info)) {
    identity.device = info.dwVolumeSerialNumber;
    // The two halves of the index are joined: high 1 and low 2 give 0x100000002.
    identity.inode = uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
  }
  CloseHandle(handle);
  return identity;
}

}  // namespace

FileInfo StatPath(const fs::path& path, bool followLinks) {
  std::error_code ec;
  const fs::file_status status = followLinks ? fs::status(path, ec) : fs::symlink_status(path, ec);
  FileInfo info;
  // Checked before ec, because a missing path reports not_found together with a set error code.
  if (status.type() == fs::file_type::not_found) return info;
  if (ec) throw EFileError("Cannot examine", path.string(), ec.value());
  switch (status.type()) {
    case fs::file_type::regular:
      info.kind = FileKind::Regular;
      info.size = static_cast<int64_t>(fs::file_size(path, ec));
      break;
    case fs::file_type::directory:
      info.kind = FileKind::Folder;
      break;
    case fs::file_type::symlink:
      info.kind = FileKind::Link;
      break;
    default:
      info.kind = FileKind::Special;
      info.specialKind = "special file";
      break;
  }
  // Only the nine rwx bits are kept on Windows.
  info.mode = static_cast<uint32_t>(status.permissions()) & 0777;
  info.modifiedNs = fs::last_write_time(path, ec).time_since_epoch().count();
  // The identity comes from a separate open of the path, which follows links.
  info.identity = IdentityOfPath(path);
  return info;
}

SystemFile::SystemFile(const fs::path& path) : path_(path) {
  // _O_NOINHERIT keeps the descriptor out of child processes.
  const int fd = _wopen(path.wstring().c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) throw EFileError("Cannot open file", path.string(), errno);
  fd_ = UniqueDescriptor(fd);
  struct _stat64 st;
  if (_fstat64(fd, &st) != 0) throw EFileError("Cannot open file", path.string(), errno);
  // Only a regular file is accepted; a folder or device opened by path is refused.
  if ((st.st_mode & _S_IFMT) != _S_IFREG) {
    throw Exception("Cannot open file " + path.string() + ": not a regular file");
  }
}

int32_t SystemFile::Read(void* buffer, int32_t count) {
  int32_t done = 0;
  // A short read is repeated until `count` bytes arrive or the end of the file is reached, so a
  // result below `count` means the end was hit.
  while (done < count) {
    const int n =
        _read(fd_.Get(), static_cast<char*>(buffer) + done, static_cast<unsigned>(count - done));
    if (n < 0) throw EFileError("Cannot read file", path_.string(), errno);
    if (n == 0) break;
    done += n;
  }
  return done;
}

int32_t SystemFile::Write(const void* buffer, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    const int n = _write(fd_.Get(), static_cast<const char*>(buffer) + done,
                         static_cast<unsigned>(count - done));
    // A write that moves no bytes can make no progress and is reported as ENOSPC.
    if (n <= 0) throw EFileWriteError("Cannot write file", path_.string(), n < 0 ? errno : ENOSPC);
    done += n;
  }
  return done;
}

int64_t SystemFile::Seek(int64_t offset, SeekOrigin origin) {
  // Indexed by SeekOrigin's value, so its enumerators must keep the order of SEEK_SET, SEEK_CUR
  // and SEEK_END.
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  const int64_t at = _lseeki64(fd_.Get(), offset, kWhence[static_cast<int>(origin)]);
  if (at < 0) throw EFileError("Cannot seek in file", path_.string(), errno);
  return at;
}

FileInfo SystemFile::Info() const {
  struct _stat64 st;
  if (_fstat64(fd_.Get(), &st) != 0) throw EFileError("Cannot examine", path_.string(), errno);
  FileInfo info;
  info.kind = (st.st_mode & _S_IFMT) == _S_IFREG ? FileKind::Regular : FileKind::Special;
  info.size = st.st_size;
  // Whole seconds only, so two changes within the same second leave this value the same.
  info.modifiedNs = int64_t{st.st_mtime} * 1000000000;
  info.mode = st.st_mode & 0777;
  // The identity is taken by path, not from the open descriptor.
  info.identity = IdentityOfPath(path_);
  return info;
}

#else

namespace {

FileInfo InfoFromStat(const struct stat& st) {
  FileInfo info;
  if (S_ISREG(st.st_mode)) {
    info.kind = FileKind::Regular;
  } else if (S_ISDIR(st.st_mode)) {
    info.kind = FileKind::Folder;
  } else if (S_ISLNK(st.st_mode)) {
    info.kind = FileKind::Link;
  } else {
    info.kind = FileKind::Special;
    // The kind names only what a message shows about a file that is refused.
    info.specialKind = S_ISFIFO(st.st_mode) ? "FIFO"
                       : S_ISCHR(st.st_mode) ? "character device"
                       : S_ISBLK(st.st_mode) ? "block device"
                       : S_ISSOCK(st.st_mode) ? "socket"
                                              : "special file";
  }
  info.size = st.st_size;
  // For example, tv_sec 3 and tv_nsec 250 give 3000000250.
  info.modifiedNs = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  // 07777 keeps the setuid, setgid and sticky bits with the rwx bits, so a replacing commit
  // carries them over.
  info.mode = st.st_mode & 07777;
  // st_dev and st_ino together name one file, which is how different paths to it are matched.
  info.identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return info;
}

}  // namespace

FileInfo StatPath(const fs::path& path, bool followLinks) {
  struct stat st;
  const int result = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (result != 0) {
    // A missing path is Missing, not an error; with links followed, a link whose target is gone
    // also reads as Missing.
    if (errno == ENOENT) return {};
    throw EFileError("Cannot examine", path.string(), errno);
  }
  return InfoFromStat(st);
}

FileInfo StatInFolder(int folder, const std::string& name, const fs::path& shownAs) {
  struct stat st;
  // AT_SYMLINK_NOFOLLOW makes a link show as Link; `shownAs` is used only in the message.
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    throw EFileError("Cannot examine", shownAs.string(), errno);
  }
  return InfoFromStat(st);
}

SystemFile::SystemFile(const fs::path& path) : path_(path) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer. It is cleared
  // again once the file has shown itself to be a regular one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw EFileError("Cannot open file", path.string(), errno);
  fd_ = UniqueDescriptor(fd);
  // Info stats the opened descriptor, so the kind judged is that of the file actually opened,
  // whatever the path names later.
  const FileInfo info = Info();
  // A folder opens read-only without error, so it is caught here and reported as EISDIR.
  if (info.kind == FileKind::Folder) throw EFileError("Cannot open file", path.string(), EISDIR);
  if (info.kind != FileKind::Regular) {
    throw Exception("Cannot open file " + path.string() + ": not a regular file (" +
                    info.specialKind + ")");
  }
  // Clearing O_NONBLOCK makes later reads of the regular file blocking again.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    throw EFileError("Cannot open file", path.string(), errno);
  }
}

int32_t SystemFile::Read(void* buffer, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    const ssize_t n =
        ::read(fd_.Get(), static_cast<char*>(buffer) + done, static_cast<size_t>(count - done));
    // A read cut short by a signal is simply retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EFileError("Cannot read file", path_.string(), errno);
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t SystemFile::Write(const void* buffer, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd_.Get(), static_cast<const char*>(buffer) + done,
                              static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw EFileWriteError("Cannot write file", path_.string(), n < 0 ? errno : ENOSPC);
    done += static_cast<int32_t>(n);
  }
  return done;
}

int64_t SystemFile::Seek(int64_t offset, SeekOrigin origin) {
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  const off_t at =
      ::lseek(fd_.Get(), static_cast<off_t>(offset), kWhence[static_cast<int>(origin)]);
  if (at < 0) throw EFileError("Cannot seek in file", path_.string(), errno);
  return at;
}

FileInfo SystemFile::Info() const {
  struct stat st;
  if (::fstat(fd_.Get(), &st) != 0) throw EFileError("Cannot examine", path_.string(), errno);
  return InfoFromStat(st);
}

#endif

// The descriptor is owned from here on and closed with the object.
SystemFile::SystemFile(UniqueDescriptor fd, fs::path path)
    : fd_(std::move(fd)), path_(std::move(path)) {}

std::vector<uint8_t> ReadWholeFile(const fs::path& path, const FileInfo& expected, int64_t limit) {
  const auto changed = [&](const std::string& how) {
    return Exception(path.string() + ": " + how + " while it was being packed; pack it again");
  };
  SystemFile file(path);
  const FileInfo opened = file.Info();
  // Identity is compared first, so a different file moved into the path is reported as replaced
  // rather than changed.
  if (opened.identity != expected.identity) throw changed("replaced by another file");
  if (opened.size != expected.size || opened.modifiedNs != expected.modifiedNs) {
    throw changed("changed");
  }
  // The limit is checked before the buffer is allocated, so an oversized file costs no memory.
  if (opened.size > limit) {
    throw Exception(path.string() + ": " + std::to_string(opened.size) + " bytes, more than the " +
                    std::to_string(limit) + " bytes allowed");
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(opened.size));
  const int32_t size = static_cast<int32_t>(opened.size);
  // Read stops early only at the end of the file, so fewer bytes mean the file shrank.
  if (file.Read(bytes.data(), size) != size) throw changed("shrank");
  uint8_t extra;
  // Any byte past the known size means the file grew.
  if (file.Read(&extra, 1) != 0) throw changed("grew");
  const FileInfo after = file.Info();
  // Compared with the state at opening, this catches a change made in place while the bytes were
  // read.
  if (after.size != opened.size || after.modifiedNs != opened.modifiedNs) throw changed("changed");
  return bytes;
}

}  // namespace kq
