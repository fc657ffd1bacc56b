// What the configure step found: the Windows build that Wine runs here (the
// shipped 32-bit one, or its x86-64 twin where the host cannot run 32-bit
// programs), the loader and the tests' prefix; or why no Wine runs, and then
// every case reports itself skipped. The test target defines the macros.
#pragma once

#include <filesystem>

namespace kq::testing {

struct WineSetting {
  const char* programs;
  const char* loader;
  const char* prefix;
  const char* unavailable;
};
#ifdef KQ_WINE_UNAVAILABLE
inline constexpr WineSetting kWine{"", "", "", KQ_WINE_UNAVAILABLE};
#else
inline constexpr WineSetting kWine{KQ_WINE_PROGRAMS_DIR, KQ_WINE_LOADER, KQ_WINE_PREFIX, nullptr};
#endif
inline const std::filesystem::path kProgramsDir = kWine.programs;

}  // namespace kq::testing
