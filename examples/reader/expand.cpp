// kq-expand: expands entries of a KQInstall archive into files below a
// folder, printing each entry's progress, and reports a failure by the
// error's class and message.
//
//   kq-expand ARCHIVE FOLDER NAME...
//
// Exit codes: 0 done, 1 the archive or a file failed, 2 bad usage.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>

#include "archive/InstCompress.h"
#include "runtime/Exception.h"
#include "runtime/FileStream.h"

namespace fs = std::filesystem;

// An entry name such as "Docs\Guide.txt" as a path below `folder`.
fs::path OutputPath(const fs::path& folder, std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return folder / name;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: kq-expand ARCHIVE FOLDER NAME...\n";
    return 2;
  }
  const std::string archive = argv[1];
  const fs::path folder = argv[2];

  kq::TKQInstCompress reader;
  std::string entry;
  reader.OnShowProgress = [&entry](int32_t& percentDone) {
    std::cout << entry << ": " << percentDone << "%\n";
  };
  try {
    for (int i = 3; i < argc; ++i) {
      entry = argv[i];
      const fs::path target = OutputPath(folder, entry);
      fs::create_directories(target.parent_path());
      kq::TFileStream output(target.string(), kq::FileMode::Create);
      reader.ExpandFile(archive, output, entry);
    }
  } catch (const kq::Exception& e) {
    // The reader's errors carry the name of their class and a fixed message.
    std::cerr << "kq-expand: " << entry << ": " << e.ClassName() << ": " << e.Message() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "kq-expand: " << entry << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
