// The launcher's platform services on Win32.
#pragma once

#include "launcher/LauncherPlatform.h"

namespace kq {

class Win32Platform final : public LauncherPlatform {
 public:
  std::string ModuleFileName() override;
  uint32_t TempFolder(uint32_t room, std::string& folder) override;
  uint32_t CreateTempFile(const std::string& folder, const char* prefix,
                          std::string& name) override;
  uint32_t WindowsFolder(uint32_t room, std::string& folder) override;
  bool StartProcess(const std::string& verb, const std::string& file, const std::string& parameters,
                    const std::string& directory, uint16_t show, ProcessHandle& process) override;
  uint32_t WaitForProcess(ProcessHandle process, uint32_t ms) override;
  void PeekMessages() override;
  bool ReadExitCode(ProcessHandle process, uint32_t& exitCode) override;
  void EndProcess(ProcessHandle process, uint32_t exitCode) override;
  void CloseProcessHandle(ProcessHandle process) override;
  void Beep(uint32_t type) override;
  void RemoveFile(const std::string& path) override;
  void ShowErrorReport(const std::string& text) override;
  uint32_t CodeOffset(const void* site) override;
};

// Restricts the search for DLLs loaded later to the system folder, where the
// system supports it, against DLLs planted beside the setup file.
void RestrictDllSearchToSystemFolder();

}  // namespace kq
