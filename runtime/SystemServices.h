// The two system services the expansion needs: the tick count and a
// zero-length sleep that yields the processor to other ready threads.
#pragma once

#include <cstdint>

namespace kq {

// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t TickCountMs();
// Gives up the rest of the time slice.
void SleepZero();

// Where TickCountMs reads the time. Tests put a clock of their own in place to
// steer elapsed times, across the wrap included; nullptr restores the
// system's. Returns the source it replaces.
using TickSource = uint32_t (*)();
TickSource SetTickSource(TickSource source);

}  // namespace kq
