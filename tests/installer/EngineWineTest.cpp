// The installer engine under Wine, started by setup.exe as a person or a
// deployment tool would start it, silent through KQINSTALL_OPTIONS: install,
// uninstall, a damaged payload, a hostile name, an upgrade, an upgrade killed
// half-way; and DLLs planted beside the engine and its copies.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "installer/product/ProductFile.h"
#include "layout/SetupLayout.h"
#include "tests/launcher/ScratchDir.h"
#include "tests/launcher/SetupLayout.h"
#include "tests/launcher/WineHarness.h"
#include "tests/launcher/WineSetting.h"
#include "tools/archivewriter/ArchiveWriter.h"

namespace kq::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kKey[] =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KQ Wine Sample";

std::string Product(const std::string& version) {
  return "[Product]\r\nName=Wine Sample\r\nVersion=" + version +
         "\r\nPublisher=Example Ltd\r\nId=KQ Wine Sample\r\nLicense=License.txt\r\n"
         "[Install]\r\nRun=bin\\app.exe\r\n[Shortcuts]\r\nKQ Wine Sample=bin\\app.exe\r\n";
}

Bytes Pattern(size_t size, int seed) {
  Bytes data(size);
  for (size_t i = 0; i < size; ++i)
    data[i] = static_cast<uint8_t>((i * 13 + seed) % 251 * (i / 700 % 4));
  return data;
}

const std::vector<EntrySpec> kVersion1 = {
    {"bin\\app.exe", Pattern(70000, 1), kMethodLh5, {}},
    {"readme.txt", ToBytes("Read me.\r\n"), kMethodStored, {}},
    {"docs\\guide.txt", ToBytes("Chapter 1\r\n"), kMethodRle, {}},
};
const std::vector<EntrySpec> kVersion2 = {
    {"bin\\app.exe", Pattern(50000, 2), kMethodLh5, {}},
    {"readme.txt", ToBytes("Read me, version 2.\r\n"), kMethodStored, {}},
    {"bin\\plugin.dll", Pattern(9000, 3), kMethodLh5, {}},
};

