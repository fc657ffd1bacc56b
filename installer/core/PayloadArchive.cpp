#include "installer/core/PayloadArchive.h"

#include <algorithm>

#include "archive/EntryNames.h"
#include "installer/core/InstallerErrors.h"
#include "installer/product/Text.h"
#include "layout/MarkerSearch.h"
#include "layout/SetupLayout.h"
#include "runtime/MemoryStream.h"

namespace kq {
namespace {

// A read-only view of `length` bytes of an owned stream from `start`.
class BlockStream : public TStream {
 public:
  BlockStream(std::unique_ptr<TStream> inner, int64_t start, int64_t length)
      : inner_(std::move(inner)), start_(start), length_(length) {}
  int32_t Read(void* buffer, int32_t count) override {
    const int64_t left = length_ - position_;
    if (count <= 0 || left <= 0) return 0;
    if (inner_->Seek(start_ + position_, SeekOrigin::Beginning) != start_ + position_) return 0;
    const int32_t n = inner_->Read(buffer, static_cast<int32_t>(std::min<int64_t>(count, left)));
    position_ += std::max(n, 0);
    return std::max(n, 0);
  }
  int32_t Write(const void*, int32_t) override { return 0; }
  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    const int64_t base = origin == SeekOrigin::Beginning ? 0
                         : origin == SeekOrigin::Current ? position_
                                                         : length_;
    position_ = std::max<int64_t>(0, base + offset);
    return position_;
  }
  int64_t Size() override { return length_; }

 private:
  std::unique_ptr<TStream> inner_;
  int64_t start_;
  int64_t length_;
  int64_t position_ = 0;
};

// Passes writes on, counting and summing the bytes, and reports the count.
class SummingStream : public TStream {
 public:
  SummingStream(TStream& inner, FunctionRef<void(int64_t)> onWrite)
      : inner_(inner), onWrite_(onWrite) {}
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void* buffer, int32_t count) override {
    const int32_t n = inner_.Write(buffer, count);
    if (n <= 0) return n;
    written_ += n;
    sum_ = ByteSum({static_cast<const uint8_t*>(buffer), static_cast<size_t>(n)}, sum_);
    if (onWrite_) onWrite_(written_);
    return n;
  }
  int64_t Seek(int64_t, SeekOrigin) override { return written_; }
  int64_t Written() const { return written_; }
  uint32_t Sum() const { return sum_; }

 private:
  TStream& inner_;
  FunctionRef<void(int64_t)> onWrite_;
  int64_t written_ = 0;
  uint32_t sum_ = 0;
};

}  // namespace

std::unique_ptr<TStream> OpenPayloadBlock(InstallerPlatform& platform,
                                          const std::string& setupPath) {
  std::unique_ptr<TStream> file = platform.OpenForReading(setupPath);
  const MarkerSearch search = SearchForMarker(*file, SetupMarker());
  if (search.Offset() < 1)
    RaiseInstallError({"The setup file ", setupPath,
                       " carries nothing to install: it is damaged or not a setup file."});
  file->SetPosition(search.Offset());
  const BlockLength length1 = ReadBlockLength(*file);
  BlockLength length2;
  if (length1.complete && length1.value >= 0) {
    file->SetPosition(search.Offset() + int64_t{kBlockLengthSize} + length1.value);
    length2 = ReadBlockLength(*file);
  }
  const int64_t start = file->Position();
  if (!length2.complete || length2.value < 0 || start + length2.value > search.fileSize)
    RaiseInstallError({"The setup file ", setupPath,
                       " is damaged: its payload is cut short. Download it again."});
  return std::make_unique<BlockStream>(std::move(file), start, length2.value);
}

void PayloadWalk::Expand(TStream& out, Progress progress) {
  const EntryHeader& record = Record();
  bool cancelled = false;
  const int64_t expandedSize = std::max(record.ExpandedSize, 0);
  // Built-in methods report the share of input read through OnShowProgress;
  // an answer of -1 stops the decoder's input. Stored entries are copied
  // directly, so their progress comes from the bytes written.
  reader_.OnShowProgress = [&](int32_t& percentage) {
    if (progress && !progress(expandedSize * std::clamp(percentage, 0, 100) / 100)) {
      cancelled = true;
      percentage = -1;
    }
  };
  const auto onStoredWrite = [&](int64_t written) {
    if (record.Method == kMethodStored && progress && !progress(written)) {
      cancelled = true;
      throw EInstallCancelled();
    }
  };
  SummingStream summing(out, onStoredWrite);
  try {
    reader_.ExpandCurrent(walk_, summing);
  } catch (const Exception&) {
    if (cancelled) throw EInstallCancelled();
    throw;
  }
  if (cancelled) throw EInstallCancelled();
  // The reader leaves stored entries unchecked; their checksum is written all the same.
  if (record.Method == kMethodStored && static_cast<int32_t>(summing.Sum()) != record.Checksum) {
    if (record.LockFlag > 0) throw EInvalidKey();
    throw EBadChecksum();
  }
  if (summing.Written() != record.ExpandedSize)
    throw Exception(Join({"expanded to ", std::to_string(summing.Written()),
                          " bytes where the archive says ", std::to_string(record.ExpandedSize)}));
}

std::optional<std::vector<uint8_t>> ReadArchiveEntry(TStream& archive, const std::string& name,
                                                     int64_t sizeLimit) {
  archive.SetPosition(0);
  PayloadWalk walk(archive);
  while (walk.Next()) {
    if (!NamesMatch(walk.Name(), name)) continue;
    if (walk.Record().ExpandedSize > sizeLimit)
      RaiseInstallError(
          {"The setup file is damaged: its ", name, " is too large. Download it again."});
    TMemoryStream content;
    walk.Expand(content);
    return std::move(content.Bytes());
  }
  return std::nullopt;
}

}  // namespace kq
