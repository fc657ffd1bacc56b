/*
 * Implements the Wine harness. The constructor reads the prefix's notes file for Wine's name of
 * the temporary folder, and TempFolderHere later maps that name back through FromWine. Run builds
 * one shell command that enters the program's folder, clears the display variables and runs the
 * loader under a time-out with stderr sent to a debug file; it then collects the exit code and
 * every OutputDebugStringA line, unquoted. ToWine and FromWine convert paths between this machine
 * and Wine's Z: and C: drives.
 */
#include "tests/launcher/WineHarness.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <stdexcept>

namespace kq::testing {
namespace fs = std::filesystem;

namespace {

std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  // Each single quote closes the quoting, adds an escaped quote and reopens, so it's becomes
  // 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Seconds a Wine run may take, times KQ_WINE_TIMEOUT_SCALE where Wine is
// slow (under emulation).
std::string RunTimeoutSeconds() {
  const char* scale = std::getenv("KQ_WINE_TIMEOUT_SCALE");
  // A non-numeric value gives 0, and zero or a negative factor falls back to 1; for example "3"
  // gives "360".
  const int factor = scale ? std::atoi(scale) : 1;
  return std::to_string(120 * (factor > 0 ? factor : 1));
}

}  // namespace

WinePrefix::WinePrefix(fs::path prefix, std::string loader)
    : prefix_(std::move(prefix)), loader_(std::move(loader)) {
  std::ifstream notes(prefix_ / "kq-temp-folder");
  // Only the first line is read; a missing file or an empty line means the prefix was never made.
  if (!std::getline(notes, tempFolder_) || tempFolder_.empty())
    throw std::runtime_error("no Wine prefix at " + prefix_.string() +
                             "; ctest makes it (wine-prefix.sh create)");
  // Ensures the trailing backslash that TempFolder promises, so names can be appended directly.
  if (tempFolder_.back() != '\\') tempFolder_ += '\\';
}

WineRun WinePrefix::Run(const fs::path& program,
                        const std::vector<std::string>& environment) const {
  // Beside the program and overwritten on each run, so only this run's lines are read back.
  const fs::path debugFile = program.parent_path() / "wine-debug.txt";
  // Unsetting the display variables keeps the run headless; WINEDEBUG leaves only warnings and the
  // debugstr channel that carries debug strings; an empty override value disables mscoree and
  // mshtml.
  std::string command =
      "cd " + ShellQuoted(program.parent_path().string()) +
      " && env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX=" + ShellQuoted(prefix_.string()) +
      " WINEDEBUG=-all,warn+debugstr WINEDLLOVERRIDES=mscoree,mshtml=";
  // The items sit between env's assignments and the timeout command, so env passes them to the
  // program.
  for (const std::string& item : environment) command += " " + ShellQuoted(item);
  command += " timeout " + RunTimeoutSeconds() + " " + ShellQuoted(loader_) + " " +
             ShellQuoted(program.filename().string()) + " </dev/null >/dev/null 2>" +
             ShellQuoted(debugFile.string());
  const int status = std::system(command.c_str());

  WineRun run;
  // A shell ended by a signal gives -1; a run that hits the time-out arrives as timeout's own exit
  // status.
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream debug(debugFile);
  // The quoted debug string follows this tag on the line.
  const std::string tag = ":OutputDebugStringA ";
  for (std::string line; std::getline(debug, line);) {
    const size_t at = line.find(tag);
    if (at != std::string::npos)
      run.DebugOutput.push_back(UnquoteDebugString(line.substr(at + tag.size())));
  }
  return run;
}

std::string WinePrefix::ToWine(const fs::path& path) {
  // Made absolute first, so a relative path also maps correctly; /tmp/a becomes Z:\tmp\a.
  std::string out = "Z:" + fs::absolute(path).string();
  for (char& c : out) c = c == '/' ? '\\' : c;
  return out;
}

fs::path WinePrefix::FromWine(const std::string& path) const {
  // Accepts only names that begin with a drive letter and a colon.
  if (path.size() < 2 || path[1] != ':') throw std::invalid_argument("not a drive path: " + path);
  std::string rest = path.substr(2);
  for (char& c : rest) c = c == '\\' ? '/' : c;
  while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  // The drive letter is matched regardless of case, so c: and C: map alike.
  const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
  if (drive == 'C') return prefix_ / "drive_c" / rest;
  if (drive == 'Z') return fs::path("/") / rest;
  throw std::invalid_argument("no mapping for drive " + path.substr(0, 2));
}

std::string UnquoteDebugString(const std::string& quoted) {
  std::string text = quoted;
  // The surrounding quotes are removed only when both are present.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A lone backslash at the very end is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    switch (c) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'x':
        // Takes the next two characters as hex, so \x41 gives 'A'; std::stoi throws if they are
        // not hex digits.
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

}  // namespace kq::testing