// The text a command prints, and its exit code.
struct CommandOutput {
  int exitCode = -1;
  std::string text;
};
// `errors` receives what the command writes to its error output (dropped
// when empty).
CommandOutput Capture(const std::string& command, const fs::path& errors = {}) {
  CommandOutput out;
  const std::string errorsTo = errors.empty() ? "/dev/null" : "'" + errors.string() + "'";
  FILE* pipe = popen((command + " 2>" + errorsTo).c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.text.append(buffer, n);
  const int status = pclose(pipe);
  out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

class EngineWine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kWine.unavailable) GTEST_SKIP() << kWine.unavailable;
    prefix_.emplace(kWine.prefix, kWine.loader);
    CleanUp();
  }
  void TearDown() override {
    if (prefix_) CleanUp();
  }
  void CleanUp() {
    Reg("delete \"" + std::string(kKey) + "\" /f");
    fs::remove(Shortcut());
    fs::remove(DesktopShortcut());
  }

  // Runs a Windows command line in the prefix from the scratch folder,
  // headless and bounded, with `environment` ("NAME=value", shell-quoted);
  // Wine's own messages go to `wineMessages` when one is named.
  CommandOutput Wine(const std::string& commandLine, const std::string& environment = {},
                     const fs::path& wineMessages = {}) const {
    return Capture("cd '" + work_.Path().string() +
                       "' && env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX='" + kWine.prefix +
                       "' WINEDEBUG=-all " + environment + " timeout 120 '" + kWine.loader + "' " +
                       commandLine,
                   wineMessages);
  }
  CommandOutput Reg(const std::string& arguments) const { return Wine("reg " + arguments); }
  std::string KeyValue(const std::string& name) const { return RegValue(kKey, "/v " + name); }
  // The data of a value as `reg query` shows it; `which` is "/v <name>" or
  // "/ve" for the default value.
  std::string RegValue(const std::string& key, const std::string& which) const {
    const CommandOutput out = Reg("query \"" + key + "\" " + which);
    if (out.exitCode != 0) return "<no key>";
    const size_t type = out.text.find("REG_");
    if (type == std::string::npos) return "<no value>";
    const size_t value = out.text.find_first_not_of(' ', out.text.find(' ', type));
    return out.text.substr(value, out.text.find_first_of("\r\n", value) - value);
  }

  // The shortcut in the Start menu of the user whose temporary folder the
  // prefix notes (C:\users\<name>\...).
  fs::path Shortcut() const {
    return UserFolder() /
           "AppData/Roaming/Microsoft/Windows/Start Menu/Programs/KQ Wine Sample.lnk";
  }
  // The same on the user's desktop.
  fs::path DesktopShortcut() const { return UserFolder() / "Desktop/KQ Wine Sample.lnk"; }
  fs::path UserFolder() const {
    const std::string& temp = prefix_->TempFolder();
    const size_t name = temp.find("\\users\\") + 7;
    return prefix_->FromWine(temp.substr(0, temp.find('\\', name)));
  }
  // The key with its subkeys as `reg export` writes it (UTF-16, ASCII here),
  // without its header: Wine's reg query shows no REG_QWORD data, its export
  // does.
  std::string Export(const std::string& key) const {
    const fs::path exported = work_.Path() / "export.reg";
    fs::remove(exported);
    if (Reg("export \"" + key + "\" '" + WinePrefix::ToWine(exported) + "' /y").exitCode != 0)
      return "<no key>";
    std::string text;
    for (const uint8_t b : ReadFileBytes(exported.string()))
      if (b != 0) text += static_cast<char>(b);
    return text;
  }
  fs::path Folder() const { return work_.Path() / "Apps" / "Wine Sample"; }
  fs::path Log() const { return work_.Path() / "install.log"; }

  // Builds a setup file of the real launcher and engine and runs it silently
  // into Folder() (`intoFolder`, else into the product's folder); returns the
  // engine's log.
  std::string RunSetup(const std::string& product, const std::vector<EntrySpec>& payload,
                       bool intoFolder = true, const std::string& environment = {}) {
    const Bytes engine = ReadFileBytes((kProgramsDir / "installer/win32/KQInstall.exe").string());
    const Bytes block1 =
        BuildArchive({{"Installer\\KQInstall.exe", engine, kMethodLh5, {}},
                      {kProductEntryName, ToBytes(product), kMethodStored, {}},
                      {kLicenseEntryName, ToBytes("You may."), kMethodStored, {}},
                      FileListEntry(payload)});
    const fs::path setup = setupFolder_ / "setup.exe";
    WriteFileBytes(setup.string(),
                   BuildSetupFile(ReadFileBytes((kProgramsDir / "launcher/setup.exe").string()),
                                  block1, BuildArchive(payload)));
    fs::remove(Log());
    const std::string folder =
        intoFolder ? "\"/D=" + WinePrefix::ToWine(Folder()) + "\" " : std::string();
    std::vector<std::string> variables = {"KQINSTALL_OPTIONS=/S " + folder + options_ +
                                          "\"/LOG=" + WinePrefix::ToWine(Log()) + "\""};
    if (!environment.empty()) variables.push_back(environment);
    const WineRun run = prefix_->Run(setup, variables);
    EXPECT_EQ(run.ExitCode, 0);
    return ReadText(Log());
  }

  // A setup file and its block 1 without the engine, as the launcher leaves
  // it, in the scratch folder: for starting the engine by hand.
  std::pair<fs::path, fs::path> WriteSetupAndBlockOne(const std::string& product,
                                                      const std::vector<EntrySpec>& payload) {
    const fs::path block1 = work_.Path() / "block1.kqa";
    WriteFileBytes(block1.string(),
                   BuildArchive({{kProductEntryName, ToBytes(product), kMethodStored, {}},
                                 {kLicenseEntryName, ToBytes("You may."), kMethodStored, {}},
                                 FileListEntry(payload)}));
    const fs::path setup = work_.Path() / "setup.exe";
    WriteFileBytes(setup.string(),
                   BuildSetupFile(ReadFileBytes((kProgramsDir / "launcher/setup.exe").string()),
                                  ReadFileBytes(block1.string()), BuildArchive(payload)));
    return {setup, block1};
  }

  // Runs Uninstall.exe silently, from another folder as Add/Remove Programs
  // does; waits (bounded) until it has removed itself.
  int RunUninstall(const std::string& environment = {}, const fs::path& wineMessages = {},
                   const fs::path& folder = {}) {
    const fs::path uninstaller = (folder.empty() ? Folder() : folder) / "Uninstall.exe";
    const CommandOutput run =
        Wine("'" + WinePrefix::ToWine(uninstaller) + "'",
             "KQINSTALL_OPTIONS='/S \"/LOG=" + WinePrefix::ToWine(Log()) + "\"' " + environment,
             wineMessages);
    for (int i = 0; i < 100 && fs::exists(uninstaller); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return run.exitCode;
  }

  // Starts Wine's loader with `arguments` (the loader first) in the prefix,
  // from the scratch folder, headless, and returns at once: the process's id.
  pid_t StartInBackground(const std::vector<std::string>& arguments) const {
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(work_.Path().c_str()) != 0) _exit(127);
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      setenv("WINEPREFIX", kWine.prefix, 1);
      setenv("WINEDEBUG", "-all", 1);
      std::vector<char*> argv;
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(kWine.loader, argv.data());
      _exit(127);
    }
    return pid;
  }

  // A payload entry bin\holder.exe: a test program that opens its own file
  // without the sharing a move or a removal needs, and holds it.
  static EntrySpec FileHolderEntry() {
    return {"bin\\holder.exe",
            ReadFileBytes((kProgramsDir / "tests/installer/win32/file_holder.exe").string()),
            kMethodLh5,
            {}};
  }

  // The installed bin\holder.exe, running: it writes held.txt once it holds
  // its file and ends when held.txt is gone.
  class RunningHolder {
   public:
    explicit RunningHolder(const EngineWine& test)
        : held_(test.work_.Path() / "held.txt"),
          pid_(test.StartInBackground({kWine.loader,
                                       WinePrefix::ToWine(test.Folder() / "bin" / "holder.exe"),
                                       WinePrefix::ToWine(held_)})) {
      for (int i = 0; pid_ > 0 && i < 3000 && !fs::exists(held_); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      holding_ = pid_ > 0 && fs::exists(held_);
    }
    ~RunningHolder() { Release(); }
    RunningHolder(const RunningHolder&) = delete;
    RunningHolder& operator=(const RunningHolder&) = delete;

    // Whether it held its file once started.
    bool Holding() const { return holding_; }
    // Lets the file go and waits for the program to end.
    void Release() {
      if (pid_ <= 0) return;
      fs::remove(held_);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = 0;
    }

   private:
    fs::path held_;
    pid_t pid_;
    bool holding_ = false;
  };

  // Copies of the engine in the temporary folder (the uninstaller's and the
  // one that removes the launcher's engine) and that engine itself.
  int EngineFilesLeft() const {
    int left = 0;
    for (const auto& e : fs::directory_iterator(prefix_->TempFolderHere())) {
      const std::string name = e.path().filename().string();
      left += name.rfind("KQUninstall-", 0) == 0 || name.rfind("KQCleanup-", 0) == 0 ||
              name == "KQInstall.exe";
    }
    return left + fs::exists(prefix_->WindowsFolderHere() / "KQInstall.exe");
  }
  int WaitForEngineFilesToGo() const {
    for (int i = 0; i < 50 && EngineFilesLeft() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return EngineFilesLeft();
  }

  static std::string ReadText(const fs::path& path) {
    if (!fs::exists(path)) return {};
    const Bytes bytes = ReadFileBytes(path.string());
    return {bytes.begin(), bytes.end()};
  }
  void ExpectInstalled(const std::vector<EntrySpec>& files) const {
    for (const EntrySpec& e : files) {
      std::string relative = e.Name;
      for (char& c : relative) c = c == '\\' ? '/' : c;
      EXPECT_EQ(ReadFileBytes((Folder() / relative).string()), e.Content) << e.Name;
    }
  }

  std::optional<WinePrefix> prefix_;
  std::string options_;  // more options for RunSetup, each followed by a blank
  ScratchDir work_;
  fs::path setupFolder_ = work_.Path();
};

// A setup file in a folder whose name the ANSI code page cannot hold (a
// Western system here) installs as any other.
TEST_F(EngineWine, InstallsFromAFolderNamedInAnyScript) {
  setupFolder_ = work_.Path() / "Дмитрий 下载";
  fs::create_directory(setupFolder_);
  const std::string log = RunSetup(Product("1.0"), kVersion1);
  ASSERT_NE(log.find("exit code 0"), std::string::npos) << log;
  EXPECT_NE(log.find("\\Дмитрий 下载\\setup.exe\""), std::string::npos) << log;
  ExpectInstalled(kVersion1);
  EXPECT_EQ(RunUninstall(), 0) << ReadText(Log());
}

TEST_F(EngineWine, SilentInstallThenUninstallLeavesOnlyTheUsersFiles) {
  const std::string log = RunSetup(Product("1.0"), kVersion1);
  ASSERT_NE(log.find("exit code 0"), std::string::npos) << log;
  // The parameters as the launcher passed them.
  EXPECT_NE(log.find("KQInstall \"/SOURCE=" + WinePrefix::ToWine(work_.Path() / "setup.exe") +
                     "\" \"/DATA=" + prefix_->TempFolder() + "KQI"),
            std::string::npos)
      << log;
  // The launcher's copy of block 1 is gone once the engine has ended.
  const size_t data = log.find("/DATA=") + 6;
  const std::string block1 = log.substr(data, log.find('"', data) - data);
  EXPECT_TRUE(fs::is_directory(prefix_->FromWine(block1).parent_path())) << block1;
  EXPECT_FALSE(fs::exists(prefix_->FromWine(block1))) << block1;
  // So is the engine the launcher wrote, and the copy that removed it.
  EXPECT_EQ(WaitForEngineFilesToGo(), 0);
  ExpectInstalled(kVersion1);
  EXPECT_EQ(ReadFileBytes((Folder() / "Uninstall.exe").string()),
            ReadFileBytes((kProgramsDir / "installer/win32/KQInstall.exe").string()));
  EXPECT_TRUE(fs::exists(Folder() / "Uninstall.dat"));

  const std::string folder = WinePrefix::ToWine(Folder());
  EXPECT_EQ(KeyValue("DisplayName"), "Wine Sample");
  EXPECT_EQ(KeyValue("DisplayVersion"), "1.0");
  EXPECT_EQ(KeyValue("Publisher"), "Example Ltd");
  EXPECT_EQ(KeyValue("InstallLocation"), folder);
  EXPECT_EQ(KeyValue("UninstallString"), "\"" + folder + "\\Uninstall.exe\"");
  EXPECT_EQ(KeyValue("QuietUninstallString"), "\"" + folder + "\\Uninstall.exe\" /S");
  EXPECT_EQ(KeyValue("EstimatedSize"), "0x45");  // 70,021 bytes in KiB, rounded up
  EXPECT_EQ(KeyValue("NoModify"), "0x1");
  EXPECT_EQ(KeyValue("NoRepair"), "0x1");

  // A shell link (header size 0x4C and the link class) that names the program.
  const Bytes link = ReadFileBytes(Shortcut().string());
  ASSERT_GT(link.size(), 0x4Cu);
  EXPECT_EQ(Bytes(link.begin(), link.begin() + 8), (Bytes{0x4C, 0, 0, 0, 0x01, 0x14, 0x02, 0}));
  const std::string linkText(link.begin(), link.end());
  EXPECT_NE(linkText.find("app.exe"), std::string::npos);

  fs::create_directories(Folder() / "mine");
  WriteFileBytes((Folder() / "mine/notes.txt").string(), ToBytes("the user's"));
  WriteFileBytes((Folder() / "bin/settings.ini").string(), ToBytes("the user's"));
  EXPECT_EQ(RunUninstall(), 0) << ReadText(Log());
  EXPECT_EQ(KeyValue("DisplayName"), "<no key>");
  EXPECT_FALSE(fs::exists(Shortcut()));
  // Both uninstaller processes went on with the install's log, after its end.
  const std::string logged = ReadText(Log());
  EXPECT_EQ(logged.rfind("KQInstall log\r\nKQInstall \"/SOURCE=", 0), 0u) << logged;
  EXPECT_LT(logged.find("exit code 0\r\n"), logged.find("handing over to a copy")) << logged;
  EXPECT_NE(logged.find("Wine Sample is removed"), std::string::npos) << logged;
  // The copy that did the work is gone from the temporary folder too.
  EXPECT_EQ(WaitForEngineFilesToGo(), 0);
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(Folder()))
    left.push_back(e.path().lexically_relative(Folder()).generic_string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"bin", "bin/settings.ini", "mine", "mine/notes.txt"}));

  // Without the user's files the folder goes as well.
  fs::remove_all(Folder());
  ASSERT_NE(RunSetup(Product("1.0"), kVersion1).find("exit code 0"), std::string::npos);
  EXPECT_EQ(RunUninstall(), 0) << ReadText(Log());
  EXPECT_FALSE(fs::exists(Folder()));
  EXPECT_TRUE(fs::exists(Folder().parent_path()));  // it was there before the install
}

