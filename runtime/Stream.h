// Byte streams: a plain read that reports its count, exact reads and writes
// that raise, seeking, and the piecewise stream copy.
#pragma once

#include <cstdint>

namespace kq {

enum class SeekOrigin { Beginning, Current, End };

class TStream {
 public:
  virtual ~TStream() = default;
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Reads up to `count` bytes; returns how many arrived (0 at the end or when
  // the underlying read fails).
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  // Writes up to `count` bytes; returns how many were written.
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  // Moves the position; returns the new position.
  virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;

  // Reads exactly `count` bytes or raises EReadError.
  void ReadBuffer(void* buffer, int32_t count);
  // Writes exactly `count` bytes or raises EWriteError.
  void WriteBuffer(const void* buffer, int32_t count);

  int64_t Position() { return Seek(0, SeekOrigin::Current); }
  void SetPosition(int64_t position) { Seek(position, SeekOrigin::Beginning); }
  virtual int64_t Size();

  // Copies `count` bytes from `source` at both streams' current positions, in
  // pieces of at most kCopyPieceSize bytes, each read and written exactly. A
  // count of 0 copies the whole source from its first byte. Returns the count.
  int64_t CopyFrom(TStream& source, int64_t count);

  static constexpr int32_t kCopyPieceSize = 61440;
};

}  // namespace kq
