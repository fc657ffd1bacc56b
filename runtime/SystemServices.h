// The two system services the expansion needs: the tick count and a
// zero-length sleep that yields the processor to other ready threads.
#pragma once

#include <cstdint>

namespace kq {

// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t TickCountMs();
// Gives up the rest of the time slice.
void SleepZero();

}  // namespace kq