// A [Run] program (the launcher tests' recording program, which notes its
// command line) runs at the end of the install with its arguments as written,
// placeholders put in; the [UninstallRun] one before the uninstall removes it.
TEST_F(EngineWine, RunProgramsGetTheirArgumentsWhole) {
  std::vector<EntrySpec> payload = kVersion1;
  payload.push_back(
      {"tools\\record.exe",
       ReadFileBytes((kProgramsDir / "tests/launcher/win32/recording_engine.exe").string()),
       kMethodLh5,
       {}});
  const fs::path record = work_.Path() / "record.txt";
  const std::string variable = "KQ_ENGINE_RECORD=" + WinePrefix::ToWine(record);
  const std::string log =
      RunSetup(Product("1.0") +
                   "[Run]\r\ntools\\record.exe /install \"{app}\\data dir\" {version}\r\n"
                   "[UninstallRun]\r\ntools\\record.exe /uninstall | ignore-exit\r\n",
               payload, true, variable);
  ASSERT_NE(log.find("record.exe ended with exit code 0"), std::string::npos) << log;
  const std::string folder = WinePrefix::ToWine(Folder());
  std::string recorded = ReadText(record);
  EXPECT_NE(recorded.find("\\tools\\record.exe\nparameters=/install \"" + folder +
                          "\\data dir\" 1.0\nfinished\n"),
            std::string::npos)
      << recorded;
  fs::remove(record);
  EXPECT_EQ(RunUninstall("'" + variable + "'"), 0) << ReadText(Log());
  recorded = ReadText(record);
  EXPECT_NE(recorded.find("parameters=/uninstall\nfinished\n"), std::string::npos) << recorded;
  EXPECT_FALSE(fs::exists(Folder() / "tools"));
}

