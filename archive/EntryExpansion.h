// The careful expansion of one archive entry, for every program that installs
// or judges archives (the installer engine and kqpack): the component's own
// rules plus what it leaves out, so that all of them accept and refuse the
// same entries.
#pragma once

#include <cstdint>

#include "archive/InstCompress.h"
#include "runtime/FunctionRef.h"
#include "runtime/Stream.h"

namespace kq {

// Called with the bytes of the entry expanded so far; false cancels.
using ExpansionProgress = FunctionRef<bool(int64_t done)>;

// Expands `entry`, which a walk over `archive` reached (the header's method ID
// is `methodId`), into `out` through `reader`. Beyond the reader's rules:
// - the entry's data must lie inside the archive stream;
// - decoders stop at the end of the entry's data instead of decoding zero bits
//   past it, and must use exactly its bytes;
// - exactly ExpandedSize bytes must come out;
// - stored data is held to its checksum as coded data is, under one key rule:
//   a locked entry needs the reader's Key, and its checksum is the sum plus
//   the key.
// Custom entries go to the reader's OnExpand; without a handler they are
// refused. Raises the reader's errors or an Exception naming the fault;
// returns false when `progress` answered false (the output is then
// incomplete).
bool ExpandEntryCarefully(TKQInstCompress& reader, TStream& archive, const String& methodId,
                          const ArchiveEntry& entry, TStream& out,
                          ExpansionProgress progress = {});

}  // namespace kq
