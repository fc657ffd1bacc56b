/*
 * Walks the given paths depth-first and turns every regular file found into a SourceFile. Its
 * entry name is built from the file names along the path, written in the archive's code page.
 * Collector holds the output, the code page and the stack of folder identities from the top folder
 * to the current one, which is how a link back into an ancestor is caught. Only folder listings
 * are read here; file contents are read only by ReadFileBytes.
 */
#include "tools/hostfiles/FileSources.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "archive/ArchiveFormat.h"

namespace fs = std::filesystem;

namespace kq {
namespace {

// A file name from disk (UTF-8) as one part of an entry name in the
// archive's code page.
std::string EntryNamePart(const fs::path& path, CodePage page) {
  const std::u8string utf8 = path.filename().u8string();
  const std::string_view text(reinterpret_cast<const char*>(utf8.data()), utf8.size());
  // The check runs on the UTF-8 bytes, before conversion, since entry names split folders at
  // backslashes.
  if (text.find('\\') != std::string_view::npos) {
    throw Exception(path.string() +
                    ": the name holds a backslash, which would make a folder in the archive; "
                    "rename the file");
  }
  std::optional<std::string> name = Utf8ToCodePage(text, page);
  if (!name) {
    throw Exception(path.string() + ": the name cannot be written in code page " +
                    CodePageName(page) + "; rename the file or choose another with --codepage");
  }
  return std::move(*name);
}

class Collector {
 public:
  Collector(SourceFiles& out, CodePage page) : out_(out), page_(page) {}

  // Adds what `path` is, found with `info`, under `name`.
  void Add(const fs::path& path, const FileInfo& info, const std::string& name) {
    switch (info.kind) {
      case FileKind::Regular:
        out_.files.push_back({path, name, info});
        break;
      case FileKind::Folder:
        // The trailing backslash makes each child's name a path such as "docs\a.txt".
        AddFolder(path, info, name + "\\");
        break;
      case FileKind::Special:
        Skip(path, "a " + info.specialKind + ", not a regular file");
        break;
      case FileKind::Link:
      case FileKind::Missing:
        Skip(path, "a symbolic link to nothing");
        break;
    }
  }

  void AddFolder(const fs::path& folder, const FileInfo& info, const std::string& prefix) {
    // Only the folders on the current path are compared, so one folder reached by two separate
    // routes is walked, and named, twice.
    if (std::find(walking_.begin(), walking_.end(), info.identity) != walking_.end()) {
      Skip(folder, "a link back into a folder being packed");
      return;
    }
    walking_.push_back(info.identity);
    out_.folders.push_back(info.identity);
    std::vector<fs::path> children;
    std::error_code ec;
    // Listing stops at the first error, which then raises. Children are sorted by file name so the
    // order does not depend on the system's listing order.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      children.push_back(it->path());
    }
    if (ec) throw EFileError("Cannot read folder", folder.string(), ec.value());
    std::sort(children.begin(), children.end(),
              [](const auto& a, const auto& b) { return a.filename() < b.filename(); });
    for (const fs::path& child : children) {
      Add(child, StatPath(child), prefix + EntryNamePart(child, page_));
    }
    walking_.pop_back();
  }

 private:
  void Skip(const fs::path& path, const std::string& why) {
    out_.warnings.push_back(path.string() + ": " + why + "; left out");
  }

  SourceFiles& out_;
  CodePage page_;
  std::vector<FileIdentity> walking_;  // the folders from the top to the current one
};

}  // namespace

SourceFiles CollectSourceFiles(const std::vector<fs::path>& paths, const std::string& prefix,
                               CodePage page) {
  SourceFiles sources;
  Collector collector(sources, page);
  for (const fs::path& path : paths) {
    const FileInfo info = StatPath(path);
    // A path that is missing only when links are followed is a broken link. It goes on to Add,
    // which leaves it out with a warning.
    if (info.kind == FileKind::Missing && StatPath(path, false).kind == FileKind::Missing) {
      throw EFileError("Cannot open file", path.string(), ENOENT);
    }
    const fs::path filename = path.filename();
    // "docs/" has an empty file name and "docs/." has ".", so both put the folder's contents under
    // `prefix` alone.
    const bool contentsOnly = filename.empty() || filename == ".";
    if (info.kind == FileKind::Folder && contentsOnly) {
      collector.AddFolder(path, info, prefix);
    } else {
      collector.Add(path, info, prefix + EntryNamePart(path, page));
    }
  }
  return sources;
}

int64_t TotalFileSize(const std::vector<SourceFile>& files) {
  int64_t total = 0;
  for (const SourceFile& f : files) total += f.info.size;
  return total;
}

std::vector<uint8_t> ReadFileBytes(const fs::path& path) {
  const FileInfo info = StatPath(path);
  if (info.kind == FileKind::Missing) throw EFileError("Cannot open file", path.string(), ENOENT);
  // The size checked here is the one seen now, not the one recorded at collection.
  if (info.size > kLargestEntry) {
    throw Exception(path.string() + ": " + std::to_string(info.size) + " bytes, more than " +
                    std::to_string(kLargestEntry) + " bytes (2 GiB - 1)");
  }
  return ReadWholeFile(path, info, kLargestEntry);
}

int64_t SourceFileSize(const SourceFile& file) {
  return file.info.size;
}

}  // namespace kq