// The product's [Registry] values, file type and tasks, as `reg query`
// and the files show them; the uninstall removes the keys and values the
// install made, its entry in PATH and its desktop shortcut, leaving the
// registry as `reg export` showed it before.
TEST_F(EngineWine, RegistryValuesFileTypesAndTasksComeAndGoWithTheProduct) {
  const std::string vendor = "HKCU\\Software\\KQ Wine Vendor";
  const std::string sample = vendor + "\\Sample";
  const std::string classes = "HKCU\\Software\\Classes";
  const std::string extension = classes + "\\.kqwsample";
  const std::string progId = classes + "\\KQ Wine Sample.kqwsample";
  const std::string environment = "HKCU\\Environment";
  Reg("delete \"" + vendor + "\" /f");
  Reg("delete \"" + extension + "\" /f");
  Reg("delete \"" + progId + "\" /f");
  ASSERT_EQ(Reg("add \"" + vendor + "\" /v Other /t REG_SZ /d keep /f").exitCode, 0);
  // The user's PATH, with an empty entry, a variable and a ';' at the end.
  const std::string userPath = RegValue(environment, "/v Path");
  const std::string path = "%USERPROFILE%\\kq tools;;C:\\kq\\other;";
  ASSERT_EQ(
      Reg("add \"" + environment + "\" /v Path /t REG_EXPAND_SZ /d \"" + path + "\" /f").exitCode,
      0);
  const std::string before = Export(vendor) + Export(classes) + Export(environment);
  std::string product = Product("1.0") +
                        "[Registry]\r\nHKA\\Software\\KQ Wine Vendor\\Sample\\Path=sz:{app}\r\n"
                        "HKA\\Software\\KQ Wine Vendor\\Sample\\@=sz:{name} {version}\r\n"
                        "HKCU\\Software\\KQ Wine Vendor\\Sample\\Deep\\Count=dword:0x2A\r\n"
                        "HKCU\\Software\\KQ Wine Vendor\\Sample\\Big=qword:4294967296\r\n"
                        "HKCU\\Software\\KQ Wine Vendor\\Sample\\List=multisz:a\\0{version}\r\n"
                        "HKCU\\Software\\KQ Wine Vendor\\Sample\\Expand=expandsz:%TEMP%\\x\r\n"
                        "[FileTypes]\r\n.kqwsample=KQ Wine Document|bin\\app.exe\r\n"
                        "[Tasks]\r\ndesktop=Create a &desktop shortcut|unchecked\r\n"
                        "path=Add the program to &PATH|unchecked\r\n";
  product.replace(product.find("[Install]\r\n"), 11, "[Install]\r\nPathFolder=bin\r\n");
  options_ = "/TASKS=desktop,path ";
  const std::string log = RunSetup(product, kVersion1);
  ASSERT_NE(log.find("exit code 0"), std::string::npos) << log;
  EXPECT_EQ(RegValue(sample, "/v Path"), WinePrefix::ToWine(Folder()));
  EXPECT_EQ(RegValue(sample, "/ve"), "Wine Sample 1.0");
  EXPECT_EQ(RegValue(sample + "\\Deep", "/v Count"), "0x2a");
  const std::string exported = Export(sample);
  EXPECT_NE(exported.find("\"Big\"=hex(b):00,00,00,00,01,00,00,00"), std::string::npos) << exported;
  EXPECT_EQ(RegValue(sample, "/v List"), "a\\01.0");
  EXPECT_EQ(RegValue(sample, "/v Expand"), "%TEMP%\\x");
  EXPECT_NE(Reg("query \"" + sample + "\" /v Expand").text.find("REG_EXPAND_SZ"),
            std::string::npos);
  const std::string program = WinePrefix::ToWine(Folder() / "bin" / "app.exe");
  EXPECT_EQ(RegValue(progId + "\\shell\\open\\command", "/ve"), "\"" + program + "\" \"%1\"");
  EXPECT_EQ(RegValue(extension, "/ve"), "KQ Wine Sample.kqwsample");
  EXPECT_EQ(Reg("query \"" + extension + "\\OpenWithProgids\" /v \"KQ Wine Sample.kqwsample\"")
                .exitCode,
            0);
  // The tasks: PATH keeps its type, its entries and its end; the desktop
  // has the shortcut beside the Start menu's.
  EXPECT_EQ(RegValue(environment, "/v Path"),
            "%USERPROFILE%\\kq tools;;C:\\kq\\other;" + WinePrefix::ToWine(Folder() / "bin") + ";");
  EXPECT_NE(Reg("query \"" + environment + "\" /v Path").text.find("REG_EXPAND_SZ"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(DesktopShortcut())) << log;
  EXPECT_TRUE(fs::exists(Shortcut())) << log;
  EXPECT_NE(ReadText(Folder() / kUninstallRecordName).find("Tasks=desktop,path"),
            std::string::npos);

  EXPECT_EQ(RunUninstall(), 0) << ReadText(Log());
  EXPECT_EQ(Export(vendor) + Export(classes) + Export(environment), before);
  EXPECT_NE(Reg("query \"" + extension + "\"").exitCode, 0);
  EXPECT_NE(Reg("query \"" + progId + "\"").exitCode, 0);
  EXPECT_FALSE(fs::exists(DesktopShortcut()));
  Reg("delete \"" + vendor + "\" /f");
  if (userPath.starts_with("<no"))
    Reg("delete \"" + environment + "\" /v Path /f");
  else
    Reg("add \"" + environment + "\" /v Path /t REG_EXPAND_SZ /d \"" + userPath + "\" /f");
}

// A 64-bit product installed by the 32-bit engine on 64-bit Windows (Wine's
// prefix is one): into the 64-bit Program Files, with its Uninstall key and
// values in the registry's 64-bit view only.
TEST_F(EngineWine, A64BitProductGoesToThe64BitFolderAndView) {
  const std::string uninstallKey =
      "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KQ Wine Sample";
  const std::string key = "HKLM\\Software\\KQ Wine Vendor";
  for (const char* view : {"/reg:32", "/reg:64"}) {
    Reg("delete \"" + uninstallKey + "\" /f " + view);
    Reg("delete \"" + key + "\" /f " + view);
  }
  std::string product = Product("1.0");
  product.replace(product.find("[Install]\r\n"), 11,
                  "[Install]\r\nScope=machine\r\nArchitecture=x64\r\n");
  product += "[Registry]\r\nHKA\\Software\\KQ Wine Vendor\\Path=sz:{app}\r\n";
  const std::string log = RunSetup(product, kVersion1, false);
  ASSERT_NE(log.find("exit code 0"), std::string::npos) << log;
  const std::string folder = "C:\\Program Files\\Wine Sample";
  const fs::path installed = prefix_->FromWine(folder);
  EXPECT_TRUE(fs::exists(installed / "bin/app.exe")) << log;
  EXPECT_EQ(RegValue(key, "/v Path /reg:64"), folder);
  EXPECT_EQ(RegValue(key, "/v Path /reg:32"), "<no key>");
  EXPECT_EQ(RegValue(uninstallKey, "/v InstallLocation /reg:64"), folder);
  EXPECT_EQ(RegValue(uninstallKey, "/v InstallLocation /reg:32"), "<no key>");

  EXPECT_EQ(RunUninstall({}, {}, installed), 0) << ReadText(Log());
  EXPECT_FALSE(fs::exists(installed));
  EXPECT_EQ(RegValue(key, "/v Path /reg:64"), "<no key>");
  EXPECT_EQ(RegValue(uninstallKey, "/v InstallLocation /reg:64"), "<no key>");
}

TEST_F(EngineWine, ACorruptEntryFailsAndLeavesTheEarlierVersionAsItWas) {
  std::vector<EntrySpec> damaged = kVersion2;
  damaged[2].Checksum = 12345;
  // On a machine without the product: nothing at all is left.
  std::string log = RunSetup(Product("2.0"), damaged);
  EXPECT_NE(log.find("exit code 1"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(Folder().parent_path()));  // made for the install, so gone as well
  EXPECT_FALSE(fs::exists(Shortcut()));
  EXPECT_EQ(KeyValue("DisplayName"), "<no key>");

  ASSERT_NE(RunSetup(Product("1.0"), kVersion1).find("exit code 0"), std::string::npos);
  log = RunSetup(Product("2.0"), damaged);
  EXPECT_NE(log.find("bin\\plugin.dll cannot be read: Bad checksum"), std::string::npos) << log;
  EXPECT_NE(log.find("every change is undone"), std::string::npos) << log;
  EXPECT_NE(log.find("exit code 1"), std::string::npos) << log;
  ExpectInstalled(kVersion1);
  EXPECT_FALSE(fs::exists(Folder() / "bin/plugin.dll"));
  EXPECT_EQ(KeyValue("DisplayVersion"), "1.0");
  std::vector<std::string> top;
  for (const auto& e : fs::directory_iterator(Folder()))
    top.push_back(e.path().filename().string());
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"Uninstall.dat", "Uninstall.exe", "bin", "docs",
                                           "readme.txt"}));
}

