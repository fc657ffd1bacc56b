// The engine's log: one line per step, UTF-8 with CRLF line ends, written to
// the file that /LOG= names as the work goes on, so that it tells how far a
// run came even when the run does not end normally.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "installer/core/InstallerPlatform.h"

namespace kq {

class InstallLog {
 public:
  // Starts writing to `path`, lines so far first: a new log, or one that
  // another run of the engine began. Raises EInstallError when the file
  // cannot be written.
  void Open(InstallerPlatform& platform, const std::string& path, bool append);
  // Stops writing, so that a run the engine starts can take the file over.
  void Close() { file_.reset(); }
  // Writes to the file again, after the lines the run that took it over
  // added. A file that cannot be opened again is left alone.
  void Reopen() noexcept;
  void Line(const std::string& text);
  // Every line so far.
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  InstallerPlatform* platform_ = nullptr;
  std::string path_;
  std::unique_ptr<TStream> file_;
  std::vector<std::string> lines_;
};

}  // namespace kq
