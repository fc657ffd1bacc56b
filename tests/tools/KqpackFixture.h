// Runs kqpack in-process and builds the files its commands work on.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../common/TempDir.h"
#include "tools/kqpack/Kqpack.h"

namespace kq::test {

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

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string ReadText(const std::filesystem::path& path) {
  const auto bytes = ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Files in a folder tree, relative, sorted.
inline std::vector<std::string> TreeOf(const std::filesystem::path& root) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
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
  std::filesystem::perms perms{};
  bool operator==(const EntryState&) const = default;
};
using TreeState = std::map<std::string, EntryState>;

inline TreeState StateOf(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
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
      (std::filesystem::temp_directory_path() / ("kq_stderr_" + std::to_string(getpid()))).string();
  const pid_t pid = StartKqpack(args, options, errPath);
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult result{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), "",
                   ReadText(errPath)};
  std::filesystem::remove(errPath);
  return result;
}

}  // namespace kq::test