TEST_F(EngineWine, AHostileNameIsRefusedBeforeAnythingIsWritten) {
  const std::string log =
      RunSetup(Product("1.0"), {{"readme.txt", ToBytes("fine"), kMethodStored, {}},
                                {"..\\..\\escaped.txt", ToBytes("escaped"), kMethodStored, {}}});
  EXPECT_NE(log.find("cannot be installed safely: \"..\\..\\escaped.txt\""), std::string::npos)
      << log;
  EXPECT_NE(log.find("exit code 1"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(Folder()));
  EXPECT_FALSE(fs::exists(work_.Path() / "escaped.txt"));
  EXPECT_FALSE(fs::exists(work_.Path().parent_path() / "escaped.txt"));
  EXPECT_EQ(KeyValue("DisplayName"), "<no key>");
}

// A folder of the install replaced by a link to another folder (a junction
// on Windows, a symbolic link of the host here, which Wine follows the same
// way): the uninstaller would remove the other folder's files through it. It
// refuses before removing anything.
TEST_F(EngineWine, AnUninstallThroughALinkRemovesNothing) {
  ASSERT_NE(RunSetup(Product("1.0"), kVersion1).find("exit code 0"), std::string::npos);
  const fs::path victim = work_.Path() / "victim";
  fs::create_directories(victim);
  WriteFileBytes((victim / "app.exe").string(), ToBytes("the victim's"));
  fs::remove_all(Folder() / "bin");
  fs::create_directory_symlink(victim, Folder() / "bin");

  EXPECT_NE(RunUninstall(), 0);
  EXPECT_EQ(ReadFileBytes((victim / "app.exe").string()), ToBytes("the victim's"));
  EXPECT_TRUE(fs::exists(Folder() / "readme.txt"));
  EXPECT_EQ(KeyValue("DisplayName"), "Wine Sample");
  const std::string log = ReadText(Log());
  EXPECT_NE(log.find("leads outside"), std::string::npos) << log;
}

TEST_F(EngineWine, UpgradeReplacesTheEarlierVersion) {
  ASSERT_NE(RunSetup(Product("1.0"), kVersion1).find("exit code 0"), std::string::npos);
  WriteFileBytes((Folder() / "docs/notes.txt").string(), ToBytes("the user's"));
  const std::string log = RunSetup(Product("2.0"), kVersion2);
  ASSERT_NE(log.find("exit code 0"), std::string::npos) << log;
  ExpectInstalled(kVersion2);
  EXPECT_FALSE(fs::exists(Folder() / "docs/guide.txt"));
  EXPECT_EQ(ReadFileBytes((Folder() / "docs/notes.txt").string()), ToBytes("the user's"));
  EXPECT_EQ(KeyValue("DisplayVersion"), "2.0");
  EXPECT_EQ(RunUninstall(), 0) << ReadText(Log());
  EXPECT_FALSE(fs::exists(Folder() / "bin"));
  EXPECT_TRUE(fs::exists(Folder() / "docs/notes.txt"));
}

// An upgrade killed hard while it writes a large file leaves the earlier
// version without its Uninstall.exe; the next run of the setup puts it all
// back from its journal before it installs, and leaves no backup behind.
TEST_F(EngineWine, AnUpgradeKilledHalfWayIsUndoneByTheNextSetup) {
  ASSERT_NE(RunSetup(Product("1.0"), kVersion1).find("exit code 0"), std::string::npos);
  const Bytes uninstaller1 = ReadFileBytes((Folder() / "Uninstall.exe").string());

  // Version 2 with a file large enough to be killed in, started as setup.exe
  // starts the engine, in a process of its own.
  std::vector<EntrySpec> version2 = kVersion2;
  version2.push_back({"data\\large.bin", Pattern(size_t{64} << 20, 5), kMethodStored, {}});
  const fs::path engine = work_.Path() / "KQInstall.exe";
  fs::copy_file(kProgramsDir / "installer/win32/KQInstall.exe", engine);
  const auto written = WriteSetupAndBlockOne(Product("2.0"), version2);
  const fs::path& setup = written.first;
  const fs::path& block1 = written.second;
  const std::vector<std::string> arguments = {
      kWine.loader, WinePrefix::ToWine(engine), "/SOURCE=" + WinePrefix::ToWine(setup),
      "/DATA=" + WinePrefix::ToWine(block1), "/S", "/D=" + WinePrefix::ToWine(Folder()),
      "/LOG=" + WinePrefix::ToWine(work_.Path() / "killed.log")};
  const pid_t pid = StartInBackground(arguments);
  ASSERT_GT(pid, 0);

  // The moment: the journal names the large file, which is being written.
  fs::path backup;
  bool writing = false;
  for (int i = 0; i < 3000 && !writing; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!fs::exists(Folder())) continue;
    for (const auto& e : fs::directory_iterator(Folder())) {
      if (e.path().filename().string().rfind("~KQInstall-backup-", 0) == 0) backup = e.path();
    }
    writing = !backup.empty() && ReadText(backup / "journal.txt").find("large.bin\n") !=
                                     std::string::npos;
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(writing) << "the engine never got to the large file: "
                       << ReadText(work_.Path() / "killed.log");
  // Killed: the earlier version's uninstaller and record are in the backup.
  EXPECT_FALSE(fs::exists(Folder() / "Uninstall.dat"));
  EXPECT_EQ(KeyValue("DisplayVersion"), "1.0");
  const std::string killedLog = ReadText(work_.Path() / "killed.log");
  EXPECT_EQ(killedLog.find("exit code"), std::string::npos) << killedLog;

  const std::string log = RunSetup(Product("2.0"), kVersion2);
  ASSERT_NE(log.find("exit code 0"), std::string::npos) << log;
  const size_t undone = log.find("undoing an interrupted setup");
  ASSERT_NE(undone, std::string::npos) << log;
  EXPECT_NE(log.find("An earlier setup of Wine Sample was interrupted; it has been undone."),
            std::string::npos)
      << log;
  // Version 1 came back whole before version 2 moved it aside again.
  EXPECT_LT(undone, log.find("replacing Wine Sample 1.0 in")) << log;
  ExpectInstalled(kVersion2);
  EXPECT_FALSE(fs::exists(Folder() / "data"));
  EXPECT_FALSE(fs::exists(backup));
  EXPECT_EQ(KeyValue("DisplayVersion"), "2.0");
  EXPECT_EQ(ReadFileBytes((Folder() / "Uninstall.exe").string()), uninstaller1);
  EXPECT_EQ(RunUninstall(), 0) << ReadText(Log());
  EXPECT_FALSE(fs::exists(Folder() / "bin"));
}

// An upgrade and an uninstall while the installed program runs and holds its
// own file open (a helper that opens its file without the sharing a move or
// a removal needs). Where Wine's Restart Manager names the program, the
// silent upgrade stops before any change and names it; where it names none,
// as Wine's does today, the fall-back is checked: the move of the held file
// fails, the upgrade is undone and the message names the file. The
// uninstall (per user) removes the rest and keeps the record of the held
// file, which the next uninstall, once the program has ended, removes.
TEST_F(EngineWine, AProgramHoldingItsFileStopsTheUpgradeAndOutlastsTheFirstUninstall) {
  const EntrySpec holder = FileHolderEntry();
  std::vector<EntrySpec> version1 = kVersion1;
  version1.push_back(holder);
  std::vector<EntrySpec> version2 = kVersion2;
  version2.push_back(holder);
  ASSERT_NE(RunSetup(Product("1.0"), version1).find("exit code 0"), std::string::npos);

  RunningHolder program(*this);
  const std::string log = RunSetup(Product("2.0"), version2);
  ExpectInstalled(version1);  // whichever way the upgrade stopped
  const std::string versionAfterUpgrade = KeyValue("DisplayVersion");
  const int uninstallCode = RunUninstall();
  const std::string uninstallLog = ReadText(Log());
  program.Release();
  ASSERT_TRUE(program.Holding()) << "the helper never held its file";

  EXPECT_NE(log.find("exit code 1"), std::string::npos) << log;
  if (log.find("are in use by") != std::string::npos) {
    std::cout << "Wine's Restart Manager named the program holding the file\n";
    EXPECT_NE(log.find("Close these programs and start again, or add /CLOSEAPPS"),
              std::string::npos)
        << log;
  } else {
    std::cout << (log.find("no Restart Manager") != std::string::npos
                      ? "Wine has no Restart Manager"
                      : "Wine's Restart Manager named no program")
              << ": checked the fall-back\n";
    EXPECT_NE(log.find("\\bin\\holder.exe could not be moved"), std::string::npos) << log;
    EXPECT_NE(log.find("every change is undone"), std::string::npos) << log;
    EXPECT_EQ(uninstallCode, 1) << uninstallLog;
    EXPECT_NE(uninstallLog.find("These files of Wine Sample could not be removed, as a program "
                                "is using them: bin\\holder.exe."),
              std::string::npos)
        << uninstallLog;
    EXPECT_TRUE(fs::exists(Folder() / "Uninstall.exe"));
    EXPECT_FALSE(fs::exists(Folder() / "readme.txt"));
    EXPECT_EQ(KeyValue("DisplayVersion"), "1.0");
  }
  EXPECT_EQ(versionAfterUpgrade, "1.0");
  EXPECT_TRUE(fs::exists(Folder() / "bin/holder.exe"));

  EXPECT_EQ(RunUninstall(), 0) << ReadText(Log());
  EXPECT_FALSE(fs::exists(Folder()));
  EXPECT_EQ(KeyValue("DisplayName"), "<no key>");
}

// A per-machine product's file still held when it is uninstalled is left
// for Windows to remove when it restarts (Wine notes it where Windows does);
// the uninstall ends as done and says so.
TEST_F(EngineWine, APerMachineFileInUseIsRemovedAtRestart) {
  const std::string machineKey =
      "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KQ Wine Sample";
  const std::string pending =
      "\"HKLM\\System\\CurrentControlSet\\Control\\Session Manager\" /v "
      "PendingFileRenameOperations";
  Reg("delete \"" + machineKey + "\" /f");
  std::vector<EntrySpec> payload = kVersion1;
  payload.push_back(FileHolderEntry());
  std::string product = Product("1.0");
  product.replace(product.find("[Install]\r\n"), 11, "[Install]\r\nScope=machine\r\n");
  ASSERT_NE(RunSetup(product, payload).find("exit code 0"), std::string::npos);

  RunningHolder program(*this);
  const int code = RunUninstall();
  const std::string marked = Reg("query " + pending).text;
  program.Release();
  Reg("delete " + pending + " /f");
  ASSERT_TRUE(program.Holding()) << "the helper never held its file";

  const std::string log = ReadText(Log());
  EXPECT_EQ(code, 0) << log;
  EXPECT_NE(log.find("Wine Sample is removed. Some of its files are in use; Windows removes them "
                     "when it restarts: bin\\holder.exe."),
            std::string::npos)
      << log;
  EXPECT_NE(marked.find("bin\\holder.exe"), std::string::npos) << marked;
  EXPECT_FALSE(fs::exists(Folder() / "readme.txt"));
  EXPECT_FALSE(fs::exists(Folder() / "Uninstall.exe"));
  EXPECT_EQ(RegValue(machineKey, "/v DisplayName"), "<no key>");
  Reg("delete \"" + machineKey + "\" /f");
}

// DLLs that system code loads by name while the engine runs, which Windows
// looks for in the program's own folder unless the program forbids it, and
// DLLs that the system DLLs the engine imports import in turn.
constexpr const char* kPlantedDllNames[] = {
    "version.dll", "uxtheme.dll", "dwmapi.dll",   "cryptbase.dll", "propsys.dll",
    "shcore.dll",  "userenv.dll", "profapi.dll",  "wtsapi32.dll",  "netapi32.dll",
    "secur32.dll", "oleacc.dll",  "msimg32.dll",  "winmm.dll",     "apphelp.dll",
    "sspicli.dll", "dbghelp.dll", "bcrypt.dll",   "iphlpapi.dll",  "ntmarta.dll",
    "clbcatq.dll", "imm32.dll",   "comctl32.dll", "shlwapi.dll",   "oleaut32.dll"};

// Copies of the test build's marker DLL under those names in a folder,
// removed with the object. A copy that is loaded leaves "<name>.loaded".
class PlantedDlls {
 public:
  explicit PlantedDlls(fs::path folder) : folder_(std::move(folder)) {
    const fs::path marker = kProgramsDir / "tests/installer/win32/planted.dll";
    for (const char* name : kPlantedDllNames)
      fs::copy_file(marker, folder_ / name, fs::copy_options::overwrite_existing);
  }
  ~PlantedDlls() {
    std::error_code ignored;
    for (const char* name : kPlantedDllNames) {
      fs::remove(folder_ / name, ignored);
      fs::remove(folder_ / (std::string(name) + ".loaded"), ignored);
    }
  }
  PlantedDlls(const PlantedDlls&) = delete;
  PlantedDlls& operator=(const PlantedDlls&) = delete;

  std::vector<std::string> Loaded() const {
    std::vector<std::string> loaded;
    for (const char* name : kPlantedDllNames) {
      if (fs::exists(folder_ / (std::string(name) + ".loaded"))) loaded.push_back(name);
    }
    return loaded;
  }

 private:
  fs::path folder_;
};

// The planted DLLs that Wine's trace of DLL loads (WINEDEBUG=+loaddll) names
// as native: every system DLL Wine itself provides is built in, so a native
// one of these names is a planted copy, even where it was unloaded again
// before its entry ran.
std::vector<std::string> NativeLoads(const fs::path& trace) {
  std::vector<std::string> loaded;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (line.find("Loaded L\"") == std::string::npos || line.find(": native") == std::string::npos)
      continue;
    std::transform(line.begin(), line.end(), line.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* name : kPlantedDllNames) {
      if (line.find(std::string("\\\\") + name + "\"") != std::string::npos) loaded.push_back(line);
    }
  }
  return loaded;
}

