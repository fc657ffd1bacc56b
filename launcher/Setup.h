// The launch sequence of setup.exe and its routines, over the platform
// services of LauncherPlatform.
#pragma once

#include <cstdint>
#include <string>

#include "launcher/LauncherPlatform.h"
#include "runtime/PathParts.h"

namespace kq {

inline constexpr char kTempFilePrefix[] = "KQI";
inline constexpr char kEngineFileName[] = "KQInstall.exe";
inline constexpr char kStartVerb[] = "Open";
inline constexpr uint16_t kShowNormal = 1;

// Runs the whole launch sequence and returns the process exit code: 0 when
// it reaches its end, 1 after the default error report.
int RunSetup(LauncherPlatform& platform);

// A new empty file with the prefix "KQI" in the temporary folder. Raises
// EFCreateError naming the folder when a service fails or its result does not
// fit its buffer.
std::string MakeTempFileName(LauncherPlatform& platform);
// The Windows folder, ending in a path separator. Raises EFCreateError when
// the service fails or its result does not fit.
std::string GetWindowsFolder(LauncherPlatform& platform);
// Starts `file` with the verb "Open"; when `wait` is set, waits for the
// process to end and returns its exit code. Returns -1 when the start fails
// or the exit code cannot be read; 0 for a started process it does not wait
// for.
int32_t RunAndWait(LauncherPlatform& platform, const std::string& file,
                   const std::string& parameters, uint16_t show, bool wait);

// The engine's parameter text: "/SOURCE=<launcher>" and "/DATA=<archive>",
// each enclosed whole in double quotes, separated by one space.
std::string EngineParameters(const std::string& launcherPath, const std::string& archivePath);

}  // namespace kq
