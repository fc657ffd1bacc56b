/*
 * Supplies entry content to the writer from memory or from a file, through sources that can be
 * opened any number of times, each Open giving a fresh reader at the first byte. Memory readers
 * read from the vector their source owns; file readers check the file when opened and again at its
 * end, and raise when it is not the file the caller saw or has changed while read.
 */
#include "tools/archivewriter/ContentSource.h"

#include <algorithm>

#include "runtime/Exception.h"
#include "tools/hostfiles/SystemFile.h"

namespace kq {
namespace {

class MemoryReader : public ContentReader {
 public:
  // Keeps a reference, so the reader must not outlive the source that owns the vector.
  explicit MemoryReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  size_t Read(uint8_t* buffer, size_t count) override {
    // `at_` never passes the size, so this cannot underflow; at the end it gives 0.
    const size_t n = std::min(count, bytes_.size() - at_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, buffer);
    at_ += n;
    return n;
  }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
};

class MemorySource : public ContentSource {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::unique_ptr<ContentReader> Open() const override {
    return std::make_unique<MemoryReader>(bytes_);
  }

 private:
  std::vector<uint8_t> bytes_;
};

// A file opened as SystemFile opens it (a FIFO, device or socket is refused
// without waiting on it). When the caller looked at the file before, it must
// still be that file, unchanged; and it must not change while it is read.
class FileReader : public ContentReader {
 public:
  FileReader(const std::filesystem::path& path, const std::optional<FileInfo>& expected)
      : file_(path), opened_(file_.Info()) {
    if (expected && (opened_.identity != expected->identity || opened_.size != expected->size ||
                     opened_.modifiedNs != expected->modifiedNs)) {
      throw Changed();
    }
  }
  size_t Read(uint8_t* buffer, size_t count) override {
    // Capped at 1 GiB so the count fits the int32_t that SystemFile reads with; a larger request
    // just returns fewer bytes.
    const auto chunk = static_cast<int32_t>(std::min<size_t>(count, 1 << 30));
    const int32_t n = file_.Read(buffer, chunk);
    // Only at the end is the file looked at again; a changed size or modification time then raises
    // instead of returning 0.
    if (n == 0 && count != 0) {
      const FileInfo now = file_.Info();
      if (now.size != opened_.size || now.modifiedNs != opened_.modifiedNs) throw Changed();
    }
    return static_cast<size_t>(n);
  }

 private:
  Exception Changed() const {
    return Exception(file_.Path().string() + ": changed while it was being packed; pack it again");
  }

  SystemFile file_;
  FileInfo opened_;
};

class FileSource : public ContentSource {
 public:
  FileSource(std::filesystem::path path, std::optional<FileInfo> expected)
      : path_(std::move(path)), expected_(std::move(expected)) {}
  std::unique_ptr<ContentReader> Open() const override {
    // Each Open compares against `expected` again, so a second read for storing refuses a file
    // replaced in between.
    return std::make_unique<FileReader>(path_, expected_);
  }
  std::string Label() const override { return path_.string(); }

 private:
  std::filesystem::path path_;
  std::optional<FileInfo> expected_;
};

}  // namespace

std::unique_ptr<ContentSource> MemoryContent(std::vector<uint8_t> bytes) {
  return std::make_unique<MemorySource>(std::move(bytes));
}

std::unique_ptr<ContentSource> FileContent(std::filesystem::path path,
                                           std::optional<FileInfo> expected) {
  return std::make_unique<FileSource>(std::move(path), std::move(expected));
}

}  // namespace kq