// Under Wine this shows what Wine loads from a program's folder: DLLs that
// the system DLLs the engine imports import (shell32.dll brings shcore.dll).
// Wine takes its built-in copy of most names a program loads at run time
// wherever the search finds one, so the search order itself shows on
// Windows only.
TEST_F(EngineWine, DllsPlantedBesideTheEngineAndItsCopiesAreNotLoaded) {
  const fs::path trace = work_.Path() / "wine-loads.txt";
  const std::string traced = "WINEDEBUG=+loaddll";

  // The engine started from a folder that holds the planted DLLs, as it is
  // from the temporary folder, with the files setup.exe would give it.
  const fs::path engineFolder = work_.Path() / "engine";
  fs::create_directories(engineFolder);
  const PlantedDlls besideEngine(engineFolder);
  fs::copy_file(kProgramsDir / "installer/win32/KQInstall.exe", engineFolder / "KQInstall.exe");
  const auto written = WriteSetupAndBlockOne(Product("1.0"), kVersion1);
  const fs::path& setup = written.first;
  const fs::path& block1 = written.second;
  const CommandOutput install = Wine(
      "'" + WinePrefix::ToWine(engineFolder / "KQInstall.exe") +
          "' '/SOURCE=" + WinePrefix::ToWine(setup) + "' '/DATA=" + WinePrefix::ToWine(block1) +
          "' /S '/D=" + WinePrefix::ToWine(Folder()) + "' '/LOG=" + WinePrefix::ToWine(Log()) + "'",
      traced, trace);
  EXPECT_EQ(besideEngine.Loaded(), std::vector<std::string>{});
  EXPECT_EQ(NativeLoads(trace), std::vector<std::string>{});
  ASSERT_EQ(install.exitCode, 0) << ReadText(Log());

  // Uninstall.exe in the install folder, and its copy in the temporary folder.
  const PlantedDlls besideUninstaller(Folder());
  const PlantedDlls besideCopy(prefix_->TempFolderHere());
  EXPECT_EQ(RunUninstall(traced, trace), 0) << ReadText(Log());
  WaitForEngineFilesToGo();
  EXPECT_EQ(besideUninstaller.Loaded(), std::vector<std::string>{});
  EXPECT_EQ(besideCopy.Loaded(), std::vector<std::string>{});
  EXPECT_EQ(NativeLoads(trace), std::vector<std::string>{});
  EXPECT_EQ(KeyValue("DisplayName"), "<no key>");
}


