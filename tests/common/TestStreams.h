// Streams that record or shape what the code under test does with them.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "runtime/MemoryStream.h"

namespace kq::test {

// A memory stream that records the size of every read and write request.
class RecordingStream : public TMemoryStream {
 public:
  using TMemoryStream::TMemoryStream;
  int32_t Read(void* buffer, int32_t count) override {
    reads.push_back(count);
    return TMemoryStream::Read(buffer, count);
  }
  int32_t Write(const void* buffer, int32_t count) override {
    writes.push_back(count);
    return writeRefused ? 0 : TMemoryStream::Write(buffer, count);
  }
  std::vector<int32_t> reads;
  std::vector<int32_t> writes;
  bool writeRefused = false;
};

// Counts what is written, keeping nothing, so that gigabytes of output cost
// no memory.
class NullStream : public TStream {
 public:
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void*, int32_t count) override {
    written += count;
    return count;
  }
  int64_t Seek(int64_t, SeekOrigin) override { return written; }
  int64_t written = 0;
};

// A memory stream whose failReadAt-th read or failWriteAt-th write (counting
// from 1; 0 for none) fails as a file's does: the read delivers nothing, the
// write takes nothing. Every other call works as usual.
class FailingStream : public TMemoryStream {
 public:
  using TMemoryStream::TMemoryStream;
  int32_t Read(void* buffer, int32_t count) override {
    if (++reads == failReadAt) return Fail();
    return TMemoryStream::Read(buffer, count);
  }
  int32_t Write(const void* buffer, int32_t count) override {
    if (++writes == failWriteAt) return Fail();
    return TMemoryStream::Write(buffer, count);
  }
  bool Failed() const { return failedAt >= 0; }

  int failReadAt = 0;
  int failWriteAt = 0;
  int reads = 0;
  int writes = 0;
  int64_t failedAt = -1;  // the position at the failed call

 private:
  int32_t Fail() {
    failedAt = Position();
    return 0;
  }
};

// An endless read-only stream whose byte i is pattern(i).
class GeneratedStream : public TStream {
 public:
  explicit GeneratedStream(std::function<uint8_t(int64_t)> pattern)
      : pattern_(std::move(pattern)) {}
  int32_t Read(void* buffer, int32_t count) override {
    auto* bytes = static_cast<uint8_t*>(buffer);
    for (int32_t i = 0; i < count; ++i) bytes[i] = pattern_(position_++);
    return count;
  }
  int32_t Write(const void*, int32_t) override { return 0; }
  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    position_ = origin == SeekOrigin::Current ? position_ + offset : offset;
    return position_;
  }

 private:
  std::function<uint8_t(int64_t)> pattern_;
  int64_t position_ = 0;
};

inline std::vector<uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

}  // namespace kq::test
