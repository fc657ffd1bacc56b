// Run-length decoder: one marker byte 0x94 opens an escape (count 0) or a
// run that repeats the previous group's first byte. Decodes until the input
// is exhausted; the expanded size is not known to it.
#pragma once

#include <cstdint>

#include "codecs/common/CodecPort.h"

namespace kq {

inline constexpr uint8_t RleMarker = 0x94;

template <CodecPort Port>
void RleDecode(Port& port) {
  uint8_t RlePreviousByte = 0;
  for (;;) {
    const uint8_t c = port.ReadCodecByte();
    if (port.InputExhausted()) return;
    if (c != RleMarker) {
      port.WriteCodecByte(c);
    } else {
      // The count byte is read without an end test: a marker at the very end
      // reads its count as 0 and so stands for itself.
      const uint8_t n = port.ReadCodecByte();
      if (n == 0) {
        port.WriteCodecByte(RleMarker);
      } else {
        for (int i = 1; i < n; ++i) port.WriteCodecByte(RlePreviousByte);
      }
    }
    RlePreviousByte = c;
  }
}

}  // namespace kq
