// Writes a self-extracting setup file until the packing tool's build step is
// at hand:
//   kq_make_setup <out.exe> <launcher image> <installer engine> <payload folder>
// Block 1 carries the engine as "Installer\KQInstall.exe", block 2 every file
// of the payload folder under its relative path; all as LZH5 entries.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/launcher/SetupLayout.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  using namespace kq::testing;
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <out.exe> <launcher image> <engine> <payload folder>\n",
                 argv[0]);
    return 2;
  }
  try {
    const Bytes block1 = BuildArchive(
        {{"Installer\\KQInstall.exe", ReadFileBytes(argv[3]), kq::kMethodLh5, std::nullopt}});
    const fs::path payload = argv[4];
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(payload))
      if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<EntrySpec> entries;
    for (const fs::path& file : files) {
      std::string name = fs::relative(file, payload).string();
      std::replace(name.begin(), name.end(), '/', '\\');
      entries.push_back({name, ReadFileBytes(file.string()), kq::kMethodLh5, std::nullopt});
    }
    WriteFileBytes(argv[1], BuildSetupFile(ReadFileBytes(argv[2]), block1, BuildArchive(entries)));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kq_make_setup: %s\n", e.what());
    return 1;
  }
  return 0;
}
