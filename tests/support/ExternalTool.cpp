/*
 * Shell helpers for tests and benchmarks: checking for a program on PATH, running a command with
 * its output either discarded or captured, quoting a path for a POSIX shell, and reading or
 * writing a whole file as bytes. Commands go through the shell by system or popen, so callers
 * quote paths with ShellQuote before building a command.
 */
#include "tests/support/ExternalTool.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace kq::test {

bool HaveTool(const std::string& program) {
  return RunCommand("command -v " + program + " >/dev/null 2>&1") == 0;
}

int RunCommand(const std::string& command, std::vector<uint8_t>* output) {
  if (output == nullptr) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    // -1 stands for a shell that did not exit normally, such as one killed by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  output->clear();
  struct Closer {
    void operator()(FILE* f) const { pclose(f); }
  };
  FILE* raw = popen((command + " 2>/dev/null").c_str(), "r");
  if (raw == nullptr) return -1;
  std::unique_ptr<FILE, Closer> pipe(raw);
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
    output->insert(output->end(), buffer, buffer + n);
  // The pipe is released first so that the deleter does not close it a second time; the status
  // from pclose supplies the exit code.
  const int status = pclose(pipe.release());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ShellQuote(const std::filesystem::path& path) {
  std::string quoted = "'";
  // Each single quote closes the quoting, adds an escaped quote and reopens it, so it's becomes
  // 'it'\''s'.
  for (char c : path.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream failed as well, so a file that cannot be opened also reaches
  // this throw.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace kq::test
