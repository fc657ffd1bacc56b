// Runs kqpack in-process and builds the files its commands work on.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

}  // namespace kq::test
