#include "tools/kqpack/Streams.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include "archive/ArchiveFormat.h"
#include "runtime/Exception.h"

namespace fs = std::filesystem;

namespace kq {

int32_t RegionStream::Read(void* buffer, int32_t count) {
  const int64_t left = length_ - position_;
  if (count <= 0 || left <= 0) return 0;
  const auto want = static_cast<int32_t>(std::min<int64_t>(count, left));
  if (inner_.Seek(start_ + position_, SeekOrigin::Beginning) != start_ + position_) return 0;
  const int32_t n = inner_.Read(buffer, want);
  if (n > 0) position_ += n;
  return n > 0 ? n : 0;
}

int64_t RegionStream::Seek(int64_t offset, SeekOrigin origin) {
  const int64_t base = origin == SeekOrigin::Beginning ? 0
                       : origin == SeekOrigin::Current ? position_
                                                       : length_;
  position_ = std::max<int64_t>(0, base + offset);
  return position_;
}

int32_t CountingStream::Write(const void* buffer, int32_t count) {
  const int32_t n = inner_ ? inner_->Write(buffer, count) : count;
  if (n <= 0) return n;
  written_ += n;
  sum_ = ByteSum({static_cast<const uint8_t*>(buffer), static_cast<size_t>(n)}, sum_);
  return n;
}

int32_t OStreamStream::Write(const void* buffer, int32_t count) {
  out_.write(static_cast<const char*>(buffer), count);
  if (!out_) return 0;
  written_ += count;
  return count;
}

AtomicOutputFile::AtomicOutputFile(fs::path target) : target_(std::move(target)) {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  const std::string suffix =
      ".kqpack-" + std::to_string(random()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
  temp_ = target_;
  temp_ += suffix;
  try {
    stream_ = std::make_unique<TFileStream>(temp_.string(), FileMode::Create);
  } catch (const EFCreateError&) {
    throw Exception("Cannot create file " + target_.string() + ": " + std::strerror(errno));
  }
}

AtomicOutputFile::~AtomicOutputFile() {
  stream_.reset();
  if (!committed_) {
    std::error_code ignored;
    fs::remove(temp_, ignored);
  }
}

void AtomicOutputFile::Commit() {
  stream_.reset();
  std::error_code ec;
  fs::rename(temp_, target_, ec);
#ifdef _WIN32
  if (ec && fs::exists(target_)) {
    std::error_code ignored;
    fs::remove(target_, ignored);
    ec.clear();
    fs::rename(temp_, target_, ec);
  }
#endif
  if (ec) throw Exception("Cannot create file " + target_.string() + ": " + ec.message());
  committed_ = true;
}

}  // namespace kq
