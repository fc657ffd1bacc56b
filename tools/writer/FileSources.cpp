/*
 * Turns paths on disk into entries. It walks the named files and folders into name-ordered entry
 * names, reads the stamps and attributes, checks the limits, and feeds the writer. AddSourceFiles
 * runs CheckSourceFileLimits over every file before it adds any, so a too-large set fails before
 * the first file is read.
 */
#include "tools/writer/FileSources.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/writer/DosDateTime.h"

namespace fs = std::filesystem;

namespace kq {
namespace {

std::string SystemReason(int error) {
  return std::strerror(error);
}

// Lists the whole folder first and fails on any listing error before recursing. Children are
// sorted by file name, so the entry order does not depend on the order the system lists them in.
// Subfolders extend the prefix with a backslash.
void AddFolder(const fs::path& folder, const std::string& prefix, std::vector<SourceFile>& out) {
  std::vector<fs::directory_entry> children;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    children.push_back(*it);
  }
  if (ec) throw Exception("Cannot read folder " + folder.string() + ": " + ec.message());
  std::sort(children.begin(), children.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const fs::directory_entry& child : children) {
    const std::string name = prefix + child.path().filename().string();
    if (child.is_directory()) {
      AddFolder(child.path(), name + "\\", out);
    } else {
      out.push_back({child.path(), name});
    }
  }
}

}  // namespace

std::vector<SourceFile> CollectSourceFiles(const std::vector<fs::path>& paths,
                                           const std::string& prefix) {
  std::vector<SourceFile> files;
  for (const fs::path& path : paths) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // fs::status follows links. A missing path gets the system's "no such file" reason, since no
    // error code is set then.
    if (ec || !fs::exists(status)) {
      throw Exception("Cannot open file " + path.string() + ": " +
                      (ec ? ec.message() : SystemReason(ENOENT)));
    }
    const fs::path filename = path.filename();
    // A path ending in a separator has an empty filename, and "docs/." has ".". For example,
    // "docs" gives "docs\a.txt", while "docs/" gives "a.txt".
    const bool contentsOnly = filename.empty() || filename == ".";
    if (fs::is_directory(status)) {
      AddFolder(path, contentsOnly ? prefix : prefix + filename.string() + "\\", files);
    } else {
      files.push_back({path, prefix + filename.string()});
    }
  }
  return files;
}

// A time that cannot be read falls back to the earliest MS-DOS stamp instead of failing. The file
// clock is converted to system time before becoming a time_t.
uint32_t FileDosDateTime(const fs::path& path) {
  std::error_code ec;
  const fs::file_time_type stamp = fs::last_write_time(path, ec);
  if (ec) return kEarliestDosDateTime;
  const auto system = std::chrono::file_clock::to_sys(stamp);
  return DosDateTimeForArchive(std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(system)));
}

uint16_t FileAttributes(const fs::path& path) {
  std::error_code ec;
  const fs::perms perms = fs::status(path, ec).permissions();
  // Only the owner's write bit is checked. A status error counts as writable.
  const bool readOnly = !ec && (perms & fs::perms::owner_write) == fs::perms::none;
  return static_cast<uint16_t>(kAttributeArchive | (readOnly ? kAttributeReadOnly : 0));
}

std::vector<uint8_t> ReadFileBytes(const fs::path& path) {
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file(std::fopen(path.string().c_str(), "rb"));
  if (!file) throw Exception("Cannot open file " + path.string() + ": " + SystemReason(errno));
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  // A read shorter than the 64 KiB buffer ends the loop. ferror then tells a read error apart from
  // the end of the file.
  for (;;) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
    bytes.insert(bytes.end(), buffer, buffer + n);
    if (n < sizeof buffer) break;
  }
  if (std::ferror(file.get())) {
    throw Exception("Cannot read file " + path.string() + ": " + SystemReason(errno));
  }
  return bytes;
}

// The size is asked of the file system each time this is called.
int64_t SourceFileSize(const SourceFile& file) {
  std::error_code ec;
  const auto size = fs::file_size(file.path, ec);
  if (ec) throw Exception("Cannot open file " + file.path.string() + ": " + ec.message());
  return static_cast<int64_t>(size);
}

void CheckSourceFileLimits(const std::vector<SourceFile>& files) {
  std::vector<EntryPlan> plans;
  plans.reserve(files.size());
  for (const SourceFile& file : files) plans.push_back({file.name, SourceFileSize(file)});
  CheckArchiveLimits(plans);
}

void AddSourceFiles(ArchiveWriter& writer, const std::vector<SourceFile>& files,
                    const std::function<void(const SourceFile&)>& onFile) {
  CheckSourceFileLimits(files);
  for (const SourceFile& file : files) {
    if (onFile) onFile(file);
    // The size is looked up again here, at the time the file's turn comes.
    writer.AddFile(file.name, file.path, SourceFileSize(file), FileDosDateTime(file.path),
                   FileAttributes(file.path));
  }
}

}  // namespace kq
