// Runs setup.exe under Wine in the prefix that wine-prefix.sh made, and maps
// paths between Wine and this machine.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kq::testing {

struct WineRun {
  int ExitCode = -1;
  // The texts the program sent to the debugger output, in order.
  std::vector<std::string> DebugOutput;
};

class WinePrefix {
 public:
  // Reads the prefix's notes; raises std::runtime_error when it was not made.
  // `loader` is the Wine loader that runs programs in it.
  WinePrefix(std::filesystem::path prefix, std::string loader);

  // Runs `program` with its folder as the working folder and `environment`
  // ("NAME=value" items) added, headless, bounded by a time-out.
  WineRun Run(const std::filesystem::path& program,
              const std::vector<std::string>& environment = {}) const;

  // Wine's name for a path of this machine (drive Z:), and back for names on
  // drives C: and Z:.
  static std::string ToWine(const std::filesystem::path& path);
  std::filesystem::path FromWine(const std::string& path) const;

  const std::string& TempFolder() const { return tempFolder_; }  // Wine's name, with backslash
  std::filesystem::path TempFolderHere() const { return FromWine(tempFolder_); }
  std::filesystem::path WindowsFolderHere() const { return prefix_ / "drive_c/windows"; }

 private:
  std::filesystem::path prefix_;
  std::string loader_;
  std::string tempFolder_;
};

// Undoes Wine's quoting of a debug string: \n, \r, \t, \\, \" and \xHH.
std::string UnquoteDebugString(const std::string& quoted);

}  // namespace kq::testing
