// Where an entry's content comes from: bytes held in memory or a file on
// disk, read front to back as a stream, and again from the start when the
// writer has to store an entry after all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/hostfiles/SystemFile.h"

namespace kq {

class ContentReader {
 public:
  virtual ~ContentReader() = default;
  // Reads up to `count` bytes; 0 at the end. Raises Exception on a failed read.
  virtual size_t Read(uint8_t* buffer, size_t count) = 0;
};

class ContentSource {
 public:
  virtual ~ContentSource() = default;
  virtual std::unique_ptr<ContentReader> Open() const = 0;
  // The file's path, or empty for content in memory.
  virtual std::string Label() const { return {}; }
};

std::unique_ptr<ContentSource> MemoryContent(std::vector<uint8_t> bytes);
// A regular file. With `expected` (as StatPath found it), a file that is no
// longer that file, or has changed since, is refused when it is opened.
std::unique_ptr<ContentSource> FileContent(std::filesystem::path path,
                                           std::optional<FileInfo> expected = {});

}  // namespace kq
