// Writes a self-extracting setup file until the packing tool's build step is
// at hand:
//   kq_make_setup <out.exe> <launcher image> <installer engine> [<entry name>=<file> ...]
// Block 1 carries the engine as "Installer\KQInstall.exe", block 2 the named
// files; all as LZH5 entries.
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/launcher/SetupLayout.h"

int main(int argc, char** argv) {
  using namespace kq::testing;
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: %s <out.exe> <launcher image> <engine> [<entry name>=<file> ...]\n",
                 argv[0]);
    return 2;
  }
  try {
    const Bytes block1 = BuildArchive(
        {{"Installer\\KQInstall.exe", ReadFileBytes(argv[3]), kq::kMethodLh5, std::nullopt}});
    std::vector<EntrySpec> files;
    for (int i = 4; i < argc; ++i) {
      const std::string arg = argv[i];
      const size_t eq = arg.find('=');
      if (eq == std::string::npos || eq == 0) throw std::invalid_argument("bad entry: " + arg);
      files.push_back(
          {arg.substr(0, eq), ReadFileBytes(arg.substr(eq + 1)), kq::kMethodLh5, std::nullopt});
    }
    WriteFileBytes(argv[1], BuildSetupFile(ReadFileBytes(argv[2]), block1, BuildArchive(files)));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kq_make_setup: %s\n", e.what());
    return 1;
  }
  return 0;
}
