/*
 * Writes output files so that a reader never sees one half written. An OutputFolder holds a folder
 * and opens subfolders one name at a time, refusing a link or a file in their place. A PendingFile
 * creates a fresh temporary file in such a folder, hands out its stream and, on Commit, renames it
 * to its real name. On POSIX every name is resolved from an open folder descriptor with the *at
 * calls, while on Windows names are joined onto the folder's path. AtomicOutputFile joins the two
 * for one target path and always commits with replace.
 */
#include "tools/hostfiles/OutputFiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace kq {
namespace {

// A PendingFile tries this many times plus one (attempts 0 through 100) to find a free temporary
// name before it gives up.
constexpr int kTempAttempts = 100;

[[noreturn]] void RefuseLink(const fs::path& path) {
  throw Exception(path.string() + ": a symbolic link stands where a folder belongs; not followed");
}

[[noreturn]] void RefuseNonFolder(const fs::path& path) {
  throw Exception(path.string() + ": a file stands where a folder belongs");
}

}  // namespace

#ifdef _WIN32

namespace {

// Names below the output folder arrive in UTF-8.
fs::path FromUtf8(const std::string& name) {
  // The bytes of `name` are taken as UTF-8 code units, so a non-ASCII name keeps its meaning
  // instead of being read in the narrow encoding.
  return fs::path(std::u8string(name.begin(), name.end()));
}

}  // namespace

OutputFolder::OutputFolder(const fs::path& path) : path_(path) {
  std::error_code ec;
  // is_directory follows links, so a folder reached through a link is accepted here; an error
  // counts as not a folder.
  if (!fs::is_directory(path, ec)) {
    throw Exception("Cannot open folder " + path.string() + ": not a folder");
  }
}

std::optional<OutputFolder> OutputFolder::OpenChild(const std::string& name, bool create) const {
  const fs::path child = path_ / FromUtf8(name);
  // Links are not followed, so a link in the child's place shows up as Link and is refused rather
  // than entered.
  const FileInfo info = StatPath(child, false);
  if (info.kind == FileKind::Missing) {
    if (!create) return std::nullopt;
    std::error_code ec;
    fs::create_directory(child, ec);
    if (ec) throw Exception("Cannot create folder " + child.string() + ": " + ec.message());
  } else if (info.kind == FileKind::Link) {
    RefuseLink(child);
  } else if (info.kind != FileKind::Folder) {
    RefuseNonFolder(child);
  }
  // On Windows the folder is checked and then used by path, so no descriptor is kept and the child
  // gets an empty one.
  return OutputFolder(UniqueDescriptor(), child);
}

FileInfo OutputFolder::Probe(const std::string& name) const {
  return StatPath(path_ / FromUtf8(name), false);
}

PendingFile::PendingFile(const OutputFolder& folder, std::string name)
    : folderPath_(folder.Path()), name_(std::move(name)) {
  const fs::path target = folderPath_ / FromUtf8(name_);
  // _O_EXCL makes the open fail with EEXIST when the name is taken, and only then is a fresh name
  // tried; any other error, or EEXIST on attempt 100, raises.
  for (int attempt = 0;; ++attempt) {
    tempName_ = NewTempName();
    const int fd =
        _wopen((folderPath_ / tempName_).wstring().c_str(),
               _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      file_ = std::make_unique<SystemFile>(UniqueDescriptor(fd), target);
      return;
    }
    if (errno != EEXIST || attempt == kTempAttempts) {
      throw EFileError("Cannot create file", target.string(), errno);
    }
  }
}

PendingFile::~PendingFile() {
  // The stream is closed before the temporary name is removed, because Windows does not delete a
  // file that is still open.
  file_.reset();
  if (!committed_) _wunlink((folderPath_ / tempName_).wstring().c_str());
}

void PendingFile::Commit(bool replace) {
  const fs::path target = folderPath_ / FromUtf8(name_);
  file_.reset();
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists, which is how a commit
  // without replace refuses a file that has appeared meanwhile.
  if (!MoveFileExW((folderPath_ / tempName_).wstring().c_str(), target.wstring().c_str(),
                   replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
    throw Exception("Cannot create file " + target.string() + ": " +
                    std::system_category().message(static_cast<int>(GetLastError())));
  }
  committed_ = true;
  if (modified_) {
    // The time is set on the renamed target by path, and a failure here is ignored: the commit
    // still counts.
    std::error_code ignored;
    fs::last_write_time(
        target,
        std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(*modified_)),
        ignored);
  }
}

#else

OutputFolder::OutputFolder(const fs::path& path) : path_(path) {
  // O_DIRECTORY makes anything but a folder fail here; links along `path` are followed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw EFileError("Cannot open folder", path.string(), errno);
  fd_ = UniqueDescriptor(fd);
}

