#include "launcher/Setup.h"

#include <optional>

#include "archive/InstCompressIntf.h"
#include "launcher/ErrorReport.h"
#include "launcher/LauncherErrors.h"
#include "launcher/PayloadSearch.h"
#include "layout/SetupLayout.h"
#include "runtime/Exception.h"
#include "runtime/FileStream.h"

namespace kq {
namespace {

constexpr uint32_t kTempFolderRoom = 256;  // 255 characters and the terminator
constexpr uint32_t kWindowsFolderRoom = 260;
constexpr uint32_t kWaitSliceMs = 100;
// Named in a report when the temporary-folder service gives no text at all.
constexpr char kUnknownTempFolder[] = "%TEMP%\\";

// The temporary folder's full text when it did not fit the usual room, for
// the report that names it.
std::string LongTempFolder(LauncherPlatform& platform, uint32_t needed) {
  std::string folder;
  const uint32_t length = platform.TempFolder(needed, folder);
  if (length == 0 || length >= needed) return kUnknownTempFolder;
  return folder;
}

// Copies payload block 1 into the temporary archive. The block length is read
// with a plain read, so bytes the file lacks leave it zero.
void CopyFirstBlock(const std::string& launcherPath, int32_t payloadOffset,
                    const std::string& tempArchivePath) {
  TFileStream launcher(launcherPath, FileMode::OpenReadShared);
  TFileStream archive(tempArchivePath, FileMode::Create);
  const PayloadBlock block = ReadPayloadBlock(launcher, payloadOffset, launcher.Size());
  // A negative length is refused like a block cut short. An empty block is
  // not copied: the stream copy would take a count of 0 as the whole file.
  // A block longer than the file fails in the copy, after the bytes there are.
  if (block.fit == BlockFit::kNegative) Raise<EReadError>();
  if (block.length > 0) archive.CopyFrom(launcher, block.length);
}

}  // namespace

void LaunchSequence::Run() {
  const std::string launcherPath = platform_.ModuleFileName();
  const int32_t payloadOffset = FindPayloadOffset(launcherPath);
  if (payloadOffset < 1) {
    platform_.Beep(0);
    return;
  }
  const std::string tempArchivePath = MakeTempFileName(platform_);
  CopyFirstBlock(launcherPath, payloadOffset, tempArchivePath);
  WriteEngine(tempArchivePath);
  RunAndWait(platform_, enginePath_, EngineParameters(launcherPath, tempArchivePath), kShowNormal,
             true);
}

// Writes the installer engine from the temporary archive into the Windows
// folder or, when it cannot be created there, into the temporary folder.
// The Windows folder is asked for here, so that a failing service counts as a
// refusal there.
void LaunchSequence::WriteEngine(const std::string& tempArchivePath) {
  if (const std::optional<std::string> windowsFolder = GetWindowsFolder(platform_)) {
    enginePath_ = *windowsFolder + kEngineFileName;
    engine_ = TFileStream::TryOpen(enginePath_, FileMode::Create);
  }
  if (!engine_) {
    enginePath_ = FolderPart(tempArchivePath) + kEngineFileName;
    engine_ = std::make_unique<TFileStream>(enginePath_, FileMode::Create);
  }
  ExpandArchiveFile(tempArchivePath, *engine_, kEngineEntryName);
  if (engine_->Size() == 0) Raise<EEngineNotFound>(kEngineEntryName);
  engine_.reset();
}

int LaunchSequence::Fail(const ErrorDescription& error, const void* site) {
  if (engine_) {
    engine_.reset();
    platform_.RemoveFile(enginePath_);
  }
  const uint32_t codeOffset = platform_.CodeOffset(site);
  const std::string moduleName = FileNamePart(platform_.ModuleFileName());
  platform_.ShowErrorReport(FormatErrorReport(error, moduleName, codeOffset));
  return kErrorExitCode;
}

#if defined(__cpp_exceptions)
int RunSetup(LauncherPlatform& platform) {
  LaunchSequence launch(platform);
  try {
    launch.Run();
    return 0;
  } catch (...) {
    return launch.Fail(DescribeCurrentError(), nullptr);
  }
}
#endif

std::string MakeTempFileName(LauncherPlatform& platform) {
  std::string folder;
  const uint32_t folderLength = platform.TempFolder(kTempFolderRoom, folder);
  if (folderLength == 0) Raise<EFCreateError>(kUnknownTempFolder);
  if (folderLength >= kTempFolderRoom) Raise<EFCreateError>(LongTempFolder(platform, folderLength));

  std::string name;
  if (platform.CreateTempFile(folder, kTempFilePrefix, name) == 0) Raise<EFCreateError>(folder);
  return name;
}

std::optional<std::string> GetWindowsFolder(LauncherPlatform& platform) {
  std::string folder;
  const uint32_t length = platform.WindowsFolder(kWindowsFolderRoom, folder);
  if (length == 0 || length >= kWindowsFolderRoom || folder.empty()) return std::nullopt;
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder;
}

int32_t RunAndWait(LauncherPlatform& platform, const std::string& file,
                   const std::string& parameters, uint16_t show, bool wait) {
  LauncherPlatform::ProcessHandle process = nullptr;
  bool ok = platform.StartProcess(kStartVerb, file, parameters, "", show, process);
  uint32_t exitCode = 0;
  if (ok && wait) {
    // Wake every slice and look at the message queue without taking anything
    // from it, so the system does not regard the launcher as hung.
    while (platform.WaitForProcess(process, kWaitSliceMs) == LauncherPlatform::kWaitTimeout)
      platform.PeekMessages();
    ok = platform.ReadExitCode(process, exitCode);
    platform.EndProcess(process, 0);
  }
  if (process != nullptr) platform.CloseProcessHandle(process);
  return ok ? static_cast<int32_t>(exitCode) : -1;
}

std::string EngineParameters(const std::string& launcherPath, const std::string& archivePath) {
  return "\"/SOURCE=" + launcherPath + "\" \"/DATA=" + archivePath + "\"";
}

}  // namespace kq
