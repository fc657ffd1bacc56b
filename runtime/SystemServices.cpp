#include "runtime/SystemServices.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#include <time.h>
#endif

namespace kq {

#ifdef _WIN32
uint32_t TickCountMs() { return GetTickCount(); }
void SleepZero() { Sleep(0); }
#else
uint32_t TickCountMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                               static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}
void SleepZero() { sched_yield(); }
#endif

}  // namespace kq
