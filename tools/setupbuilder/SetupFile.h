// Building a setup file from files on disk: the launcher stub with the
// product's resources, block 1 (the installer engine, the further engine files
// and the product file with its license), block 2 (the payload: a folder
// packed, or an archive taken as it is once every entry tests good).
// Everything is checked before the output is written; the output is written
// under a temporary name and takes its own only once it reads back as the
// launcher reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "runtime/Exception.h"
#include "tools/archivecheck/ArchiveReading.h"
#include "tools/archivewriter/ArchiveWriter.h"
#include "tools/hostfiles/FileSources.h"
#include "tools/peimage/PeImageEditor.h"

namespace kq {

struct SetupFileOptions {
  std::filesystem::path stub;    // the launcher image
  std::filesystem::path engine;  // the installer engine
  // Further files and folders for block 1, under "Installer\".
  std::vector<std::filesystem::path> engineFiles;
  // The product file; it and the license it names go into block 1, and its
  // name, publisher and version fill what `version` leaves empty.
  std::optional<std::filesystem::path> product;
  // A folder, whose contents are packed; or an archive, taken as it is.
  std::filesystem::path payload;
  std::filesystem::path output;
  // How block 2 is packed; block 1 is packed the same way without a key.
  WriterOptions writer;
  // What goes into the launcher's resources.
  std::optional<std::filesystem::path> icon;  // an icon file (.ico)
  VersionDetails version;
  std::optional<ExecutionLevel> level;
  bool allowEmptyPayload = false;
  // Take the x86-64 launcher build (for tests under 64-bit Wine).
  bool allowX64Stub = false;
  // Replace an existing output that is not a setup file.
  bool replaceOtherFile = false;
};

// What was written.
struct SetupFileReport {
  size_t stubSize = 0;  // the launcher with its resources
  int32_t block1Length = 0;
  size_t block1Entries = 0;
  int32_t block2Length = 0;
  // The entries packed from a payload folder; none for an archive taken as it is.
  std::optional<size_t> block2Entries;
  // The license files and how each was read ("...: Windows-1252, stored as
  // UTF-8"), one a line; empty without one.
  std::string license;
};

// What the build tells as it goes; by default nothing is done with it.
class SetupFileEvents {
 public:
  virtual ~SetupFileEvents() = default;
  // A path left out while files were collected, with the reason.
  virtual void FileLeftOut(const std::string&) {}
  // A failure found in a payload archive: of an entry, or of the archive as
  // a whole (`entry` null).
  virtual void PayloadArchiveFailure(const ListedEntry*, const std::string&) {}
  // The checks are done and packing starts: files of `totalBytes` in all.
  virtual void PackingStarts(int64_t) {}
  // A file before it goes into the writer, and after.
  virtual void FileStarts(const SourceFile&) {}
  virtual void FileAdded(const SourceFile&) {}
  // Every block is written.
  virtual void PackingEnds() {}
};

// Options that cannot go together.
class ESetupOptionsError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "ESetupOptionsError"; }
};

// Builds the setup file `options.output`. Raises ESetupOptionsError for
// options that cannot go together, and Exception naming the file and the
// fault for everything else; the output is then left as it was.
SetupFileReport BuildSetupFile(const SetupFileOptions& options, SetupFileEvents& events);
SetupFileReport BuildSetupFile(const SetupFileOptions& options);

}  // namespace kq
