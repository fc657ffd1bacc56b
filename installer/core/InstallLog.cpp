#include "installer/core/InstallLog.h"

#include "installer/core/InstallerErrors.h"
#include "installer/text/Text.h"
#include "installer/text/WindowsPaths.h"
#include "runtime/Exception.h"

namespace kq {
namespace {

constexpr char kLineEnd[] = "\r\n";

// Opens an existing log of the engine's to add to it; the first line is read
// through the handle that then writes, so that the file checked is the file
// written.
std::unique_ptr<TStream> OpenOurLog(InstallerPlatform& platform, const std::string& path) {
  if (platform.Kind(path) != PathKind::File) RaiseInstallError({"It is not there any more."});
  std::unique_ptr<TStream> file = platform.OpenForWriting(path, CreateMode::Append);
  const std::string expected = Join({kLogFirstLine, kLineEnd});
  std::string start(expected.size(), '\0');
  file->SetPosition(0);
  const int32_t got = file->Read(start.data(), static_cast<int32_t>(start.size()));
  if (got != static_cast<int32_t>(start.size()) || start != expected)
    RaiseInstallError(
        {"The file is there and is not a log of KQInstall: name a new file, or a "
         "log that KQInstall wrote before."});
  file->Seek(0, SeekOrigin::End);
  return file;
}

}  // namespace

void InstallLog::Open(InstallerPlatform& platform, const std::string& path, bool continuing) {
  if (const char* why = BadFolderPathReason(path))
    RaiseInstallError({"Its path cannot be used: ", why, "."});
  const std::string folded = FoldAscii(path);
  if (!folded.ends_with(".LOG") && !folded.ends_with(".TXT"))
    RaiseInstallError({"Its name must end in .log or .txt."});
  const PathKind kind = platform.Kind(path);
  if (kind == PathKind::Folder) RaiseInstallError({"It is a folder."});
  if (kind == PathKind::Missing && !continuing) {
    file_ = platform.OpenForWriting(path, CreateMode::New);
    const std::string first = Join({kLogFirstLine, kLineEnd});
    file_->Write(first.data(), static_cast<int32_t>(first.size()));
  } else {
    file_ = OpenOurLog(platform, path);
  }
  platform_ = &platform;
  path_ = path;
  const std::vector<std::string> early = std::move(lines_);
  lines_.clear();
  for (const std::string& line : early) Line(line);
}

void InstallLog::Reopen() noexcept {
  if (!platform_ || file_) return;
  try {
    file_ = OpenOurLog(*platform_, path_);
  } catch (...) {
    // The log is lost from here on; the work goes on.
  }
}

void InstallLog::Line(const std::string& text) {
  lines_.push_back(ShownText(text));
  if (!file_) return;
  const std::string line = Join({lines_.back(), kLineEnd});
  // A log that can no longer be written (a full drive) must not stop or
  // change the work it describes, nor the rollback of it: it ends there.
  try {
    if (file_->Write(line.data(), static_cast<int32_t>(line.size())) ==
        static_cast<int32_t>(line.size()))
      return;
  } catch (const Exception&) {
  }
  file_.reset();
}

}  // namespace kq
