/*
 * Routes TickCountMs through a replaceable function pointer that starts at the system clock, and
 * yields the time slice with the platform's own call.
 */
#include "runtime/SystemServices.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#include <time.h>
#endif

namespace kq {
namespace {

#ifdef _WIN32
uint32_t SystemTickCount() {
  return GetTickCount();
}
#else
uint32_t SystemTickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The cast keeps the low 32 bits of the millisecond count, so the value wraps at 2^32 as
  // GetTickCount does.
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                               static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}
#endif

TickSource tickSource = SystemTickCount;

}  // namespace

uint32_t TickCountMs() {
  return tickSource();
}

TickSource SetTickSource(TickSource source) {
  const TickSource previous = tickSource;
  tickSource = source != nullptr ? source : SystemTickCount;
  return previous;
}

#ifdef _WIN32
void SleepZero() {
  Sleep(0);
}
#else
void SleepZero() {
  sched_yield();
}
#endif

}  // namespace kq