// The engine with administrator rights (as Wine runs every program) in the
// temporary folder, where the launcher leaves it when the Windows folder is
// closed to it: it goes on from a copy in a new folder of the system's
// temporary folder that only administrators can write, which goes when the
// copy has ended.
TEST_F(EngineWine, AnElevatedEngineGoesOnFromAFolderOnlyAdministratorsWrite) {
  const fs::path engine = prefix_->TempFolderHere() / "KQInstall.exe";
  fs::copy_file(kProgramsDir / "installer/win32/KQInstall.exe", engine,
                fs::copy_options::overwrite_existing);
  const auto written = WriteSetupAndBlockOne(Product("1.0"), kVersion1);
  const fs::path& setup = written.first;
  const fs::path& block1 = written.second;
  const CommandOutput install =
      Wine("'" + prefix_->TempFolder() + "KQInstall.exe' '/SOURCE=" + WinePrefix::ToWine(setup) +
           "' '/DATA=" + WinePrefix::ToWine(block1) + "' /S '/D=" + WinePrefix::ToWine(Folder()) +
           "' '/LOG=" + WinePrefix::ToWine(Log()) + "'");
  const std::string log = ReadText(Log());
  ASSERT_EQ(install.exitCode, 0) << log;
  const size_t running = log.find("running C:\\windows\\temp\\KQInstall-");
  ASSERT_NE(running, std::string::npos) << log;
  ExpectInstalled(kVersion1);
  const std::string copy = log.substr(running + 8, log.find('\r', running) - running - 8);
  EXPECT_FALSE(fs::exists(prefix_->FromWine(copy).parent_path())) << copy;
  fs::remove(engine);
  EXPECT_EQ(RunUninstall(), 0) << ReadText(Log());
}

}  // namespace
}  // namespace kq::testing

