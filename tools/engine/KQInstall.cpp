// The sample installer engine. Started by setup.exe with "/SOURCE=<setup
// file>" and "/DATA=<temporary archive>", it logs both parameters and installs
// payload block 2 of the setup file into the folder "Installed" beside it. The
// log goes to KQInstall.log in that folder and to the standard output.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/Exception.h"
#include "runtime/PathParts.h"
#include "tools/engine/EngineInstall.h"

namespace {

// Each line goes to the standard output at once. Lines logged before Open wait in early_ and are
// written first into the file. If CreateFileA fails, file_ stays INVALID_HANDLE_VALUE and later
// lines keep collecting in early_.
class Log {
 public:
  void Open(const std::string& path) {
    file_ = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    for (const std::string& line : early_) Write(file_, line);
    early_.clear();
  }
  ~Log() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }

  void operator()(const std::string& text) {
    const std::string line = "KQInstall: " + text + "\r\n";
    Write(GetStdHandle(STD_OUTPUT_HANDLE), line);
    if (file_ == INVALID_HANDLE_VALUE) {
      early_.push_back(line);
    } else {
      Write(file_, line);
    }
  }

 private:
  static void Write(HANDLE handle, const std::string& line) {
    // A program started through WinMain may have no standard output, in which case GetStdHandle
    // gives null.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }

  HANDLE file_ = INVALID_HANDLE_VALUE;
  std::vector<std::string> early_;
};

std::string Parameter(const char* name) {
  const std::string prefix = name;
  // The first argument that starts with the prefix wins, compared case-sensitively:
  // "/SOURCE=C:\x\setup.exe" gives "C:\x\setup.exe", and no match gives an empty string.
  for (int i = 1; i < __argc; ++i) {
    const std::string arg = __argv[i];
    if (arg.compare(0, prefix.size(), prefix) == 0) return arg.substr(prefix.size());
  }
  return {};
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  Log log;
  const std::string source = Parameter("/SOURCE=");
  const std::string data = Parameter("/DATA=");
  log(std::string("command line: ") + GetCommandLineA());
  log("received /SOURCE=" + source);
  log("received /DATA=" + data);
  // This failure reaches only the standard output, since the log file lives in a folder beside the
  // source.
  if (source.empty()) {
    log("failed: no /SOURCE= parameter");
    return 1;
  }
  const std::string target = kq::FolderPart(source) + "Installed\\";
  CreateDirectoryA(target.c_str(), nullptr);
  // The three lines logged above land at the top of the file.
  log.Open(target + "KQInstall.log");
  log("installing into " + target);
  try {
    kq::InstallPayload(source, target, [&](const std::string& line) { log(line); });
  } catch (const kq::Exception& e) {
    // Only kq::Exception is caught and turned into exit code 1.
    log(std::string("failed: ") + e.ClassName() + ": " + e.Message());
    return 1;
  }
  log("done");
  return 0;
}
