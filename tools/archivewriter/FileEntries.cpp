/*
 * Turns collected source files into writer calls. AddSourceFiles first runs CheckSourceFileLimits
 * over the whole list. It then gives each file to ArchiveWriter::AddFile in list order, with a
 * stamp and attributes read from disk at that moment, and calls the optional hooks around each
 * file.
 */
#include "tools/archivewriter/FileEntries.h"

#include <chrono>
#include <system_error>

#include "tools/archivewriter/DosDateTime.h"

namespace fs = std::filesystem;

namespace kq {

uint32_t FileDosDateTime(const fs::path& path) {
  std::error_code ec;
  const fs::file_time_type stamp = fs::last_write_time(path, ec);
  // A time that cannot be read gives the earliest stamp rather than an error.
  if (ec) return kEarliestDosDateTime;
  const auto system = std::chrono::file_clock::to_sys(stamp);
  return DosDateTimeForArchive(std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(system)));
}

uint16_t FileAttributes(const fs::path& path) {
  std::error_code ec;
  const fs::perms perms = fs::status(path, ec).permissions();
  // Only the owner's write bit counts, and a failed status leaves the file writable: mode 0444
  // gives 0x21, 0644 gives 0x20.
  const bool readOnly = !ec && (perms & fs::perms::owner_write) == fs::perms::none;
  return static_cast<uint16_t>(kAttributeArchive | (readOnly ? kAttributeReadOnly : 0));
}

void CheckSourceFileLimits(const std::vector<SourceFile>& files) {
  // Sizes first, named by the files themselves; then the sum and the names.
  for (const SourceFile& f : files) {
    if (f.info.size > kLargestEntry) {
      throw Exception(f.path.string() + ": " + std::to_string(f.info.size) +
                      " bytes, more than an archive entry can hold (" +
                      std::to_string(kLargestEntry) + " bytes, 2 GiB - 1)");
    }
  }
  std::vector<EntryPlan> plans;
  plans.reserve(files.size());
  // The plans carry the sizes recorded at collection, not a fresh look at the disk.
  for (const SourceFile& file : files) plans.push_back({file.name, SourceFileSize(file)});
  CheckArchiveLimits(plans);
}

void AddSourceFiles(ArchiveWriter& writer, const std::vector<SourceFile>& files,
                    const std::function<void(const SourceFile&)>& onFile,
                    const std::function<void(const SourceFile&)>& onAdded) {
  // Checked before the loop, so no entry is added when any file breaks a limit.
  CheckSourceFileLimits(files);
  for (const SourceFile& file : files) {
    if (onFile) onFile(file);
    writer.AddFile(file.name, file.path, file.info, FileDosDateTime(file.path),
                   FileAttributes(file.path));
    if (onAdded) onAdded(file);
  }
}

}  // namespace kq
