#include "layout/SetupLayout.h"

#include "runtime/LittleEndian.h"

namespace kq {

BlockLength ReadBlockLength(TStream& file) {
  uint8_t bytes[kBlockLengthSize] = {};
  const bool complete = file.Read(bytes, kBlockLengthSize) == kBlockLengthSize;
  return {detail::LoadLE32(bytes), complete};
}

}  // namespace kq