std::optional<OutputFolder> OutputFolder::OpenChild(const std::string& name, bool create) const {
  const fs::path child = path_ / name;
  // fstatat runs relative to this folder's descriptor and does not follow a final link.
  const FileInfo info = StatInFolder(fd_.Get(), name, child);
  if (info.kind == FileKind::Missing) {
    if (!create) return std::nullopt;
    // EEXIST is let through: a folder made meanwhile is opened below, and anything else in its
    // place is caught by the openat.
    if (::mkdirat(fd_.Get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
      throw EFileError("Cannot create folder", child.string(), errno);
    }
  } else if (info.kind == FileKind::Link) {
    RefuseLink(child);
  } else if (info.kind != FileKind::Folder) {
    RefuseNonFolder(child);
  }
  // O_NOFOLLOW: a link put in place since the look above is refused too.
  const int fd = ::openat(fd_.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // O_NOFOLLOW reports a final link as ELOOP, and O_DIRECTORY reports a non-folder as ENOTDIR.
    if (errno == ELOOP) RefuseLink(child);
    if (errno == ENOTDIR) RefuseNonFolder(child);
    throw EFileError("Cannot open folder", child.string(), errno);
  }
  return OutputFolder(UniqueDescriptor(fd), child);
}

FileInfo OutputFolder::Probe(const std::string& name) const {
  return StatInFolder(fd_.Get(), name, path_ / name);
}

PendingFile::PendingFile(const OutputFolder& folder, std::string name)
    : folder_(::fcntl(folder.Descriptor(), F_DUPFD_CLOEXEC, 0)),
      folderPath_(folder.Path()),
      name_(std::move(name)) {
  const fs::path target = folderPath_ / name_;
  // folder_ is a duplicate of the folder's descriptor, so the pending file keeps its own handle
  // whatever becomes of the OutputFolder; a failed fcntl leaves it empty, which is caught here.
  if (!folder_) throw EFileError("Cannot create file", target.string(), errno);
  for (int attempt = 0;; ++attempt) {
    tempName_ = NewTempName();
    // Registered before it exists, so that no moment passes in which an
    // interrupt would leave it behind; a name found taken is let go at once.
    registration_ = std::make_unique<TempRegistration>(folder_.Get(), tempName_);
    const int fd = ::openat(folder_.Get(), tempName_.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      file_ = std::make_unique<SystemFile>(UniqueDescriptor(fd), target);
      return;
    }
    // errno is saved first, so releasing the registration cannot change the error that is
    // reported.
    const int error = errno;
    registration_.reset();
    if (error != EEXIST || attempt == kTempAttempts) {
      throw EFileError("Cannot create file", target.string(), error);
    }
  }
}

PendingFile::~PendingFile() {
  // Close, unlink unless committed, and only then drop the registration, so the name stays covered
  // by the interrupt cleanup until it is gone.
  file_.reset();
  if (!committed_) ::unlinkat(folder_.Get(), tempName_.c_str(), 0);
  registration_.reset();
}

void PendingFile::Commit(bool replace) {
  const fs::path target = folderPath_ / name_;
  const int fd = file_->Descriptor();
  // Time and mode are set through the still-open descriptor before the rename, so the file shows
  // up under its name already carrying them; UTIME_OMIT leaves the access time alone and the
  // modification time gets whole seconds.
  if (modified_) {
    const timespec times[2] = {{0, UTIME_OMIT}, {*modified_, 0}};
    ::futimens(fd, times);
  }
  if (replace) {
    // Only a Regular target passes its bits on (all 07777 of them); when there is none, the file
    // keeps the mode it was created with, 0666 less the umask.
    const FileInfo existing = StatInFolder(folder_.Get(), name_, target);
    if (existing.kind == FileKind::Regular && ::fchmod(fd, existing.mode) != 0) {
      throw EFileError("Cannot set the permissions of", target.string(), errno);
    }
  }
  file_.reset();
  const char* from = tempName_.c_str();
  const char* to = name_.c_str();
  int result;
  if (replace) {
    // renameat replaces an existing target in one step.
    result = ::renameat(folder_.Get(), from, folder_.Get(), to);
  } else {
#ifdef RENAME_NOREPLACE
    // RENAME_NOREPLACE fails with EEXIST on a taken name, while EINVAL or ENOSYS mean the system
    // lacks the flag and the link below is tried; without the macro the braced block always runs.
    result = ::renameat2(folder_.Get(), from, folder_.Get(), to, RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS))
#endif
    {
      // Without an atomic rename that refuses to replace: a hard link does.
      result = ::linkat(folder_.Get(), from, folder_.Get(), to, 0);
      // linkat fails with EEXIST on a taken name; after a success the temporary name is dropped
      // and the file remains only under the target name.
      if (result == 0) ::unlinkat(folder_.Get(), from, 0);
    }
  }
  // On failure committed_ stays false, so the destructor removes the temporary file.
  if (result != 0) throw EFileError("Cannot create file", target.string(), errno);
  committed_ = true;
}

#endif

namespace {

// "out/a.bin" gives "out", "a.bin" gives ".", and "out/" has no file name and is refused.
fs::path FolderOf(const fs::path& target) {
  if (!target.has_filename()) throw Exception(target.string() + ": not a file name");
  return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

std::string FileNameUtf8(const fs::path& target) {
  // u8string gives the name as UTF-8, the form FromUtf8 reads back on Windows.
  const std::u8string name = target.filename().u8string();
  return std::string(name.begin(), name.end());
}

}  // namespace

std::optional<OutputFolder> OutputFolder::Open(const std::string& name) const {
  return OpenChild(name, false);
}

OutputFolder OutputFolder::OpenOrCreate(const std::string& name) const {
  // With create true, OpenChild returns a folder or throws, so the optional is never empty here.
  return std::move(*OpenChild(name, true));
}

// folder_ is declared before pending_, so it is built first and pending_ can be made in it.
AtomicOutputFile::AtomicOutputFile(const fs::path& target)
    : folder_(FolderOf(target)), pending_(folder_, FileNameUtf8(target)) {}

}  // namespace kq
