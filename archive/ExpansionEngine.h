// RunCodec: runs one built-in decoder over an entry's compressed data.
#pragma once

#include <cstdint>

#include "runtime/Stream.h"

namespace kq {

class TKQInstCompress;

// Expands `compressedSize` bytes of `source` with decoder `method` (1, 2 or 4)
// into `dest`, and leaves the byte sum of everything written in `checksum`.
void RunCodec(TKQInstCompress& component, TStream& dest, TStream& source, int32_t compressedSize,
              int32_t expandedSize, uint8_t method, int32_t& checksum, bool descramble);

}  // namespace kq
