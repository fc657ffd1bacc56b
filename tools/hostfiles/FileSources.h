// Files on disk that are to become archive entries: which files a list of
// paths names, and under which entry names. How they go into an archive is
// in tools/archivewriter/FileEntries.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/CodePages.h"
#include "tools/hostfiles/SystemFile.h"

namespace kq {

struct SourceFile {
  std::filesystem::path path;
  std::string name;  // entry name, parts separated by backslashes
  FileInfo info;     // as the file was when it was collected
};

struct SourceFiles {
  std::vector<SourceFile> files;
  // Every folder walked, so that an output can be kept out of them.
  std::vector<FileIdentity> folders;
  // Paths left out (FIFOs, devices, sockets, broken links, link loops), each
  // with the reason.
  std::vector<std::string> warnings;
};

// The files that `paths` name, each with its entry name:
// - a file is stored under its own file name;
// - a folder is stored with its name as the first part ("docs\a.txt"), or,
//   when the path ends in a separator or in ".", with its contents at the top
//   ("a.txt").
// Folders are walked recursively in name order; folders themselves are not
// stored. Links are followed, except one that leads back into a folder being
// walked. `prefix`, when not empty, goes in front of every name. Nothing but
// the folders is opened: files that are not regular are left out with a
// warning and are never read. File names (UTF-8) are written in the code
// page `page`; a name it cannot represent, or one that holds a backslash,
// is refused.
SourceFiles CollectSourceFiles(const std::vector<std::filesystem::path>& paths,
                               const std::string& prefix = {},
                               CodePage page = CodePage::Windows1252);

// The sum of the files' sizes as they were collected.
int64_t TotalFileSize(const std::vector<SourceFile>& files);

// The whole of a regular file of at most 2 GiB - 1 bytes; raises Exception
// with the system's reason on failure.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);

// The file's size as it was collected.
int64_t SourceFileSize(const SourceFile& file);
}  // namespace kq
