// Runs kqpack in-process and builds the files its commands work on.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../common/TempDir.h"
#include "tools/archivewriter/ArchiveWriter.h"
#include "tools/kqpack/Kqpack.h"

namespace kq::test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

inline Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

struct RunResult {
  int code;
  std::string out;
  std::string err;
};

inline RunResult RunKqpackWith(const std::vector<std::string>& args, bool terminal = false) {
  std::ostringstream out, err;
  Console console{out, err, terminal};
  const int code = RunKqpack(args, console);
  return {code, out.str(), err.str()};
}

inline std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string ReadText(const fs::path& path) {
  const auto bytes = ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

inline void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Files in a folder tree, relative, sorted.
inline std::vector<std::string> TreeOf(const fs::path& root) {
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) files.push_back(e.path().lexically_relative(root).generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// What a folder tree holds, links not followed: for each relative path its
// kind, permission bits and content (or link target). Files above 1 MiB are
// recorded by size and time only.
struct EntryState {
  std::string kind;
  std::string content;
  fs::perms perms{};
  bool operator==(const EntryState&) const = default;
};
using TreeState = std::map<std::string, EntryState>;

inline TreeState StateOf(const fs::path& root) {
  TreeState state;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const fs::file_status status = e.symlink_status();
    EntryState entry{"other", {}, status.permissions()};
    if (fs::is_symlink(status)) {
      entry = {"link", fs::read_symlink(e.path()).string(), {}};
    } else if (fs::is_directory(status)) {
      entry.kind = "folder";
    } else if (fs::is_regular_file(status)) {
      entry.kind = "file";
      const auto size = fs::file_size(e.path());
      entry.content =
          size <= (1u << 20)
              ? ReadText(e.path())
              : std::to_string(size) + "@" +
                    std::to_string(fs::last_write_time(e.path()).time_since_epoch().count());
    }
    state[e.path().lexically_relative(root).generic_string()] = entry;
  }
  return state;
}

// The paths that were added, removed or changed between two states, sorted.
inline std::vector<std::string> ChangedPaths(const TreeState& before, const TreeState& after) {
  std::vector<std::string> changed;
  for (const auto& [path, entry] : after) {
    const auto it = before.find(path);
    if (it == before.end() || !(it->second == entry)) changed.push_back(path);
  }
  for (const auto& [path, entry] : before) {
    if (!after.count(path)) changed.push_back(path);
  }
  std::sort(changed.begin(), changed.end());
  return changed;
}

// kqpack run as a program of its own, for what only a process shows: exit
// by a signal, standard output that cannot be written, limits.
struct ProcessOptions {
  std::string stdoutPath = "/dev/null";
  std::optional<rlim_t> fileSizeLimit = {};  // RLIMIT_FSIZE, with SIGXFSZ ignored
};

inline pid_t StartKqpack(const std::vector<std::string>& args, const ProcessOptions& options,
                         const std::string& stderrPath) {
  std::vector<std::string> argv = {KQPACK_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int out = open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
  if (options.fileSizeLimit) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  }
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  execv(raw[0], raw.data());
  _exit(127);
}

// Runs kqpack to its end; `code` is the exit code, or 128 + the signal.
inline RunResult RunKqpackProcess(const std::vector<std::string>& args,
                                  const ProcessOptions& options = {}) {
  const std::string errPath =
      (fs::temp_directory_path() / ("kq_stderr_" + std::to_string(getpid()))).string();
  const pid_t pid = StartKqpack(args, options, errPath);
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult result{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), "",
                   ReadText(errPath)};
  fs::remove(errPath);
  return result;
}

// The folder a case works in, with helpers to fill it.
struct Scene {
  fs::path root;

  std::string operator()(const std::string& relative) const { return (root / relative).string(); }
  void File(const std::string& name, const std::string& text, fs::perms perms = fs::perms(0644)) {
    WriteText(root / name, text);
    fs::permissions(root / name, perms);
  }
  void Archive(const std::string& name, const std::vector<MemoryEntry>& entries,
               fs::perms perms = fs::perms(0644)) {
    Raw(name, WriteArchive(entries, {kMethodRle}), perms);
  }
  void Raw(const std::string& name, const std::vector<uint8_t>& bytes,
           fs::perms perms = fs::perms(0644)) {
    File(name, std::string(bytes.begin(), bytes.end()), perms);
  }
  void Folder(const std::string& name) { fs::create_directories(root / name); }
  void Link(const std::string& name, const std::string& target) {
    fs::create_directories((root / name).parent_path());
    fs::create_symlink(target, root / name);
  }
  void Fifo(const std::string& name) { ASSERT_EQ(mkfifo((*this)(name).c_str(), 0644), 0); }
  void Socket(const std::string& name) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (*this)(name);
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
  }
  void Sparse(const std::string& name, uintmax_t size) {
    File(name, "");
    fs::resize_file(root / name, size);
  }
};

struct Case {
  const char* what;
  std::function<void(Scene&)> setup;  // after the common scene
  std::vector<std::string> args;      // "%" stands for the scene's folder
  int code;
  std::string message;                         // expected on standard error
  std::vector<std::string> changed = {};       // what may change, relative to the scene
  std::map<std::string, unsigned> modes = {};  // permission bits expected afterwards
};

// Runs each case in a fresh scene made by `common` and the case's setup.
inline void RunSceneCases(const TempDir& dir, const std::vector<Case>& cases,
                          const std::function<void(Scene&)>& common) {
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene{dir.Path() / ("case" + std::to_string(n++))};
    fs::create_directories(scene.root);
    common(scene);
    if (c.setup) c.setup(scene);
    const TreeState before = StateOf(scene.root);
    std::vector<std::string> args;
    for (std::string arg : c.args) {
      if (const auto at = arg.find('%'); at != std::string::npos) {
        arg.replace(at, 1, scene.root.string());
      }
      args.push_back(arg);
    }
    const RunResult r = RunKqpackWith(args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(ChangedPaths(before, StateOf(scene.root)), c.changed);
    for (const auto& [path, mode] : c.modes) {
      EXPECT_EQ(static_cast<unsigned>(fs::status(scene.root / path).permissions()), mode) << path;
    }
  }
}

}  // namespace kq::test
