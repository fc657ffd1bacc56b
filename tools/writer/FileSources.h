// Files on disk as archive entries: which files a list of paths names, under
// which entry names, with which time stamps and attributes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/CodePages.h"
#include "tools/writer/ArchiveWriter.h"
#include "tools/writer/SystemFile.h"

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

// The file's modification time as an MS-DOS stamp (see DosDateTimeForArchive).
uint32_t FileDosDateTime(const std::filesystem::path& path);
// 0x20 (archive), plus 0x01 when the file is read-only.
uint16_t FileAttributes(const std::filesystem::path& path);
// The whole of a regular file of at most 2 GiB - 1 bytes; raises Exception
// with the system's reason on failure.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);

// The file's size as it was collected.
int64_t SourceFileSize(const SourceFile& file);
// Refuses, before any byte is read, a file larger than an archive entry can
// be (named by its path), and what else CheckArchiveLimits refuses: files
// that together exceed what one archive holds, names that are too long.
void CheckSourceFileLimits(const std::vector<SourceFile>& files);

// Adds the files to the writer after checking their limits; `onFile` (when
// set) is called before each. The files are read when their turn comes; a
// file that is no longer the one collected, or changes, is refused.
void AddSourceFiles(ArchiveWriter& writer, const std::vector<SourceFile>& files,
                    const std::function<void(const SourceFile&)>& onFile = {});

}  // namespace kq
