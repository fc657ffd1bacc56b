// Running the LHA tools and 7-Zip from tests and benchmarks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace kq::test {

// The LHA archiver of jlha-utils. Its other name, `lha`, is a system
// alternative that may point at lhasa, which cannot create archives.
inline const std::string kLhaArchiver = "jlha";

// True when `program` is found on PATH.
bool HaveTool(const std::string& program);

// Runs a shell command; returns its exit status. Standard output is captured
// into `output` when it is given, otherwise discarded with standard error.
int RunCommand(const std::string& command, std::vector<uint8_t>* output = nullptr);

// Quotes a path for the shell.
std::string ShellQuote(const std::filesystem::path& path);

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace kq::test
