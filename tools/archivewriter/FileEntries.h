// Files collected from disk (tools/hostfiles/FileSources.h) as entries of an
// archive being written: their time stamps and attributes, the format's limits
// checked before any byte is read, and their turn in the writer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "tools/archivewriter/ArchiveWriter.h"
#include "tools/hostfiles/FileSources.h"

namespace kq {

// The file's modification time as an MS-DOS stamp (see DosDateTimeForArchive).
uint32_t FileDosDateTime(const std::filesystem::path& path);
// 0x20 (archive), plus 0x01 when the file is read-only.
uint16_t FileAttributes(const std::filesystem::path& path);

// Refuses, before any byte is read, a file larger than an archive entry can
// be (named by its path), and what else CheckArchiveLimits refuses: files
// that together exceed what one archive holds, names that are too long.
void CheckSourceFileLimits(const std::vector<SourceFile>& files);

// Adds the files to the writer after checking their limits; `onFile` and
// `onAdded` (when set) are called before and after each. The files are read
// when their turn comes; a file that is no longer the one collected, or
// changes, is refused.
void AddSourceFiles(ArchiveWriter& writer, const std::vector<SourceFile>& files,
                    const std::function<void(const SourceFile&)>& onFile = {},
                    const std::function<void(const SourceFile&)>& onAdded = {});

}  // namespace kq
