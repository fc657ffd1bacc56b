// The launch sequence of setup.exe and its routines, over the platform
// services of LauncherPlatform.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "launcher/ErrorReport.h"
#include "launcher/LauncherPlatform.h"
#include "layout/SetupLayout.h"
#include "runtime/FileStream.h"
#include "runtime/PathParts.h"

namespace kq {

inline constexpr char kEngineFileName[] = "KQInstall.exe";
inline constexpr char kStartVerb[] = "Open";
inline constexpr uint16_t kShowNormal = 1;

// The launch sequence: find the payload, copy block 1 to a temporary
// archive, write the installer engine from it, start the engine and wait.
class LaunchSequence {
 public:
  explicit LaunchSequence(LauncherPlatform& platform) : platform_(platform) {}

  // Runs the sequence to its end. An error raised on the way leaves it
  // where it arose; Fail then ends the launch.
  void Run();
  // Ends a launch that failed with `error`, raised at code address `site`
  // (null when unknown): removes the engine file that was being written, so
  // that a partial engine is neither left nor ever started, and shows the
  // default error report. Returns the process exit code.
  int Fail(const ErrorDescription& error, const void* site);

 private:
  void WriteEngine(const std::string& tempArchivePath);

  LauncherPlatform& platform_;
  // The engine file while it is being written; reset once it is complete.
  std::unique_ptr<TFileStream> engine_;
  std::string enginePath_;
};

#if defined(__cpp_exceptions)
// Runs the whole launch sequence and returns the process exit code: 0 when
// it reaches its end, 1 after the default error report. (The launcher itself
// is built without exceptions and ends through EndWithError instead.)
int RunSetup(LauncherPlatform& platform);
#endif

// A new empty file with the prefix "KQI" in the temporary folder. Raises
// EFCreateError naming the folder when a service fails or its result does not
// fit its buffer.
std::string MakeTempFileName(LauncherPlatform& platform);
// The Windows folder, ending in a path separator; none when the service
// fails or its result does not fit.
std::optional<std::string> GetWindowsFolder(LauncherPlatform& platform);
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
