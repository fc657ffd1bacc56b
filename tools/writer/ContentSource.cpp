/*
 * Gives archive entries their content as sources that can be opened any number of times. Each Open
 * returns a new reader that starts at the first byte. Memory sources own their bytes. File sources
 * open the file anew on each Open.
 */
#include "tools/writer/ContentSource.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/Exception.h"

namespace kq {
namespace {

class MemoryReader : public ContentReader {
 public:
  explicit MemoryReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  // Returns fewer than count bytes only at the end, and 0 once everything has been read.
  size_t Read(uint8_t* buffer, size_t count) override {
    const size_t n = std::min(count, bytes_.size() - at_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, buffer);
    at_ += n;
    return n;
  }

 private:
  // A reference to the source's vector, so the source must outlive every reader it opened.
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

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

class FileReader : public ContentReader {
 public:
  // The wide-character path on Windows keeps non-ANSI file names openable. A failure to open is
  // raised here, at Open, with the system's reason.
  explicit FileReader(const std::filesystem::path& path) : path_(path) {
#ifdef _WIN32
    file_.reset(_wfopen(path.c_str(), L"rb"));
#else
    file_.reset(std::fopen(path.c_str(), "rb"));
#endif
    if (!file_) throw Exception("Cannot open file " + path.string() + ": " + std::strerror(errno));
  }
  // A short count alone means end of file. Only ferror turns it into an exception.
  size_t Read(uint8_t* buffer, size_t count) override {
    const size_t n = std::fread(buffer, 1, count, file_.get());
    if (n < count && std::ferror(file_.get())) {
      throw Exception("Cannot read file " + path_.string() + ": " + std::strerror(errno));
    }
    return n;
  }

 private:
  std::filesystem::path path_;
  std::unique_ptr<std::FILE, FileCloser> file_;
};

// The file is not touched until Open, so it is read as it is then, not when the source was made.
class FileSource : public ContentSource {
 public:
  explicit FileSource(std::filesystem::path path) : path_(std::move(path)) {}
  std::unique_ptr<ContentReader> Open() const override {
    return std::make_unique<FileReader>(path_);
  }
  std::string Label() const override { return path_.string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace

std::unique_ptr<ContentSource> MemoryContent(std::vector<uint8_t> bytes) {
  return std::make_unique<MemorySource>(std::move(bytes));
}

std::unique_ptr<ContentSource> FileContent(std::filesystem::path path) {
  return std::make_unique<FileSource>(std::move(path));
}

}  // namespace kq
