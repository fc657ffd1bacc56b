// kq-expand: expands every entry of a KQInstall archive into files below a
// folder, printing each entry's progress, and reports a failure by the
// error's class and message.
//
//   kq-expand ARCHIVE FOLDER
//
// Exit codes: 0 done, 1 the archive or a file failed, 2 bad usage.
#include <filesystem>
#include <iostream>
#include <string>

#include "archive/EntryNames.h"
#include "archive/InstCompress.h"
#include "runtime/Exception.h"
#include "runtime/FileStream.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: kq-expand ARCHIVE FOLDER\n";
    return 2;
  }
  const std::string archiveName = argv[1];
  const fs::path folder = argv[2];

  kq::TKQInstCompress reader;
  std::string entry;  // the entry being expanded, for progress and errors
  reader.OnShowProgress = [&entry](int32_t& percentDone) {
    std::cout << entry << ": " << percentDone << "%\n";
  };
  int status = 0;
  try {
    kq::TFileStream archive(archiveName, kq::FileMode::OpenReadShared);
    kq::EntryCursor walk = reader.StartWalk(archive);
    while (walk.Next()) {
      entry = walk.Entry().name;
      // Names come from the archive: only relative paths that stay below the
      // folder become files.
      if (const char* reason = kq::UnsafeNameReason(entry)) {
        std::cerr << "kq-expand: " << entry << ": skipped: " << reason << "\n";
        status = 1;
        continue;
      }
      fs::path target = folder;
      for (const std::string& part : kq::NameParts(entry)) target /= part;
      fs::create_directories(target.parent_path());
      kq::TFileStream output(target.string(), kq::FileMode::Create);
      reader.ExpandCurrent(walk, output);
    }
  } catch (const kq::Exception& e) {
    // The reader's errors carry the name of their class and a fixed message.
    std::cerr << "kq-expand: " << (entry.empty() ? archiveName : entry) << ": " << e.ClassName()
              << ": " << e.Message() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "kq-expand: " << (entry.empty() ? archiveName : entry) << ": " << e.what() << "\n";
    return 1;
  }
  return status;
}
