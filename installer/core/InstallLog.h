// The engine's log: one line per step, UTF-8 with CRLF line ends, written to
// the file that /LOG= names as the work goes on, so that it tells how far a
// run came even when the run does not end normally. Every line shows its
// control characters as codes (see ShownText), so that no text from the
// options, the setup file or the system can add lines of its own.
//
// /LOG= may name a new file, or a log the engine wrote before (its first line
// is kLogFirstLine), to which the run adds its lines. Anything else is
// refused before anything is written: a file of another kind, an empty file
// (nothing tells whose it is), a folder, a path that is not a full one, a
// name that does not end in .log or .txt (a new file of another kind, such as
// a .bat in a StartUp folder, would be a program to someone).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "installer/core/InstallerPlatform.h"

namespace kq {

inline constexpr char kLogFirstLine[] = "KQInstall log";

class InstallLog {
 public:
  // Starts writing to `path`, lines so far first: a new log or one the
  // engine wrote before; when `continuing` (a run another one started, which
  // made the log), only the latter. Raises EInstallError, in words for the
  // person, when `path` is no such file or cannot be written.
  void Open(InstallerPlatform& platform, const std::string& path, bool continuing);
  // Stops writing, so that a run the engine starts can take the file over.
  void Close() { file_.reset(); }
  // Writes to the file again, after the lines the run that took it over
  // added. A file that cannot be opened again, or that is no log of the
  // engine's any more, is left alone.
  void Reopen() noexcept;
  // Adds a line. A line the file does not take ends the file's part: the
  // lines go on in memory only, and the work goes on as it would.
  void Line(const std::string& text);
  // Every line so far, as written.
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  InstallerPlatform* platform_ = nullptr;
  std::string path_;
  std::unique_ptr<TStream> file_;
  std::vector<std::string> lines_;
};

}  // namespace kq
