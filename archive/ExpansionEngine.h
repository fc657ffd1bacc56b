// RunCodec: runs one built-in decoder over an entry's compressed data.
#pragma once

#include <cstdint>

#include "archive/InstCompressEvents.h"
#include "runtime/Exception.h"
#include "runtime/Stream.h"

namespace kq {

// What a run takes from the component: copied once at the start of the run,
// so that changes made while it is under way (from a progress handler, say)
// do not affect it.
struct EngineSettings {
  int32_t key = 0;
  TShowProgressEvent progressEvent;
  // Raise EInputOverrun instead of decoding zero bits (the component's
  // StopAtInputOverrun).
  bool stopAtInputOverrun = false;
  // The entry is locked with a key. A wrong key garbles the code tables, so
  // bad tables then raise EInvalidKey, not ELZHBadDecodeTable; so does input
  // running out in a scrambled entry, which garbled tables cause too.
  bool keyLocked = false;
};

// Raised, when the component's StopAtInputOverrun is set, by a decoder that
// needs input beyond its entry's data (and the little a valid stream reads
// past its end): the data is damaged, or the expanded size too large.
class EInputOverrun : public Exception {
 public:
  EInputOverrun(int32_t compressedSize, int64_t produced, int32_t expandedSize);
  const char* ClassName() const noexcept override { return "EInputOverrun"; }
};

// Expands `compressedSize` bytes of `source` with decoder `method` (1, 2 or 4)
// into `dest`, and leaves the byte sum of everything written in `checksum`.
void RunCodec(const EngineSettings& settings, TStream& dest, TStream& source,
              int32_t compressedSize, int32_t expandedSize, uint8_t method, int32_t& checksum,
              bool descramble);

}  // namespace kq
