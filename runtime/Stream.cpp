/*
 * Builds exact reads, exact writes, size measurement and copying on top of the three virtual
 * operations each stream supplies.
 */
#include "runtime/Stream.h"

#include <algorithm>
#include <memory>

#include "runtime/Exception.h"

namespace kq {

void TStream::ReadBuffer(void* buffer, int32_t count) {
  // A count of 0 never calls Read, so it succeeds even on a stream that is at its end.
  if (count != 0 && Read(buffer, count) != count) Raise<EReadError>();
}

void TStream::WriteBuffer(const void* buffer, int32_t count) {
  if (count != 0 && Write(buffer, count) != count) Raise<EWriteError>();
}

int64_t TStream::Size() {
  const int64_t here = Seek(0, SeekOrigin::Current);
  const int64_t end = Seek(0, SeekOrigin::End);
  // Returns the stream to the position it found, so measuring leaves the caller's position
  // unchanged.
  Seek(here, SeekOrigin::Beginning);
  return end;
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  const int64_t total = count;
  // The buffer is no larger than needed: copying 100000 bytes uses a piece of 61440 and then one
  // of 38560. A negative count makes pieceSize negative, so the method returns at once with
  // nothing copied.
  const auto pieceSize = static_cast<int32_t>(std::min<int64_t>(count, kCopyPieceSize));
  if (pieceSize <= 0) return total;
  auto piece = std::make_unique<uint8_t[]>(static_cast<size_t>(pieceSize));
  while (count > 0) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(count, pieceSize));
    source.ReadBuffer(piece.get(), n);
    WriteBuffer(piece.get(), n);
    count -= n;
  }
  return total;
}

}  // namespace kq