namespace kq::testing {
namespace {

// Block 2 as `kqpack sfx` packs it by default: one LZMA2 stream through the
// files, a Windows program among them (through the x86 filter), an empty
// file and one after a large one; the engine installs every byte.
TEST_F(EngineWine, InstallsAnLzma2PayloadByteForByte) {
  const Bytes engine = ReadFileBytes((kProgramsDir / "installer/win32/KQInstall.exe").string());
  std::vector<EntrySpec> files = kVersion1;
  files.push_back({"bin\\tool.exe", engine, kMethodCustom, {}});
  files.push_back({"docs\\empty.txt", {}, kMethodStored, {}});
  files.push_back({"data\\large.bin", Pattern(1 << 20, 4), kMethodCustom, {}});
  files.push_back({"data\\after.txt", ToBytes("after the large one\r\n"), kMethodCustom, {}});
  std::vector<MemoryEntry> entries;
  for (const EntrySpec& e : files) entries.push_back({e.Name, e.Content});
  WriterOptions lzma2;
  lzma2.method = kMethodCustom;
  const Bytes block2 = WriteArchive(entries, lzma2);
  const Bytes block1 =
      BuildArchive({{"Installer\\KQInstall.exe", engine, kMethodLh5, {}},
                    {kProductEntryName, ToBytes(Product("1.0")), kMethodStored, {}},
                    {kLicenseEntryName, ToBytes("You may."), kMethodStored, {}},
                    FileListEntry(files)});
  const fs::path setup = work_.Path() / "setup.exe";
  WriteFileBytes(setup.string(),
                 BuildSetupFile(ReadFileBytes((kProgramsDir / "launcher/setup.exe").string()),
                                block1, block2));
  const WineRun run =
      prefix_->Run(setup, {"KQINSTALL_OPTIONS=/S \"/D=" + WinePrefix::ToWine(Folder()) +
                           "\" \"/LOG=" + WinePrefix::ToWine(Log()) + "\""});
  EXPECT_EQ(run.ExitCode, 0);
  const std::string log = ReadText(Log());
  ASSERT_NE(log.find("exit code 0"), std::string::npos) << log;
  ExpectInstalled(files);
  EXPECT_EQ(RunUninstall(), 0) << ReadText(Log());
}

}  // namespace
}  // namespace kq::testing
