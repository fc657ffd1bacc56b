// The output side of an LZ decoder: the sliding window, kept as history in
// front of a linear work area so that matches copy without wrapping, and the
// handing of finished bytes to the port. The decoder writes at a pointer of
// its own (a local, so that its byte stores cannot alias the decoder's state)
// and hands stretches of symbols to Expand, which slides the window and stops
// at the expanded size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codecs/common/CodecPort.h"

namespace kq {

template <CodecPort Port, size_t kWindowSize, size_t kWorkSize, size_t kMaxMatch>
class LzWindow {
 public:
  explicit LzWindow(Port& port) : port_(port) {}

  // A match copies in steps of kCopyStep bytes and may write up to
  // kCopyStep - 1 bytes past its end; a match may start at the last byte of
  // the work area.
  static constexpr size_t kCopyStep = sizeof(uint64_t);
  static constexpr size_t kBufferSize = kWindowSize + kWorkSize + kMaxMatch + kCopyStep;
  // A slide copies the last kWindowSize bytes of the work area to the
  // history; they must not overlap it.
  static_assert(kWorkSize >= kWindowSize);
  static_assert(kMaxMatch >= 1 && kMaxMatch <= kWorkSize);

  // Decodes until `expandedSize` bytes are out, as a 32-bit signed count
  // that wraps. `decodeStretch(out, stop)` decodes symbols from `out` on,
  // at least one and until it reaches `stop` or wants to come back (at a
  // block boundary, say), and returns where it stopped; it may run past
  // `stop` by the rest of a match, never more. The history starts as
  // kWindowSize bytes of `fill`.
  template <class DecodeStretch>
  void Expand(int32_t expandedSize, uint8_t fill, DecodeStretch&& decodeStretch) {
    uint8_t* const history = buffer_.data();
    uint8_t* const work = history + kWindowSize;
    uint8_t* const workEnd = work + kWorkSize;
    std::memset(history, fill, kWindowSize);
    uint8_t* out = work;
    emitted_ = work;
    uint32_t produced = 0;
    while (static_cast<int32_t>(produced) < expandedSize) {
      if (out >= workEnd) {
        // Keep the last window of output as history for the next stretch.
        Emit(out);
        std::memcpy(history, out - kWindowSize, kWindowSize);
        out = work;
        emitted_ = work;
      }
      // The size test stands before each symbol: stop where it would fail.
      const int64_t left = int64_t{expandedSize} - static_cast<int32_t>(produced);
      const int64_t room = workEnd - out;
      uint8_t* const stop = out + (left < room ? left : room);
      uint8_t* const end = decodeStretch(out, stop);
      produced += static_cast<uint32_t>(end - out);
      out = end;
    }
    Emit(out);
  }

  // Hands the bytes decoded before `end` to the port.
  void Emit(const uint8_t* end) {
    WriteCodecRun(port_, emitted_, static_cast<size_t>(end - emitted_));
    emitted_ = end;
  }

  // The next byte from the port, read only after every byte decoded before
  // `decodedEnd` has gone to the port. The port sees reads and writes in the
  // same order as from a decoder that writes each byte as it decodes it: a
  // read can be where the engine reports progress or the caller cancels, and
  // everything decoded up to then must have been written by that time.
  uint8_t ReadAfterOutput(const uint8_t* decodedEnd) {
    Emit(decodedEnd);
    return port_.ReadCodecByte();
  }

  // The start of the bytes not yet handed to the port.
  const uint8_t* Emitted() const { return emitted_; }

  // Writes `length` bytes at `out`, copied from `distance` bytes back
  // (1 to kWindowSize); a source that overlaps the bytes being written
  // repeats them. Returns the end of the match.
  static uint8_t* CopyMatch(uint8_t* out, uint32_t distance, uint32_t length) {
    const uint8_t* from = out - distance;
    if (distance >= kCopyStep) {
      for (uint32_t k = 0; k < length; k += kCopyStep) std::memcpy(out + k, from + k, kCopyStep);
    } else if (distance == 1) {
      // A run of one byte: stored kCopyStep at a time, inline rather than
      // by a call, so that the decoder's loop keeps its registers.
      const uint64_t run = uint64_t{0x0101010101010101} * *from;
      for (uint32_t k = 0; k < length; k += kCopyStep) std::memcpy(out + k, &run, kCopyStep);
    } else {
      for (uint32_t k = 0; k < length; ++k) out[k] = from[k];
    }
    return out + length;
  }

 private:
  Port& port_;
  const uint8_t* emitted_ = nullptr;  // decoded bytes before this have gone to the port
  std::array<uint8_t, kBufferSize> buffer_;
};

}  // namespace kq
