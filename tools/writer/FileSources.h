// Files on disk as archive entries: which files a list of paths names, under
// which entry names, with which time stamps and attributes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/writer/ArchiveWriter.h"

namespace kq {

struct SourceFile {
  std::filesystem::path path;
  std::string name;  // entry name, parts separated by backslashes
};

// The files that `paths` name, each with its entry name:
// - a file is stored under its own file name;
// - a folder is stored with its name as the first part ("docs\a.txt"), or,
//   when the path ends in a separator or in ".", with its contents at the top
//   ("a.txt").
// Folders are walked recursively in name order; folders themselves are not
// stored. `prefix`, when not empty, goes in front of every name.
std::vector<SourceFile> CollectSourceFiles(const std::vector<std::filesystem::path>& paths,
                                           const std::string& prefix = {});

// The file's modification time as an MS-DOS stamp (see DosDateTimeForArchive).
uint32_t FileDosDateTime(const std::filesystem::path& path);
// 0x20 (archive), plus 0x01 when the file is read-only.
uint16_t FileAttributes(const std::filesystem::path& path);
// The whole file; raises Exception with the system's reason on failure.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);

// The file's size; raises Exception when it cannot be read.
int64_t SourceFileSize(const SourceFile& file);
// Refuses files that one archive cannot hold (CheckArchiveLimits), before
// anything is written.
void CheckSourceFileLimits(const std::vector<SourceFile>& files);

// Adds the files to the writer after checking their limits; `onFile` (when
// set) is called before each. The files are read when their turn comes.
void AddSourceFiles(ArchiveWriter& writer, const std::vector<SourceFile>& files,
                    const std::function<void(const SourceFile&)>& onFile = {});

}  // namespace kq
