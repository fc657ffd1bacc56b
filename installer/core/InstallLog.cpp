#include "installer/core/InstallLog.h"

#include "installer/core/InstallerErrors.h"

namespace kq {

void InstallLog::Open(InstallerPlatform& platform, const std::string& path, bool append) {
  file_ = platform.OpenForWriting(path, append ? CreateMode::Append : CreateMode::Replace);
  platform_ = &platform;
  path_ = path;
  const std::vector<std::string> early = std::move(lines_);
  lines_.clear();
  for (const std::string& line : early) Line(line);
}

void InstallLog::Reopen() noexcept {
  if (!platform_ || file_) return;
  try {
    file_ = platform_->OpenForWriting(path_, CreateMode::Append);
  } catch (...) {
    // The log is lost from here on; the work goes on.
  }
}

void InstallLog::Line(const std::string& text) {
  lines_.push_back(text);
  if (!file_) return;
  const std::string line = text + "\r\n";
  // A log that can no longer be written must not stop the work it describes.
  file_->Write(line.data(), static_cast<int32_t>(line.size()));
}

}  // namespace kq
