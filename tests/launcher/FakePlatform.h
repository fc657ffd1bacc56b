// A LauncherPlatform over ordinary folders of the test machine that records
// every process and report call, with switches for failing services.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "launcher/LauncherPlatform.h"

namespace kq::testing {

class FakePlatform : public LauncherPlatform {
 public:
  struct Start {
    std::string Verb, File, Parameters, Directory;
    uint16_t Show;
    std::string FileContentAtStart;
  };

  // Settings.
  std::string LauncherFile;
  std::string TempFolderText;     // ends in a separator
  std::string WindowsFolderText;  // as the service gives it
  bool TempFolderFails = false;
  bool TempFileFails = false;
  bool WindowsFolderFails = false;
  bool StartFails = false;
  int WaitTimeouts = 3;
  uint32_t EngineExitCode = 7;
  static constexpr uint32_t kCodeOffset = 0x1234;

  // Records.
  std::vector<Start> Starts;
  int TempFilesMade = 0;
  int Waits = 0;
  int Peeks = 0;
  std::vector<uint32_t> EndedWith;
  int HandlesClosed = 0;
  std::vector<uint32_t> Beeps;
  std::vector<std::string> Removed;
  std::vector<std::string> Reports;
  std::vector<const void*> Sites;

  std::string ModuleFileName() override { return LauncherFile; }

  uint32_t TempFolder(uint32_t room, std::string& folder) override {
    return TempFolderFails ? 0 : Give(TempFolderText, room, folder);
  }

  uint32_t CreateTempFile(const std::string& folder, const char* prefix,
                          std::string& name) override {
    if (TempFileFails) return 0;
    const int number = ++TempFilesMade;
    const std::string path = folder + prefix + std::to_string(number) + ".tmp";
    if (!std::ofstream(path)) return 0;
    name = path;
    return static_cast<uint32_t>(number);
  }

  uint32_t WindowsFolder(uint32_t room, std::string& folder) override {
    return WindowsFolderFails ? 0 : Give(WindowsFolderText, room, folder);
  }

  bool StartProcess(const std::string& verb, const std::string& file, const std::string& parameters,
                    const std::string& directory, uint16_t show, ProcessHandle& process) override {
    std::ifstream in(file, std::ios::binary);
    Starts.push_back({verb, file, parameters, directory, show,
                      std::string(std::istreambuf_iterator<char>(in), {})});
    process = StartFails ? nullptr : this;
    return !StartFails;
  }

  uint32_t WaitForProcess(ProcessHandle process, uint32_t ms) override {
    EXPECT_EQ(process, this);
    EXPECT_EQ(ms, 100u);
    return Waits++ < WaitTimeouts ? kWaitTimeout : 0;
  }
  void PeekMessages() override { ++Peeks; }
  bool ReadExitCode(ProcessHandle, uint32_t& exitCode) override {
    exitCode = EngineExitCode;
    return true;
  }
  void EndProcess(ProcessHandle, uint32_t exitCode) override { EndedWith.push_back(exitCode); }
  void CloseProcessHandle(ProcessHandle process) override {
    EXPECT_EQ(process, this);
    ++HandlesClosed;
  }
  void Beep(uint32_t type) override { Beeps.push_back(type); }
  void RemoveFile(const std::string& path) override {
    Removed.push_back(path);
    std::remove(path.c_str());
  }
  void ShowErrorReport(const std::string& text) override { Reports.push_back(text); }
  // Every site is reported at kCodeOffset; the sites asked about are kept.
  uint32_t CodeOffset(const void* site) override {
    Sites.push_back(site);
    return kCodeOffset;
  }

 private:
  // The Win32 convention: the length when the text and its terminator fit,
  // else the room needed.
  static uint32_t Give(const std::string& text, uint32_t room, std::string& folder) {
    const auto length = static_cast<uint32_t>(text.size());
    if (length + 1 > room) return length + 1;
    folder = text;
    return length;
  }
};

}  // namespace kq::testing
