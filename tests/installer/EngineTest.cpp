// The engine from command line to exit code against the in-memory Windows:
// install, upgrade, uninstall, and every way an install can fail leaving the
// machine as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>

#include "archive/ShownText.h"
#include "installer/core/Engine.h"
#include "installer/core/EngineOptions.h"
#include "installer/core/InstallerErrors.h"
#include "installer/core/Registration.h"
#include "installer/core/RollbackJournal.h"
#include "installer/core/UninstallRecord.h"
#include "installer/text/Text.h"
#include "installer/text/WindowsPaths.h"
#include "tests/installer/FakeInstallerPlatform.h"
#include "tests/installer/RecordingUi.h"
#include "tests/launcher/CaseName.h"
#include "tests/launcher/SetupLayout.h"

namespace kq::test {
namespace {

using testing::Bytes;
using testing::EntrySpec;
using testing::ToBytes;
using namespace std::string_literals;

constexpr char kSetup[] = "C:\\Downloads\\setup.exe";
// Not named as the launcher names its copy of block 1 (KQI*.tmp), which the
// engine removes when it ends: the tests run the engine on it again.
constexpr char kBlock1[] = "C:\\Temp\\block1.dat";
constexpr char kFolder[] = "C:\\Users\\me\\AppData\\Local\\Programs\\Sample App";
constexpr char kStartMenu[] = "C:\\Users\\me\\Start Menu\\Programs";
const std::string kLaunch = std::string("\"/SOURCE=") + kSetup + "\" \"/DATA=" + kBlock1 + "\"";

constexpr char kProduct[] =
    "[Product]\nName=Sample App\nVersion=1.0\nPublisher=Example Ltd\nURL=https://example.org\n"
    "License=License.txt\n[Install]\nRun=bin\\app.exe\nReadme=readme.txt\nPathFolder=bin\n"
    "[Shortcuts]\nSample App=bin\\app.exe\nTools\\Read Me=readme.txt\n"
    "[Tasks]\ndesktop=Create a &desktop shortcut|checked\npath=Add the program to &PATH|checked\n"
    "[Registry]\nHKA\\Software\\Example\\Sample App\\Path=sz:{app}\n"
    "HKA\\Software\\Example\\Sample App\\@=sz:{name} {version}\n"
    "HKCU\\Software\\Vendor\\Shared\\Count=dword:7\n";

// The registry of a later version: Path stays, the default value goes,
// Plugins is new.
constexpr char kRegistry2[] =
    "[Registry]\nHKA\\Software\\Example\\Sample App\\Path=sz:{app}\n"
    "HKA\\Software\\Example\\Sample App\\Plugins=multisz:a\\0{version}\n";
const RegistryKeyPath kProductKey = {RegistryHive::CurrentUser, false,
                                     "Software\\Example\\Sample App"};
const RegistryKeyPath kSharedKey = {RegistryHive::CurrentUser, false, "Software\\Vendor\\Shared"};

// `product` with `registry` in place of its [Registry] section.
std::string WithRegistry(std::string product, const std::string& registry) {
  return product.replace(product.find("[Registry]"), std::string::npos, registry);
}

RegistryData Dword(uint32_t n) {
  return {kRegDword, std::string(reinterpret_cast<const char*>(&n), 4)};
}

Bytes Pattern(size_t size, int seed) {
  Bytes data(size);
  for (size_t i = 0; i < size; ++i)
    data[i] = static_cast<uint8_t>((i * 7 + seed) % 251 * (i / 900 % 3));
  return data;
}

const std::vector<EntrySpec> kVersion1 = {
    {"bin\\app.exe", Pattern(30000, 1), kMethodLh5, {}},
    {"readme.txt", ToBytes("Read me.\r\n"), kMethodStored, {}},
    {"bin\\empty.dat", {}, kMethodStored, {}},
    {"docs\\guide.txt", ToBytes("Chapter 1\r\n"), kMethodRle, {}},
};

// The product for all users of the machine.
std::string MachineProduct() {
  std::string product = kProduct;
  product.replace(product.find("[Install]\n"), 10, "[Install]\nScope=machine\n");
  return product;
}

// A launcher image with its marker, enough for the payload search.
Bytes Stub() {
  Bytes stub = ToBytes("MZ a launcher image ");
  const Bytes marker = ToBytes(std::string("KQI_") + "SIZE" + "XXXX");
  stub.insert(stub.end(), marker.begin(), marker.end());
  stub.resize(200, 0);
  return stub;
}

class Engine : public ::testing::Test {
 protected:
  // Puts a setup file and its block 1 (as the launcher leaves it) on the machine.
  void PutSetup(const std::string& product, const std::vector<EntrySpec>& payload,
                const std::vector<EntrySpec>& more = {}) {
    std::vector<EntrySpec> entries = {
        {"Installer\\KQInstall.exe", ToBytes("engine"), kMethodStored, {}},
        {kProductEntryName, ToBytes(product), kMethodStored, {}},
        {kLicenseEntryName, ToBytes("You may."), kMethodLh5, {}},
        testing::FileListEntry(payload)};
    entries.insert(entries.end(), more.begin(), more.end());
    const Bytes block1 = testing::BuildArchive(entries);
    fake.AddFile(kSetup, testing::BuildSetupFile(Stub(), block1, testing::BuildArchive(payload)));
    fake.AddFile(kBlock1, block1);
  }
  // Version 1 installed, a file of the user's in its folder, its setup file gone.
  void InstallEarlierVersionWithAUsersFile() {
    PutSetup(kProduct, kVersion1);
    ASSERT_EQ(Install(), kExitInstalled);
    fake.AddFile(std::string(kFolder) + "\\docs\\mine.txt", ToBytes("the user's"));
    fake.RemoveFile(kSetup);
  }
  int Install(const std::string& options = "/S", const std::string& environment = "") {
    return RunEngine(fake, ui, kLaunch + " " + options, environment);
  }
  // Runs Uninstall.exe in `folder`; its copy runs in the same fake.
  int Uninstall(const std::string& folder = kFolder, const std::string& options = "/S") {
    fake.modulePath = folder + "\\Uninstall.exe";
    fake.runUninstallerCopy = [&](const std::string& parameters) {
      return RunEngine(fake, ui, parameters + " /KQ-HANDOFF=7", "");
    };
    return RunEngine(fake, ui, options, "");
  }
  UninstallRecord Record(const std::string& folder = kFolder) {
    return ReadUninstallRecord(fake, folder);
  }
  std::string File(const std::string& relative) const {
    const Bytes b = fake.FileBytes(std::string(kFolder) + "\\" + relative);
    return {b.begin(), b.end()};
  }
  std::string KeyValue(const std::string& name, InstallScope scope = InstallScope::User) {
    const auto values = fake.ReadUninstallKey(scope, false, "Sample App");
    if (!values) return "<no key>";
    for (const RegistryValue& v : *values) {
      if (v.name != name) continue;
      if (const auto* text = std::get_if<std::string>(&v.data)) return *text;
      return std::to_string(std::get<uint32_t>(v.data));
    }
    return "<no value>";
  }

  FakeInstallerPlatform fake;
  RecordingUi ui;
};

TEST_F(Engine, SilentInstallPutsFilesUninstallerShortcutsAndKey) {
  PutSetup(kProduct, kVersion1);
  ASSERT_EQ(Install(), kExitInstalled) << ::testing::PrintToString(fake.debugOutput);

  for (const EntrySpec& e : kVersion1)
    EXPECT_EQ(fake.FileBytes(std::string(kFolder) + "\\" + e.Name), e.Content) << e.Name;
  EXPECT_EQ(File("Uninstall.exe"), "engine");
  EXPECT_EQ(fake.Kind(std::string(kFolder) + "\\~KQInstall-backup-42"), PathKind::Missing);

  const UninstallRecord record = Record();
  EXPECT_EQ(record.files, (std::vector<std::string>{"bin\\app.exe", "readme.txt", "bin\\empty.dat",
                                                    "docs\\guide.txt"}));
  EXPECT_EQ(record.folders, (std::vector<std::string>{"C:\\Users\\me\\AppData\\Local\\Programs",
                                                      kFolder, std::string(kFolder) + "\\bin",
                                                      std::string(kFolder) + "\\docs"}));
  EXPECT_EQ(record.shortcutFolders, std::vector<std::string>{std::string(kStartMenu) + "\\Tools"});

  const std::string uninstaller = "\"" + std::string(kFolder) + "\\Uninstall.exe\"";
  EXPECT_EQ(KeyValue("DisplayName"), "Sample App");
  EXPECT_EQ(KeyValue("DisplayVersion"), "1.0");
  EXPECT_EQ(KeyValue("Publisher"), "Example Ltd");
  EXPECT_EQ(KeyValue("InstallLocation"), kFolder);
  EXPECT_EQ(KeyValue("UninstallString"), uninstaller);
  EXPECT_EQ(KeyValue("QuietUninstallString"), uninstaller + " /S");
  EXPECT_EQ(KeyValue("EstimatedSize"), "30");  // 30,021 bytes
  EXPECT_EQ(KeyValue("NoModify"), "1");
  EXPECT_EQ(KeyValue("NoRepair"), "1");
  EXPECT_EQ(KeyValue("URLInfoAbout"), "https://example.org");

  const ShortcutLink& link =
      fake.shortcuts.at(FoldFileName(std::string(kStartMenu) + "\\Sample App.lnk"));
  EXPECT_EQ(link.target, std::string(kFolder) + "\\bin\\app.exe");
  EXPECT_EQ(link.workingFolder, std::string(kFolder) + "\\bin");
  EXPECT_EQ(fake.Kind(std::string(kStartMenu) + "\\Tools\\Read Me.lnk"), PathKind::File);
  // Silent: the interactive UI was never asked.
  EXPECT_TRUE(ui.progress.empty());
  EXPECT_TRUE(ui.finished.empty());
}

TEST_F(Engine, InteractiveInstallAsksFirstReportsProgressAndOffersTheProgram) {
  PutSetup(kProduct, kVersion1);
  ui.folderChoice = "D:\\Tools\\Sample\\";
  ASSERT_EQ(Install(""), kExitInstalled);
  EXPECT_EQ(ui.confirmed.folder, kFolder);
  EXPECT_EQ(ui.confirmed.licenseText, "You may.");
  EXPECT_EQ(ui.confirmed.bytesNeeded, 30021u);
  EXPECT_EQ(fake.FileBytes("D:\\Tools\\Sample\\readme.txt"), ToBytes("Read me.\r\n"));
  ASSERT_FALSE(ui.progress.empty());
  EXPECT_EQ(ui.progress.back().done, 30021u);
  EXPECT_EQ(ui.progress.back().total, 30021u);
  EXPECT_EQ(ui.offeredRun, "D:\\Tools\\Sample\\bin\\app.exe");
  EXPECT_EQ(ui.offeredReadme, "D:\\Tools\\Sample\\readme.txt");

  ui.confirm = false;
  fake.RemoveFile(kSetup);
  PutSetup(kProduct, kVersion1);
  const std::string before = fake.Snapshot();
  EXPECT_EQ(Install(""), kExitCancelled);
  EXPECT_EQ(fake.Snapshot(), before);
}

// The engine removes the launcher's copy of block 1 when it ends, however
// the install ended; a /DATA= file of another name or folder stays.
TEST_F(Engine, RemovesTheLaunchersCopyOfBlockOneWhenItEnds) {
  struct Case {
    const char* data;
    const char* options;
    int code;
    bool removed;
  };
  for (const Case& c : {Case{"C:\\Temp\\KQI3F2A.tmp", "/S", kExitInstalled, true},
                        Case{"C:\\Temp\\kqi1.TMP", "/S /D=Q:", kExitFailed, true},
                        Case{"C:\\Temp\\Sub\\KQI1.tmp", "/S", kExitInstalled, false},
                        Case{"C:\\Downloads\\KQI1.tmp", "/S", kExitInstalled, false},
                        Case{"C:\\Temp\\KQI1.dat", "/S", kExitInstalled, false},
                        Case{"C:\\Temp\\app.tmp", "/S", kExitInstalled, false}}) {
    fake.Reset();
    PutSetup(kProduct, kVersion1);
    fake.CreateFolder("C:\\Temp\\Sub");
    fake.AddFile(c.data, fake.FileBytes(kBlock1));
    const std::string launch =
        Join({"\"/SOURCE=", kSetup, "\" \"/DATA=", c.data, "\" ", c.options});
    EXPECT_EQ(RunEngine(fake, ui, launch, ""), c.code) << c.data;
    EXPECT_EQ(fake.Kind(c.data), c.removed ? PathKind::Missing : PathKind::File) << c.data;
  }
}

// The launcher writes the engine as KQInstall.exe into the Windows or the
// temporary folder and leaves it; the engine it started has a copy of itself
// remove that file once it has ended, however the install ended. An engine
// elsewhere, or an elevated restart (whose first run does it), leaves none.
TEST_F(Engine, TheLaunchersEngineIsRemovedOnceItHasEnded) {
  struct Case {
    const char* engine;
    const char* options;
    bool removed;
  };
  for (const Case& c : {Case{"C:\\Windows\\KQInstall.exe", "/S", true},
                        Case{"C:\\Temp\\kqinstall.EXE", "/S /D=Q:", true},
                        Case{"C:\\Tools\\KQInstall.exe", "/S", false},
                        Case{"C:\\Windows\\Setup.exe", "/S", false},
                        Case{"C:\\Windows\\KQInstall.exe", "/S /KQ-ELEVATED", false}}) {
    fake.Reset();
    fake.elevated = true;
    fake.modulePath = c.engine;
    fake.AddFile(c.engine, ToBytes("engine"));
    PutSetup(kProduct, kVersion1);
    RunEngine(fake, ui, Join({"\"/SOURCE=", kSetup, "\" ", c.options}), "");
    if (!c.removed) {
      EXPECT_TRUE(fake.removeWhenEnded.empty()) << c.engine << " " << c.options;
      continue;
    }
    ASSERT_EQ(fake.removeWhenEnded.size(), 1u) << c.engine;
    // The copy, from the temporary folder, once the first run has ended.
    fake.modulePath = "C:\\Temp\\KQCleanup-7.exe";
    EXPECT_EQ(RunEngine(fake, ui, fake.removeWhenEnded[0] + " /KQ-HANDOFF=12", "foo"),
              kExitInstalled);
    EXPECT_EQ(fake.Kind(c.engine), PathKind::Missing) << c.engine;
  }

  // A copy started by anyone else removes no other file.
  for (const char* path : {"C:\\Users\\me\\Documents\\KQInstall.exe", "C:\\Windows\\notepad.exe",
                           "C:\\Windows\\Sub\\KQInstall.exe", "KQInstall.exe"}) {
    fake.Reset();
    fake.AddFile(JoinPath("C:\\Windows", LastPart(path)), ToBytes("x"));
    if (IsAbsolutePath(path)) fake.AddFile(path, ToBytes("x"));
    const std::string before = fake.Snapshot();
    EXPECT_EQ(RunEngine(fake, ui, Join({"\"/KQ-REMOVE=", path, "\" /S /KQ-HANDOFF=12"}), ""),
              kExitFailed)
        << path;
    EXPECT_EQ(fake.Snapshot(), before) << path;
  }
}

// A folder that holds files the product did not install (Documents given
// with /D=, another program's folder) is installed into only when the person
// says so, or a silent run has /OVERWRITE; an empty one needs no word, and
// neither does a silent run into the product's own folder (what an
// uninstall left there is the person's).
TEST_F(Engine, AFolderWithOthersFilesIsUsedOnlyWhenThePersonSaysSo) {
  constexpr char kDocuments[] = "C:\\Users\\me\\Documents";
  struct Case {
    const char* options;
    const char* folder;  // given with /D=, or the product's own
    bool answer;         // the wizard's question, if it is asked
    bool othersFiles;
    int code;
  };
  for (const Case& c : {Case{"/S", kDocuments, false, true, kExitFailed},
                        Case{"/S /OVERWRITE", kDocuments, false, true, kExitInstalled},
                        Case{"", kDocuments, false, true, kExitFailed},
                        Case{"", kDocuments, true, true, kExitInstalled},
                        Case{"/S", kDocuments, false, false, kExitInstalled},
                        Case{"/S", kFolder, false, true, kExitInstalled},
                        Case{"", kFolder, false, true, kExitFailed}}) {
    fake.Reset();
    ui.othersFilesAsked.clear();
    ui.installAmongOthersFiles = c.answer;
    PutSetup(kProduct, kVersion1);
    const bool own = c.folder == std::string_view(kFolder);
    std::vector<std::string> missing;
    for (std::string f = c.folder; fake.Kind(f) == PathKind::Missing; f = ParentFolder(f))
      missing.push_back(f);
    for (auto f = missing.rbegin(); f != missing.rend(); ++f) fake.CreateFolder(*f);
    if (c.othersFiles) fake.AddFile(Join({c.folder, "\\readme.txt"}), ToBytes("mine"));
    const std::string before = fake.Snapshot();
    const std::string what = Join({c.options, " ", c.folder, c.answer ? " yes" : " no"});
    const bool silent = std::string_view(c.options).starts_with("/S");
    const std::string options = own ? c.options : Join({c.options, " \"/D=", c.folder, "\""});
    ASSERT_EQ(Install(options), c.code) << what;
    EXPECT_EQ(ui.othersFilesAsked.size(), c.othersFiles && !silent ? 1u : 0u) << what;
    if (c.code == kExitFailed) {
      EXPECT_EQ(fake.Snapshot(), before) << what;
      EXPECT_NE(fake.debugOutput.back().find(silent ? "/OVERWRITE" : "empty"), std::string::npos)
          << fake.debugOutput.back();
    } else {
      EXPECT_EQ(fake.Kind(Join({c.folder, "\\Uninstall.exe"})), PathKind::File) << what;
    }
  }
}

// The Uninstall key of the product's Id is another program's: Setup stops
// before any change. A key of ours whose folder was deleted by hand is taken
// over.
TEST_F(Engine, AnotherProgramsUninstallKeyIsNeverTakenOver) {
  for (const bool ours : {false, true}) {
    fake.Reset();
    PutSetup(kProduct, kVersion1);
    const std::string gone = "C:\\Gone\\Sample App";
    fake.WriteUninstallKey(
        InstallScope::User, false, "Sample App",
        {{"DisplayName", std::string("Other Program")},
         {"InstallLocation", ours ? gone : std::string("C:\\Other")},
         {"UninstallString", ours ? "\"" + gone + "\\Uninstall.exe\"" : "C:\\Other\\remove.exe"}});
    const std::string before = fake.Snapshot();
    ASSERT_EQ(Install(), ours ? kExitInstalled : kExitFailed) << ours;
    if (ours) {
      EXPECT_EQ(KeyValue("InstallLocation"), kFolder);
    } else {
      EXPECT_EQ(fake.Snapshot(), before);
      EXPECT_NE(fake.debugOutput.back().find("another Id"), std::string::npos)
          << fake.debugOutput.back();
    }
  }
}

TEST_F(Engine, OptionsFromTheEnvironmentChooseFolderAndLog) {
  PutSetup(kProduct, kVersion1);
  ASSERT_EQ(Install("", "/S /D=D:\\My Apps\\Sample /LOG=C:\\Temp\\install.log"), kExitInstalled);
  EXPECT_EQ(fake.FileBytes("D:\\My Apps\\Sample\\readme.txt"), ToBytes("Read me.\r\n"));
  EXPECT_TRUE(ui.progress.empty());
  const Bytes log = fake.FileBytes("C:\\Temp\\install.log");
  EXPECT_NE(std::string(log.begin(), log.end()).find("installed D:\\My Apps\\Sample\\bin\\app.exe"),
            std::string::npos);
}

// Every change of the install fails in turn; each failure must leave the
// machine exactly as before, with an earlier version as it was.
const RegistryKeyPath kUserEnvironment = {RegistryHive::CurrentUser, false, "Environment"};

TEST_F(Engine, AFailureAtAnyStepLeavesTheMachineAsItWas) {
  // An upgrade keeps both tasks of the earlier version, or drops one.
  const std::pair<bool, const char*> runs[] = {
      {false, "/S"}, {true, "/S"}, {true, "/S /TASKS=desktop"}, {true, "/S /TASKS=path"}};
  for (const auto& [upgrade, options] : runs) {
    for (int n = 1;; ++n) {
      fake.Reset();
      // A value of another program's that the install changes.
      fake.AddRegistryValue(kSharedKey, "Count", Dword(1));
      // The user's PATH, which the install appends to.
      fake.AddRegistryValue(kUserEnvironment, "Path", {kRegExpandSz, "%USERPROFILE%\\bin;;"});
      if (upgrade) {
        ASSERT_NO_FATAL_FAILURE(InstallEarlierVersionWithAUsersFile());
      }
      PutSetup(
          WithRegistry(kProduct, std::string(kRegistry2) +
                                     "HKCU\\Software\\Vendor\\Shared\\Count=qword:0x100000000\n"
                                     "[FileTypes]\n.sdoc=Sample Document|bin\\app.exe\n"
                                     "[Run]\nbin\\app.exe /x\n"),
          {{"bin\\app.exe", Pattern(20000, 2), kMethodLh5, {}},
           {"lib\\new.dll", Pattern(9000, 3), kMethodRle, {}},
           {"readme.txt", ToBytes("Read me, 2.\r\n"), kMethodStored, {}}});
      const std::string before = fake.Snapshot();
      fake.changes = 0;
      fake.failChange = n;
      const int code = Install(options);
      if (fake.changes < n) {
        EXPECT_EQ(code, kExitInstalled);
        EXPECT_GT(n, 20) << "too few steps to be an install";
        break;
      }
      if (code == kExitInstalled) {
        // A backup that could not be removed at the end does not fail the install.
        EXPECT_EQ(File("readme.txt"), "Read me, 2.\r\n") << n;
        continue;
      }
      ASSERT_EQ(code, kExitFailed) << "failing change " << n;
      ASSERT_EQ(fake.Snapshot(), before)
          << "failing change " << n << (upgrade ? " (upgrade " : " (") << options << ")";
      ASSERT_EQ(fake.debugOutput.size(), 1u);
      const std::string& message = fake.debugOutput[0];
      EXPECT_TRUE(message.find("injected failure") != std::string::npos ||
                  message.find("could not be written") != std::string::npos)
          << message;
    }
  }
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = std::min(text.find(separator, start), text.size());
    parts.push_back(text.substr(start, end - start));
  }
  return parts;
}

// The lines that one snapshot has and the other lacks, cut short: what a
// failed comparison shows.
std::string Changes(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> e = Split(expected, '\n');
  const std::vector<std::string> a = Split(actual, '\n');
  std::string out;
  for (const auto& [from, to, mark] : {std::tuple{&e, &a, "- "}, std::tuple{&a, &e, "+ "}}) {
    for (const std::string& line : *from) {
      if (std::find(to->begin(), to->end(), line) == to->end())
        out += mark + line.substr(0, 120) + "\n";
    }
  }
  return out;
}

// Lines of `after` that `before` lacks are all folders: what a run killed
// before its journal held a line leaves.
bool OnlyFoldersAdded(const std::string& before, const std::string& after) {
  std::vector<std::string> b = Split(before, '\n');
  std::vector<std::string> a = Split(after, '\n');
  for (const std::string& line : b) {
    if (std::find(a.begin(), a.end(), line) == a.end()) return false;
  }
  return std::all_of(a.begin(), a.end(), [&](const std::string& line) {
    return line.starts_with("folder ") || std::find(b.begin(), b.end(), line) != b.end();
  });
}

// The engine is killed at each change of an install and of an upgrade in
// turn. The next run of the setup, or of the uninstaller, first finishes
// what the killed run left: a run that had not committed is undone before
// anything is asked (the first page says so), so that the earlier version
// is back with its Uninstall.exe, record and key; a run that had committed
// is kept. Then the new run does its work as if nothing had happened.
TEST_F(Engine, AKillAtAnyStepIsFinishedByTheNextRun) {
  std::string product2 = WithRegistry(kProduct, kRegistry2);
  product2.replace(product2.find("Version=1.0"), 11, "Version=2.0");
  const std::vector<EntrySpec> version2 = {
      {"bin\\app.exe", Pattern(20000, 2), kMethodLh5, {}},
      {"lib\\new.dll", Pattern(9000, 3), kMethodRle, {}},
      {"readme.txt", ToBytes("Read me, 2.\r\n"), kMethodStored, {}}};
  const std::string journalPath = std::string(kFolder) + "\\~KQInstall-backup-42\\journal.txt";
  for (const bool upgrade : {false, true}) {
    const auto arrange = [&] {
      fake.Reset();
      fake.AddRegistryValue(kSharedKey, "Count", Dword(1));
      if (upgrade) {
        ASSERT_NO_FATAL_FAILURE(InstallEarlierVersionWithAUsersFile());
      }
      fake.AddFile(fake.modulePath, ToBytes("engine 2"));
      PutSetup(product2, version2);
    };
    arrange();
    const std::string before = fake.Snapshot();
    ASSERT_EQ(Install(), kExitInstalled);
    const std::string installed = fake.Snapshot();
    arrange();
    if (upgrade) {
      ASSERT_EQ(Uninstall(), kExitInstalled);
    }
    const std::string removed = fake.Snapshot();

    for (const bool thenUninstall : {false, true}) {
      for (int n = 1;; ++n) {
        const std::string at = " killed at change " + std::to_string(n) +
                               (upgrade ? " of the upgrade" : " of the install") +
                               (thenUninstall ? ", then uninstalled" : "");
        arrange();
        fake.changes = 0;
        fake.dieAtChange = n;
        Install();
        if (!fake.Died()) {
          EXPECT_GT(n, 20) << "too few steps to be an install";
          break;
        }
        fake.Revive();
        const Bytes bytes = fake.FileBytes(journalPath);
        const std::string journal(bytes.begin(), bytes.end());
        const bool committed = journal.find("\ncommit\n") != std::string::npos;
        // The first two lines name the journal; a step follows.
        const bool undone = !committed && std::count(journal.begin(), journal.end(), '\n') > 2;

        if (thenUninstall) {
          // A person can start the uninstaller while the key finds it whole,
          // with its record; a cut one needs the setup run again.
          const std::string key = KeyValue("UninstallString");
          const std::string uninstaller = File("Uninstall.exe");
          bool whole = key == "\"" + std::string(kFolder) + "\\Uninstall.exe\"" &&
                       (uninstaller == "engine" || uninstaller == "engine 2");
          try {
            Record();
          } catch (const Exception&) {
            whole = false;
          }
          if (!whole) continue;
          ASSERT_EQ(Uninstall(), kExitInstalled) << at << fake.debugOutput.back();
          EXPECT_EQ(Changes(removed, fake.Snapshot()), "") << at;
          continue;
        }
        ui.confirm = false;
        ui.confirmed.notice.clear();
        ASSERT_EQ(Install(""), kExitCancelled) << at;
        const std::string after = fake.Snapshot();
        if (committed) {
          EXPECT_EQ(Changes(installed, after), "") << at;
        } else if (upgrade || after == installed) {
          // The earlier version's folder holds the journal from the start.
          EXPECT_TRUE(after == before || after == installed) << at << Changes(before, after);
        } else {
          // Folders made before the journal's first line was on the disk stay.
          EXPECT_TRUE(after == before || OnlyFoldersAdded(before, after))
              << at << Changes(before, after);
        }
        EXPECT_EQ(
            ui.confirmed.notice,
            undone ? "An earlier setup of Sample App was interrupted; it has been undone." : "")
            << at << journal;

        ui.confirm = true;
        ASSERT_EQ(Install(), kExitInstalled) << at;
        if (after == before || after == installed) {
          EXPECT_EQ(Changes(installed, fake.Snapshot()), "") << at;
        }
        EXPECT_EQ(File("readme.txt"), "Read me, 2.\r\n") << at;
      }
    }
  }
}

// One engine at a time per product, silent or not, installing or removing
// it: a second one waits a few seconds for the lock, then gives up.
TEST_F(Engine, OneRunPerProductAtATime) {
  const struct {
    bool machine;
    const char* lock;
  } cases[] = {{false, "Local\\KQInstall-"}, {true, "Global\\KQInstall-"}};
  for (const auto& c : cases) {
    fake.Reset();
    fake.elevated = c.machine;
    PutSetup(c.machine ? MachineProduct() : kProduct, kVersion1);
    const std::string folder = c.machine ? "C:\\Program Files\\Sample App" : kFolder;
    const std::string before = fake.Snapshot();
    // Product Ids compare without regard to case.
    fake.locks.insert(c.lock + FoldFileName("sample app"));
    ui.errors.clear();
    EXPECT_EQ(Install(""), kExitFailed) << c.lock;
    EXPECT_EQ(ui.errors, std::vector<std::string>{"Setup of Sample App is already running."});
    EXPECT_GE(fake.lockWaitMs, 2000u);
    EXPECT_EQ(fake.Snapshot(), before) << c.lock;
    fake.locks.clear();

    ASSERT_EQ(Install(), kExitInstalled) << c.lock;
    EXPECT_TRUE(fake.locks.empty()) << "held after the run";
    fake.locks.insert(c.lock + FoldFileName("sample app"));
    EXPECT_EQ(Uninstall(folder), kExitFailed) << c.lock;
    EXPECT_EQ(fake.debugOutput.back(), "KQInstall: Setup of Sample App is already running.");
    EXPECT_EQ(fake.Kind(folder + "\\Uninstall.dat"), PathKind::File) << c.lock;
  }
}

// A second wizard of a product whose wizard is open brings that one to the
// front and ends as cancelled, before asking for rights and without waiting;
// the run that takes the lock marks its window as the product's.
TEST_F(Engine, ASecondWizardShowsTheFirstAndEnds) {
  const std::string key = "KQInstall-" + FoldFileName("sample app");
  const auto clearUi = [&] {
    ui.otherWindows.clear();
    ui.broughtForward.clear();
    ui.claimed.clear();
    ui.errors.clear();
    ui.productShown.clear();
  };
  for (const bool machine : {false, true}) {
    fake.Reset();
    clearUi();
    PutSetup(machine ? MachineProduct() : kProduct, kVersion1);
    fake.locks.insert((machine ? "Global\\" : "Local\\") + key);
    ui.otherWindows.insert(key);
    const std::string before = fake.Snapshot();
    EXPECT_EQ(Install("/LOG=C:\\Temp\\i.log"), kExitCancelled) << machine;
    EXPECT_EQ(ui.broughtForward, std::vector<std::string>{key});
    EXPECT_TRUE(ui.errors.empty()) << ui.errors[0];
    EXPECT_TRUE(fake.elevatedRuns.empty());
    EXPECT_EQ(ui.productShown, "");
    const Bytes log = fake.FileBytes("C:\\Temp\\i.log");
    EXPECT_NE(std::string(log.begin(), log.end()).find("open in another window"),
              std::string::npos);
    fake.RemoveFile("C:\\Temp\\i.log");
    EXPECT_EQ(fake.Snapshot(), before) << machine;
  }

  fake.Reset();
  clearUi();
  PutSetup(kProduct, kVersion1);
  ASSERT_EQ(Install(""), kExitInstalled);
  EXPECT_EQ(ui.claimed, std::vector<std::string>{key});
  // The uninstaller's copy, and Uninstall.exe itself, look the same way.
  ui.otherWindows.insert(key);
  EXPECT_EQ(Uninstall(kFolder, ""), kExitCancelled);
  EXPECT_EQ(ui.uninstallConfirmed, "");
  EXPECT_EQ(fake.Kind(std::string(kFolder) + "\\Uninstall.dat"), PathKind::File);
  ui.otherWindows.clear();
  fake.locks.insert("Local\\" + key);
  ui.broughtForward.clear();
  EXPECT_EQ(Uninstall(kFolder, ""), kExitFailed);
  EXPECT_TRUE(ui.broughtForward.empty());
  EXPECT_EQ(ui.errors, std::vector<std::string>{"Setup of Sample App is already running."});
}

// The author's Completed text replaces the engine's after an install, its
// line breaks kept and the product's values shown as every name is.
TEST_F(Engine, TheAuthorsFinishText) {
  PutSetup(std::string(kProduct) + "[Wizard]\nFinishText={name}\xE2\x80\xAE is in.\\nBye.\n",
           kVersion1);
  ASSERT_EQ(Install(""), kExitInstalled);
  ASSERT_EQ(ui.finished.size(), 1u);
  EXPECT_EQ(ui.finished[0], ShownText("Sample App\xE2\x80\xAE is in.") + "\nBye.");
  EXPECT_NE(ui.finished[0].find("<0x"), std::string::npos) << ui.finished[0];
}

// A log that can no longer be written (a full drive) changes nothing of
// what the run does: a failing upgrade is still undone.
TEST_F(Engine, ALogThatCannotBeWrittenLeavesTheRollbackAlone) {
  PutSetup(kProduct, kVersion1);
  ASSERT_EQ(Install(), kExitInstalled);
  fake.RemoveFile(kSetup);
  PutSetup(kProduct, {{"readme.txt", ToBytes("new"), kMethodStored, {}},
                      {"big.dat", Pattern(200000, 9), kMethodStored, {}}});
  fake.AddFile("C:\\Temp\\i.log", ToBytes("KQInstall log\r\n"));
  fake.driveFull.insert(FoldFileName("C:\\Temp\\i.log"));
  const std::string before = fake.Snapshot();
  fake.changes = 0;
  fake.failChange = 25;  // with the earlier version moved aside
  EXPECT_EQ(Install("/S /LOG=C:\\Temp\\i.log"), kExitFailed);
  EXPECT_EQ(fake.Snapshot(), before);
}

struct LanguageCase {
  const char* name;
  const char* options;
  uint16_t display;              // Windows' language number
  std::optional<size_t> answer;  // the chooser's; nothing cancels
  int exitCode;
  const char* spoken;
  bool asked;
};
void PrintTo(const LanguageCase& c, std::ostream* os) {
  *os << c.name;
}

class EngineLanguage : public Engine, public ::testing::WithParamInterface<LanguageCase> {};

// The run speaks /LANG=, else the display language, among those the product
// offers, else asks; its product shows that language's values, license and
// task labels (a task without one says the language's own words), and the
// uninstaller speaks it from the record.
TEST_P(EngineLanguage, SpeaksItAndItsUninstallerToo) {
  const LanguageCase& c = GetParam();
  std::string product = kProduct;
  product.insert(product.find("[Install]"),
                 "Languages=en,de,ja\nName[de]=Beispiel\nLicense[de]=Lizenz.txt\n");
  product.replace(product.find("desktop="), std::string_view("desktop=Create a &desktop shortcut|checked").size(),
                  "desktop = checked\npath[ja]=PATH \xE3\x81\xAB\xE8\xBF\xBD\xE5\x8A\xA0(&P)");
  PutSetup(product, kVersion1,
           {{LicenseEntryName("de"), ToBytes("Sie d\xC3\xBCrfen."), kMethodLh5, {}}});
  fake.displayLanguage = c.display;
  ui.languageAnswer = c.answer;
  ASSERT_EQ(Install(c.options), c.exitCode);
  EXPECT_EQ(!ui.languagesOffered.empty(), c.asked);
  if (c.asked) {
    EXPECT_EQ(ui.languagesOffered, (std::vector<std::string>{"en", "de", "ja", "proposed en"}));
  }
  if (c.exitCode != kExitInstalled) {
    EXPECT_EQ(fake.Kind(kFolder), PathKind::Missing);
    return;
  }
  EXPECT_EQ(Record().language, c.spoken);
  if (std::string_view(c.options) == "/S") return;
  const bool german = std::string_view(c.spoken) == "de";
  const Language spoken(*FindLanguage(c.spoken));
  const std::string name = german ? "Beispiel" : "Sample App";
  EXPECT_EQ(ui.languages.back(), c.spoken);
  EXPECT_EQ(ui.productShown, name);
  EXPECT_EQ(ui.confirmed.licenseText, german ? "Sie d\xC3\xBCrfen." : "You may.");
  const bool japanese = std::string_view(c.spoken) == "ja";
  EXPECT_EQ(ui.taskLabels,
            (std::vector<std::string>{
                std::string(spoken.Text(TextId::TaskDesktop)),
                japanese ? "PATH \xE3\x81\xAB\xE8\xBF\xBD\xE5\x8A\xA0(&P)" : "Add the program to &PATH"}));
  EXPECT_EQ(ui.finished,
            std::vector<std::string>{Say(
                spoken, TextId::Installed,
                {{"{name}", name}, {"{version}", "1.0"}, {"{folder}", kFolder}})});
  EXPECT_EQ(KeyValue("DisplayName"), name);
  // The uninstaller speaks it, told by the record alone.
  fake.displayLanguage = 0x040C;
  ASSERT_EQ(Uninstall(kFolder, ""), kExitInstalled);
  EXPECT_EQ(ui.languages.back(), c.spoken);
  EXPECT_EQ(ui.finished.back(), Say(spoken, TextId::Removed, {{"{name}", name}}));
}

constexpr uint16_t kGermanDisplay = 0x0407, kJapaneseDisplay = 0x0411, kFrenchDisplay = 0x040C;
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineLanguage,
    ::testing::Values(
        LanguageCase{"DisplayLanguage", "", kGermanDisplay, std::nullopt, kExitInstalled, "de",
                     false},
        LanguageCase{"AnotherDisplayLanguage", "", kJapaneseDisplay, std::nullopt, kExitInstalled,
                     "ja", false},
        LanguageCase{"LangWins", "/LANG=ja", kGermanDisplay, std::nullopt, kExitInstalled, "ja",
                     false},
        LanguageCase{"NoneOfferedAsks", "", kFrenchDisplay, 1, kExitInstalled, "de", true},
        LanguageCase{"ChooserCancelled", "", kFrenchDisplay, std::nullopt, kExitCancelled, "",
                     true},
        LanguageCase{"SilentNeverAsks", "/S", kFrenchDisplay, 1, kExitInstalled, "en", false}),
    testing::CaseName());

// A damaged setup file, missing rights, a folder that cannot be one and a
// Windows the product cannot run on are said in the run's language; the log
// keeps the English.
TEST_F(Engine, FailuresAreSaidInTheRunsLanguage) {
  const Language german(*FindLanguage("de"));
  const std::string readerWords = "Bad checksum during expansion -- data may be invalid";
  // Found before the product says which languages it offers: the person's
  // display language.
  fake.AddFile(kBlock1, testing::BuildArchive({{kProductEntryName, ToBytes(kProduct), kMethodLh5, 12345}}));
  fake.displayLanguage = 0x0407;
  EXPECT_EQ(Install(""), kExitFailed);
  EXPECT_EQ(ui.errors, std::vector<std::string>{Say(
                           german, TextId::SetupDamaged,
                           {{"{what}", readerWords}})});
  fake.displayLanguage = 0;
  ui.errors.clear();

  PutSetup(kProduct, {{"bin\\app.exe", Pattern(20000, 5), kMethodLh5, 12345}});
  EXPECT_EQ(Install("/LANG=de"), kExitFailed);
  ASSERT_EQ(ui.errors.size(), 1u);
  EXPECT_EQ(ui.errors[0],
            Say(german, TextId::SetupDamaged, {{"{what}", Join({"bin\\app.exe cannot be read: ", readerWords})}}));
  ASSERT_FALSE(fake.debugOutput.empty());
  EXPECT_NE(fake.debugOutput.back().find("The setup file is damaged (bin\\app.exe"),
            std::string::npos)
      << fake.debugOutput.back();

  ui.errors.clear();
  // Started again for the rights, and Windows gave none.
  PutSetup(MachineProduct(), kVersion1);
  EXPECT_EQ(Install("/LANG=de /KQ-ELEVATED"), kExitFailed);
  EXPECT_EQ(ui.errors, std::vector<std::string>{Join(
                           {Say(german, TextId::NeedsAdminInstall, {{"{name}", "Sample App"}}), " ",
                            german.Text(TextId::AdminRefused)})});

  ui.errors.clear();
  PutSetup(kProduct, kVersion1);
  EXPECT_EQ(Install("/LANG=de \"/D=C:\\Apps\\con\""), kExitFailed);
  EXPECT_EQ(ui.errors, std::vector<std::string>{Say(
                           german, TextId::InstallFolderUnusable,
                           {{"{folder}", "C:\\Apps\\con"},
                            {"{why}", german.Text(TextId::PathDeviceName)}})});

  ui.errors.clear();
  std::string x64 = kProduct;
  x64.replace(x64.find("[Install]\n"), 10, "[Install]\nArchitecture=x64\n");
  PutSetup(x64, kVersion1);
  fake.windows64 = false;
  EXPECT_EQ(Install("/LANG=de"), kExitFailed);
  EXPECT_EQ(ui.errors, std::vector<std::string>{
                           Say(german, TextId::Needs64Bit, {{"{name}", "Sample App"}})});

  // Found by the install: a file where its folder would be.
  ui.errors.clear();
  fake.windows64 = true;
  PutSetup(kProduct, kVersion1);
  fake.AddFile(kFolder, ToBytes("in the way"));
  EXPECT_EQ(Install("/LANG=de"), kExitFailed);
  EXPECT_EQ(ui.errors, std::vector<std::string>{
                           Say(german, TextId::FolderIsFile, {{"{path}", kFolder}})});
}

TEST_F(Engine, AFailureShowsPlainWordsAndLogsTheSystemDetail) {
  PutSetup(kProduct, kVersion1);
  fake.failChange = 14;  // the log's creation and first lines (the plan) come first
  ASSERT_EQ(Install("/LOG=C:\\Temp\\i.log"), kExitFailed);
  ASSERT_EQ(ui.errors.size(), 1u);
  EXPECT_NE(ui.errors[0].find("injected failure"), std::string::npos) << ui.errors[0];
  EXPECT_EQ(ui.errors[0].find("system error"), std::string::npos) << ui.errors[0];
  const Bytes log = fake.FileBytes("C:\\Temp\\i.log");
  const std::string logText(log.begin(), log.end());
  EXPECT_NE(logText.find("[system error 112: injected]"), std::string::npos) << logText;
}

// A failed or cancelled upgrade whose undo cannot finish (the earlier
// version's file cannot be moved back from the backup: held open by then)
// must not tell the person that nothing was changed; the product's next run
// finishes the undo.
TEST_F(Engine, AnUndoThatCannotFinishSaysSoAndTheNextRunFinishesIt) {
  for (const bool cancel : {false, true}) {
    fake.Reset();
    ui.errors.clear();
    ui.failedUndone.clear();
    ui.progress.clear();
    ui.confirm = true;
    ASSERT_NO_FATAL_FAILURE(InstallEarlierVersionWithAUsersFile());
    PutSetup(kProduct, {{"bin\\app.exe", Pattern(60000, 9), kMethodLh5, {}},
                        {"big.dat", Pattern(200000, 9), kMethodStored, {}}});
    const std::string before = fake.Snapshot();
    fake.inUse.insert(FoldFileName(std::string(kFolder) + "\\" + kBackupFolderPrefix + "42\\1"));
    if (cancel)
      ui.cancelAfterProgress = 2;
    else
      fake.driveFull.insert(FoldFileName(std::string(kFolder) + "\\big.dat"));
    // The cancelled run speaks German: the cause and the rest, both said.
    ASSERT_EQ(Install(cancel ? "/LANG=de" : ""), kExitFailed) << cancel;
    ASSERT_EQ(ui.failedUndone, std::vector<bool>{false}) << cancel;
    if (cancel) {
      const Language german(*FindLanguage("de"));
      EXPECT_EQ(ui.errors[0], Join({german.Text(TextId::InstallCancelled), " ",
                                    german.Text(TextId::NotUndone)}));
    } else {
      EXPECT_NE(ui.errors[0].find("could not be written"), std::string::npos) << ui.errors[0];
      EXPECT_NE(ui.errors[0].find("could not be undone"), std::string::npos) << ui.errors[0];
    }
    EXPECT_NE(fake.Snapshot(), before);

    fake.inUse.clear();
    fake.driveFull.clear();
    ui.cancelAfterProgress = -1;
    ui.confirm = false;
    EXPECT_EQ(Install(""), kExitCancelled);
    EXPECT_EQ(fake.Snapshot(), before) << Changes(before, fake.Snapshot());
  }
}

TEST_F(Engine, ACorruptEntryFailsAndBringsTheEarlierVersionBack) {
  PutSetup(kProduct, kVersion1);
  ASSERT_EQ(Install(), kExitInstalled);
  fake.RemoveFile(kSetup);
  for (const uint8_t method : {kMethodLh5, kMethodStored}) {
    PutSetup(kProduct, {{"readme.txt", ToBytes("new"), kMethodStored, {}},
                        {"bin\\app.exe", Pattern(20000, 5), method, 12345},
                        {"bin\\more.exe", Pattern(100, 5), kMethodStored, {}}});
    const std::string before = fake.Snapshot();
    fake.debugOutput.clear();
    EXPECT_EQ(Install(), kExitFailed);
    EXPECT_EQ(fake.Snapshot(), before);
    ASSERT_EQ(fake.debugOutput.size(), 1u);
    EXPECT_NE(
        fake.debugOutput[0].find("The setup file is damaged (bin\\app.exe cannot be read: Bad "
                                 "checksum during expansion"),
        std::string::npos)
        << fake.debugOutput[0];
    fake.RemoveFile(kSetup);
  }
  EXPECT_EQ(File("readme.txt"), "Read me.\r\n");
  EXPECT_EQ(KeyValue("DisplayVersion"), "1.0");
}

struct RefusedPayload {
  const char* name;
  std::vector<EntrySpec> entries;
  const char* message;
};
void PrintTo(const RefusedPayload& c, std::ostream* os) {
  *os << c.name;
}

// Many distinct names in folders, so that the name checks' tables grow,
// followed by `last`.
std::vector<EntrySpec> ManyNamesThen(const char* last) {
  std::vector<EntrySpec> entries;
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    entries.push_back(
        {"d" + std::to_string(i % 7) + "\\f" + n + ".txt", ToBytes(n), kMethodStored, {}});
  }
  entries.push_back({last, ToBytes("x"), kMethodStored, {}});
  return entries;
}

class EngineRefuses : public Engine, public ::testing::WithParamInterface<RefusedPayload> {};

TEST_P(EngineRefuses, BeforeWritingAnything) {
  std::vector<EntrySpec> entries = {{"readme.txt", ToBytes("fine"), kMethodStored, {}}};
  entries.insert(entries.end(), GetParam().entries.begin(), GetParam().entries.end());
  PutSetup(kProduct, entries);
  const std::string before = fake.Snapshot();
  EXPECT_EQ(Install(), kExitFailed);
  EXPECT_EQ(fake.Snapshot(), before);
  ASSERT_EQ(fake.debugOutput.size(), 1u);
  EXPECT_NE(fake.debugOutput[0].find(GetParam().message), std::string::npos) << fake.debugOutput[0];
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, EngineRefuses,
    ::testing::Values(
        RefusedPayload{"ClimbsOut",
                       {{"..\\..\\evil.exe", ToBytes("x"), kMethodStored, {}}},
                       "\"..\\..\\evil.exe\""},
        RefusedPayload{"ClimbsOutWithSlashes",
                       {{"bin/../../../evil.exe", ToBytes("x"), kMethodStored, {}}},
                       "\"..\""},
        RefusedPayload{"DriveLetter",
                       {{"C:\\Windows\\evil.exe", ToBytes("x"), kMethodStored, {}}},
                       "drive letter"},
        RefusedPayload{"Absolute",
                       {{"\\Windows\\evil.exe", ToBytes("x"), kMethodStored, {}}},
                       "absolute path"},
        RefusedPayload{
            "StreamName", {{"readme.txt:hidden", ToBytes("x"), kMethodStored, {}}}, "stream name"},
        RefusedPayload{"Device", {{"bin\\NUL.txt", ToBytes("x"), kMethodStored, {}}}, "device"},
        RefusedPayload{
            "TrailingDot", {{"bin.\\a.exe", ToBytes("x"), kMethodStored, {}}}, "dot or a space"},
        RefusedPayload{
            "Twice", {{"README.TXT", ToBytes("x"), kMethodStored, {}}}, "\"README.TXT\" twice"},
        // Windows-1252 names that Windows takes for one file.
        RefusedPayload{"TwiceInAnotherCase",
                       {{"Caf\xE9.txt", ToBytes("x"), kMethodStored, {}},
                        {"CAF\xC9.TXT", ToBytes("y"), kMethodStored, {}}},
                       "\"CAF\xC3\x89.TXT\" twice"},
        RefusedPayload{"TwiceAmongMany", ManyNamesThen("D3\\F10.TXT"), "\"D3\\F10.TXT\" twice"},
        RefusedPayload{"FolderThenFileAmongMany", ManyNamesThen("d5"),
                       "\"d5\" as a file and as a folder"},
        RefusedPayload{"FileThenFolderAmongMany", ManyNamesThen("d2\\f9.txt\\x"),
                       "\"d2\\f9.txt\" as a file and as a folder"},
        RefusedPayload{"FileAndFolder",
                       {{"readme.txt\\x", ToBytes("x"), kMethodStored, {}}},
                       "as a file and as a folder"},
        // 0x81 means nothing in Windows-1252: no file name can hold it.
        RefusedPayload{"ByteTheCodePageLeavesUndefined",
                       {{"bin\\a\x81.exe", ToBytes("x"), kMethodStored, {}}},
                       "code page does not define"},
        RefusedPayload{"TheUninstaller",
                       {{"uninstall.exe", ToBytes("x"), kMethodStored, {}}},
                       "the uninstaller needs"}),
    testing::CaseName());

TEST_F(Engine, CancelDuringTheInstallUndoesEverythingAndExitsWithTwo) {
  PutSetup(kProduct, kVersion1);
  ASSERT_EQ(Install(), kExitInstalled);
  fake.RemoveFile(kSetup);
  PutSetup(kProduct, {{"bin\\app.exe", Pattern(60000, 9), kMethodLh5, {}},
                      {"big.dat", Pattern(200000, 9), kMethodStored, {}}});
  const std::string before = fake.Snapshot();
  for (const int after : {1, 2, 4}) {
    ui.progress.clear();
    ui.cancelAfterProgress = after;
    EXPECT_EQ(Install(""), kExitCancelled) << after;
    EXPECT_EQ(fake.Snapshot(), before) << after;
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_EQ(ui.progress.back().stage, WorkStage::RollingBack);
    EXPECT_EQ(ui.progress.back().done, 0u);
  }
}

TEST_F(Engine, UpgradeReplacesTheEarlierVersionAndKeepsTheUsersFiles) {
  PutSetup(kProduct, kVersion1);
  ASSERT_EQ(Install(), kExitInstalled);
  fake.AddFile(std::string(kFolder) + "\\docs\\notes.txt", ToBytes("mine"));
  fake.RemoveFile(kSetup);
  std::string product = kProduct;
  product.replace(product.find("Version=1.0"), 11, "Version=2.0");
  product.replace(product.find("Tools\\Read Me=readme.txt\n"), 25, "");
  PutSetup(product, {{"bin\\app.exe", Pattern(1000, 4), kMethodLh5, {}},
                     {"readme.txt", ToBytes("Read me, 2.\r\n"), kMethodStored, {}},
                     {"lib\\new.dll", ToBytes("new"), kMethodStored, {}}});
  ASSERT_EQ(Install(), kExitInstalled);

  EXPECT_EQ(File("readme.txt"), "Read me, 2.\r\n");
  EXPECT_EQ(File("lib\\new.dll"), "new");
  EXPECT_EQ(File("docs\\notes.txt"), "mine");
  EXPECT_EQ(fake.Kind(std::string(kFolder) + "\\docs\\guide.txt"), PathKind::Missing);
  EXPECT_EQ(fake.Kind(std::string(kFolder) + "\\bin\\empty.dat"), PathKind::Missing);
  EXPECT_EQ(fake.Kind(std::string(kStartMenu) + "\\Tools"), PathKind::Missing);
  EXPECT_EQ(fake.Kind(std::string(kStartMenu) + "\\Sample App.lnk"), PathKind::File);
  EXPECT_EQ(KeyValue("DisplayVersion"), "2.0");
  const UninstallRecord record = Record();
  EXPECT_EQ(record.version, "2.0");
  EXPECT_EQ(record.files, (std::vector<std::string>{"bin\\app.exe", "readme.txt", "lib\\new.dll"}));
  // docs stays the product's: an uninstall removes it once the user's file is gone.
  EXPECT_NE(
      std::find(record.folders.begin(), record.folders.end(), std::string(kFolder) + "\\docs"),
      record.folders.end());
}

// The earlier install is known before the first page: its folder is the one
// proposed, the person is told it will be replaced, and the log shows the
// whole plan before the first change.
TEST_F(Engine, AnUpgradeIsKnownBeforeThePersonConfirms) {
  PutSetup(kProduct, kVersion1);
  ASSERT_EQ(Install("/S \"/D=D:\\My Apps\\Sample\""), kExitInstalled);
  fake.RemoveFile(kSetup);
  std::string product = kProduct;
  product.replace(product.find("Version=1.0"), 11, "Version=2.0");
  PutSetup(product, kVersion1);
  ASSERT_EQ(Install("/LOG=C:\\Temp\\upgrade.log"), kExitInstalled);

  EXPECT_EQ(ui.confirmed.folder, "D:\\My Apps\\Sample");
  EXPECT_EQ(ui.confirmed.replacing,
            "Sample App 1.0 is installed in D:\\My Apps\\Sample and will be replaced.");
  const Bytes bytes = fake.FileBytes("C:\\Temp\\upgrade.log");
  const std::string log(bytes.begin(), bytes.end());
  const size_t plan = log.find("plan: replace Sample App 1.0 in D:\\My Apps\\Sample");
  ASSERT_NE(plan, std::string::npos) << log;
  EXPECT_LT(plan, log.find("plan: write Uninstall.exe"));
  EXPECT_LT(log.find("plan: write Uninstall.exe"), log.find("installed D:\\My Apps"));
  EXPECT_EQ(KeyValue("DisplayVersion"), "2.0");
}

// The [Run] programs run in order once the files, the shortcuts, the
// registry values and the Uninstall key are in place, from the install
// folder, with their arguments quoted and the placeholders put in.
TEST_F(Engine, RunProgramsRunInOrderOnceEverythingIsInPlace) {
  PutSetup(kProduct +
               "[Run]\nbin\\app.exe /setup \"{app}\\data\" {version} /t={tmp}\\x\n"
               "docs\\guide.txt \"say \\\"hi\\\"\" | show\n"s,
           kVersion1);
  fake.runProgram = [&](const FakeInstallerPlatform::ProgramRun&) {
    EXPECT_EQ(KeyValue("DisplayVersion"), "1.0");
    EXPECT_TRUE(fake.ReadValue(kProductKey, "Path"));
    EXPECT_EQ(fake.Kind(std::string(kStartMenu) + "\\Sample App.lnk"), PathKind::File);
    EXPECT_EQ(Record().files.size(), kVersion1.size());
    return 0;
  };
  ASSERT_EQ(Install("/LOG=C:\\Temp\\i.log"), kExitInstalled);
  const std::string app = kFolder + "\\bin\\app.exe"s;
  const std::string guide = kFolder + "\\docs\\guide.txt"s;
  const std::vector<FakeInstallerPlatform::ProgramRun> expected = {
      {app, "\"" + app + "\" /setup \"" + kFolder + "\\data\" 1.0 /t=C:\\Temp\\x", false},
      {guide, "\"" + guide + "\" \"say \\\"hi\\\"\"", true}};
  EXPECT_EQ(fake.programRuns, expected);
  const Bytes log = fake.FileBytes("C:\\Temp\\i.log");
  const std::string logText(log.begin(), log.end());
  EXPECT_NE(logText.find("running " + app + " /setup \"" + kFolder + "\\data\" 1.0"),
            std::string::npos)
      << logText;
  EXPECT_NE(logText.find("app.exe ended with exit code 0"), std::string::npos) << logText;
}

// A program that fails, cannot start or is cancelled while it runs undoes the
// install; one marked ignore-exit fails nothing. A cancel waits for the
// program to end and runs no further one.
TEST_F(Engine, ARunProgramThatFailsUndoesTheInstall) {
  const struct {
    const char* name;
    const char* option;
    int exitCode;  // -1: cannot start; -2: the person cancels while it runs
    int expected;
    const char* error;
  } cases[] = {
      {"exit code", "", 3, kExitFailed,
       "app.exe that finishes the installation failed (exit code 3)"},
      {"ignored exit code", " | ignore-exit", 3, kExitInstalled, ""},
      {"cannot start", " | ignore-exit", -1, kExitFailed, "could not start"},
      {"cancelled while it runs", "", -2, kExitCancelled, ""},
  };
  for (const auto& c : cases) {
    fake.Reset();
    ui.progress.clear();
    ui.errors.clear();
    ui.cancelAfterProgress = -1;
    PutSetup(kProduct + "[Run]\nbin\\app.exe /a"s + c.option + "\nreadme.txt\n", kVersion1);
    const std::string before = fake.Snapshot();
    fake.runProgram = [&](const FakeInstallerPlatform::ProgramRun& run) {
      if (run.path.ends_with("readme.txt")) return 0;
      if (c.exitCode == -1) throw EInstallError("The program could not start.", "system error 5");
      if (c.exitCode == -2) ui.cancelAfterProgress = 0;
      return std::max(c.exitCode, 0);
    };
    EXPECT_EQ(Install(""), c.expected) << c.name;
    const std::string running = "Running app.exe\xE2\x80\xA6";
    EXPECT_TRUE(std::any_of(ui.progress.begin(), ui.progress.end(), [&](const ProgressReport& r) {
      return r.item == running;
    })) << c.name;
    if (c.expected == kExitInstalled) {
      EXPECT_EQ(fake.programRuns.size(), 2u) << c.name;
      continue;
    }
    EXPECT_EQ(fake.programRuns.size(), 1u) << c.name;
    EXPECT_EQ(fake.Snapshot(), before) << c.name;
    if (*c.error) {
      ASSERT_EQ(ui.errors.size(), 1u) << c.name;
      EXPECT_NE(ui.errors[0].find(c.error), std::string::npos) << ui.errors[0];
    } else {
      EXPECT_TRUE(ui.errors.empty()) << c.name;
    }
  }
}

// [UninstallRun] runs before anything is removed; a program that fails or
// cannot start is logged and the uninstall goes on.
TEST_F(Engine, UninstallRunsItsProgramsFirstAndGoesOnAfterAFailure) {
  PutSetup(kProduct +
               "[UninstallRun]\nbin\\app.exe /remove \"{app}\" {name}\n"
               "docs\\guide.txt | ignore-exit\nreadme.txt | show\n"s,
           kVersion1);
  const std::string before = fake.Snapshot();
  ASSERT_EQ(Install(), kExitInstalled);
  EXPECT_TRUE(fake.programRuns.empty());

  fake.runProgram = [&](const FakeInstallerPlatform::ProgramRun& run) {
    EXPECT_EQ(File("bin\\app.exe").size(), 30000u);
    EXPECT_EQ(KeyValue("DisplayVersion"), "1.0");
    if (run.path.ends_with("readme.txt"))
      throw EInstallError("The program could not start.", "system error 5");
    return 4;
  };
  EXPECT_EQ(Uninstall(kFolder, "/S /LOG=C:\\Temp\\u.log"), kExitInstalled);
  const std::string app = kFolder + "\\bin\\app.exe"s;
  ASSERT_EQ(fake.programRuns.size(), 3u);
  EXPECT_EQ(fake.programRuns[0].commandLine,
            "\"" + app + "\" /remove \"" + kFolder + "\" \"Sample App\"");
  EXPECT_EQ(fake.programRuns[1].path, kFolder + "\\docs\\guide.txt"s);
  const Bytes log = fake.FileBytes("C:\\Temp\\u.log");
  const std::string logText(log.begin(), log.end());
  EXPECT_NE(logText.find("app.exe ended with exit code 4"), std::string::npos) << logText;
  EXPECT_NE(logText.find("app.exe failed; the uninstall goes on"), std::string::npos) << logText;
  EXPECT_EQ(logText.find("guide.txt failed"), std::string::npos) << logText;
  EXPECT_NE(logText.find("could not run readme.txt"), std::string::npos) << logText;
  fake.RemoveFile("C:\\Temp\\u.log");
  EXPECT_EQ(fake.Snapshot(), before);
}

TEST_F(Engine, UninstallRemovesWhatTheInstallMadeAndNothingElse) {
  PutSetup(kProduct, kVersion1);
  FakeInstallerPlatform expected;
  expected.AddFile(kSetup, fake.FileBytes(kSetup));
  expected.AddFile(kBlock1, fake.FileBytes(kBlock1));
  ASSERT_EQ(Install(), kExitInstalled);
  for (const char* mine : {"\\bin\\notes.txt", "\\mine\\data\\x.txt"}) {
    fake.AddFile(kFolder + std::string(mine), ToBytes("mine"));
    expected.AddFile(kFolder + std::string(mine), ToBytes("mine"));
  }

  EXPECT_EQ(Uninstall(), kExitInstalled);
  EXPECT_EQ(fake.handedBack, std::vector<int>{0});
  EXPECT_EQ(fake.Snapshot(), expected.Snapshot());

  // Without the user's files nothing at all is left.
  fake.Reset();
  PutSetup(kProduct, kVersion1);
  const std::string before = fake.Snapshot();
  ASSERT_EQ(Install(), kExitInstalled);
  ui.progress.clear();
  EXPECT_EQ(Uninstall(kFolder, "/LOG=C:\\Temp\\u.log"), kExitInstalled);
  EXPECT_EQ(ui.uninstallConfirmed, "Sample App");
  // Files are shown as the install showed them, shortcuts by their name.
  std::vector<std::string> shown;
  for (const ProgressReport& report : ui.progress)
    if (!report.item.empty()) shown.push_back(report.item);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "bin\\app.exe"), shown.end());
  for (const std::string& item : shown) EXPECT_EQ(item.find(":\\"), std::string::npos) << item;
  // Both processes of the uninstaller wrote the one log.
  const Bytes log = fake.FileBytes("C:\\Temp\\u.log");
  const std::string logText(log.begin(), log.end());
  EXPECT_NE(logText.find("handing over to a copy"), std::string::npos) << logText;
  EXPECT_NE(logText.find("Sample App is removed"), std::string::npos) << logText;
  fake.RemoveFile("C:\\Temp\\u.log");
  EXPECT_EQ(fake.Snapshot(), before);
}

// The [Registry] values: written with their placeholders put in; the
// record lists the keys and values the install made, and the uninstall
// removes those, leaving a value that was there before (with the data the
// install gave it) and what the user added to a key of the product's.
TEST_F(Engine, RegistryValuesAreWrittenAndOnlyThoseTheInstallMadeAreRemoved) {
  fake.AddRegistryValue(kSharedKey, "Count", Dword(1));
  PutSetup(kProduct, kVersion1);
  const std::string before = fake.Snapshot();
  ASSERT_EQ(Install(), kExitInstalled);

  EXPECT_EQ(fake.ReadValue(kProductKey, "Path"), (RegistryData{kRegSz, kFolder}));
  EXPECT_EQ(fake.ReadValue(kProductKey, ""), (RegistryData{kRegSz, "Sample App 1.0"}));
  EXPECT_EQ(fake.ReadValue(kSharedKey, "Count"), Dword(7));
  const UninstallRecord record = Record();
  const RegistryKeyPath example = {RegistryHive::CurrentUser, false, "Software\\Example"};
  EXPECT_EQ(record.registryKeys, (std::vector<RegistryKeyPath>{example, kProductKey}));
  EXPECT_EQ(record.registryValues,
            (std::vector<RegistryValueName>{{kProductKey, "Path"}, {kProductKey, ""}}));

  fake.AddRegistryValue(kProductKey, "Theme", {kRegSz, "dark"});
  ASSERT_EQ(Uninstall(), kExitInstalled);
  EXPECT_EQ(fake.ReadValue(kProductKey, "Path"), std::nullopt);
  EXPECT_EQ(fake.ReadValue(kProductKey, ""), std::nullopt);
  EXPECT_EQ(fake.ReadValue(kProductKey, "Theme"), (RegistryData{kRegSz, "dark"}));
  EXPECT_EQ(fake.ReadValue(kSharedKey, "Count"), Dword(7));

  // Without the user's value, the product's keys go too.
  fake.Reset();
  fake.AddRegistryValue(kSharedKey, "Count", Dword(1));
  PutSetup(kProduct, kVersion1);
  ASSERT_EQ(Install(), kExitInstalled);
  ASSERT_EQ(Uninstall(), kExitInstalled);
  EXPECT_FALSE(fake.KeyExists(example));
  fake.AddRegistryValue(kSharedKey, "Count", Dword(1));
  EXPECT_EQ(Changes(before, fake.Snapshot()), "");
}

// A file type opens with the product's program: its ProgID and the
// extension's list of programs are the product's; the extension's default
// program is taken only where none is set. The uninstall leaves the
// registry as it was, and Explorer hears of both changes.
TEST_F(Engine, FileTypesOpenWithTheProgramAndGoWithIt) {
  const RegistryKeyPath txt = {RegistryHive::CurrentUser, false, "Software\\Classes\\.txt"};
  const RegistryKeyPath sdoc = {RegistryHive::CurrentUser, false, "Software\\Classes\\.sdoc"};
  const RegistryKeyPath progId = {RegistryHive::CurrentUser, false,
                                  "Software\\Classes\\Sample App.sdoc"};
  fake.AddRegistryValue(txt, "", {kRegSz, "txtfile"});
  fake.AddRegistryValue({txt.hive, false, txt.path + "\\OpenWithProgids"}, "txtfile", {kRegSz, ""});
  PutSetup(std::string(kProduct) +
               "[FileTypes]\n.sdoc=Sample Document|bin\\app.exe\n.TXT=Sample Text|bin\\app.exe\n",
           kVersion1);
  const std::string before = fake.Snapshot();
  ASSERT_EQ(Install(), kExitInstalled);
  EXPECT_EQ(fake.fileTypeAnnouncements, 1);

  const std::string program = std::string(kFolder) + "\\bin\\app.exe";
  EXPECT_EQ(fake.ReadValue(progId, ""), (RegistryData{kRegSz, "Sample Document"}));
  EXPECT_EQ(fake.ReadValue({progId.hive, false, progId.path + "\\shell\\open\\command"}, ""),
            (RegistryData{kRegSz, "\"" + program + "\" \"%1\""}));
  EXPECT_EQ(fake.ReadValue({progId.hive, false, progId.path + "\\DefaultIcon"}, ""),
            (RegistryData{kRegSz, program + ",0"}));
  EXPECT_EQ(fake.ReadValue(sdoc, ""), (RegistryData{kRegSz, "Sample App.sdoc"}));
  EXPECT_EQ(fake.ReadValue(txt, ""), (RegistryData{kRegSz, "txtfile"}));
  EXPECT_EQ(fake.ReadValue({txt.hive, false, txt.path + "\\OpenWithProgids"}, "Sample App.txt"),
            (RegistryData{kRegSz, ""}));

  ASSERT_EQ(Uninstall(), kExitInstalled);
  EXPECT_EQ(fake.fileTypeAnnouncements, 2);
  EXPECT_EQ(Changes(before, fake.Snapshot()), "");
}

// The tasks, as /TASKS= or the author's defaults choose them: a desktop
// shortcut for each Start-menu one (named by its last part), and the
// program's folder at the end of the user's PATH, the value keeping its type
// and its ';' at the end. The record notes them; the uninstall takes out
// exactly that, leaving what another program added to PATH since.
TEST_F(Engine, TasksPutShortcutsOnTheDesktopAndTheFolderOnPath) {
  const std::string desktop = "C:\\Users\\me\\Desktop\\";
  const std::string bin = std::string(kFolder) + "\\bin";
  const std::string path = "%USERPROFILE%\\bin;C:\\Tools;";
  const struct {
    const char* options;
    bool desktop;
    bool path;
  } cases[] = {{"/S", true, true},
               {"/S /TASKS=", false, false},
               {"/S /TASKS=PATH", false, true},
               {"/S /TASKS=desktop", true, false}};
  for (const auto& c : cases) {
    fake.Reset();
    fake.AddRegistryValue(kUserEnvironment, "Path", {kRegExpandSz, path});
    PutSetup(kProduct, kVersion1);
    const std::string before = fake.Snapshot();
    ASSERT_EQ(Install(c.options), kExitInstalled) << c.options;
    for (const char* link : {"Sample App.lnk", "Read Me.lnk"})
      EXPECT_EQ(fake.Kind(desktop + link), c.desktop ? PathKind::File : PathKind::Missing)
          << c.options << link;
    if (c.desktop) {
      const Bytes link = fake.FileBytes(desktop + "Sample App.lnk");
      EXPECT_EQ(std::string(link.begin(), link.end()), "link to " + bin + "\\app.exe");
    }
    EXPECT_EQ(fake.ReadValue(kUserEnvironment, "Path"),
              (RegistryData{kRegExpandSz, c.path ? path + bin + ";" : path}))
        << c.options;
    EXPECT_EQ(fake.environmentAnnouncements, c.path ? 1 : 0);
    EXPECT_EQ(Record().tasks, (TaskChoice{c.desktop, c.path}));
    EXPECT_EQ(Record().pathEntry, c.path ? bin : "");

    // Another program adds to PATH meanwhile; its entry stays.
    const auto installed = fake.ReadValue(kUserEnvironment, "Path");
    fake.WriteValue(kUserEnvironment, "Path", {kRegExpandSz, installed->bytes + ";D:\\Other"});
    ASSERT_EQ(Uninstall(), kExitInstalled);
    EXPECT_EQ(fake.ReadValue(kUserEnvironment, "Path"),
              (RegistryData{kRegExpandSz, path + ";D:\\Other"}))
        << c.options;
    EXPECT_EQ(fake.environmentAnnouncements, c.path ? 2 : 0);
    fake.WriteValue(kUserEnvironment, "Path", {kRegExpandSz, path});
    EXPECT_EQ(Changes(before, fake.Snapshot()), "") << c.options;
  }

  // A task the product does not offer is refused before anything is done.
  std::string product = kProduct;
  product.erase(product.find("[Tasks]"), product.find("[Registry]") - product.find("[Tasks]"));
  product.erase(product.find("PathFolder=bin\n"), 15);
  PutSetup(product, kVersion1);
  const std::string before = fake.Snapshot();
  EXPECT_EQ(Install("/TASKS=desktop,path"), kExitFailed);
  ASSERT_FALSE(ui.errors.empty());
  EXPECT_EQ(ui.errors.back(),
            "/TASKS=desktop,path: the setup of Sample App offers no task desktop.");
  EXPECT_EQ(Install("/S /TASKS=quicklaunch"), kExitFailed);
  EXPECT_EQ(fake.Snapshot(), before);
}

// A PATH value the product made goes with it. An upgrade keeps its entry
// where it stands, moves it with the folder, or takes it out when the new
// run drops the task; the desktop shortcuts go the same way.
TEST_F(Engine, AnUpgradeKeepsMovesOrDropsThePathEntry) {
  const std::string bin = std::string(kFolder) + "\\bin";
  const auto path = [&] { return fake.ReadValue(kUserEnvironment, "Path"); };
  PutSetup(kProduct, kVersion1);
  const std::string before = fake.Snapshot();
  ASSERT_EQ(Install(), kExitInstalled);
  EXPECT_EQ(path(), (RegistryData{kRegExpandSz, bin}));
  EXPECT_TRUE(Record().pathValueCreated);
  ASSERT_EQ(Uninstall(), kExitInstalled);
  EXPECT_EQ(Changes(before, fake.Snapshot()), "");

  fake.modulePath = "C:\\Windows\\KQInstall.exe";
  ASSERT_EQ(Install(), kExitInstalled) << fake.debugOutput.back();
  fake.WriteValue(kUserEnvironment, "Path", {kRegSz, bin + "\\;D:\\Other"});
  ASSERT_EQ(Install(), kExitInstalled);
  EXPECT_EQ(path(), (RegistryData{kRegSz, bin + "\\;D:\\Other"}));
  EXPECT_EQ(Record().pathEntry, bin);

  const std::string elsewhere = "C:\\Apps\\Sample";
  ASSERT_EQ(Install("/S /D=" + elsewhere), kExitInstalled);
  EXPECT_EQ(path(), (RegistryData{kRegSz, "D:\\Other;" + elsewhere + "\\bin"}));
  EXPECT_TRUE(Record(elsewhere).pathValueCreated);

  ASSERT_EQ(Install("/S /TASKS=path"), kExitInstalled);
  EXPECT_EQ(fake.Kind("C:\\Users\\me\\Desktop\\Sample App.lnk"), PathKind::Missing);
  ASSERT_EQ(Install("/S /TASKS=desktop"), kExitInstalled);
  EXPECT_EQ(path(), (RegistryData{kRegSz, "D:\\Other"}));
  EXPECT_EQ(Record(elsewhere).pathEntry, "");
  EXPECT_EQ(fake.Kind("C:\\Users\\me\\Desktop\\Sample App.lnk"), PathKind::File);
  ASSERT_EQ(Uninstall(elsewhere), kExitInstalled);
  EXPECT_EQ(path(), (RegistryData{kRegSz, "D:\\Other"}));
  EXPECT_EQ(fake.Kind("C:\\Users\\me\\Desktop\\Sample App.lnk"), PathKind::Missing);
}

// A per-machine product's HKA is HKLM; a later version's registry replaces
// the earlier one's: a value it no longer has goes, one it keeps stays the
// product's.
TEST_F(Engine, AnUpgradeReplacesTheEarlierVersionsRegistryValues) {
  fake.elevated = true;
  PutSetup(MachineProduct(), kVersion1);
  ASSERT_EQ(Install(), kExitInstalled);
  const RegistryKeyPath machineKey = {RegistryHive::LocalMachine, false, kProductKey.path};
  const std::string folder = "C:\\Program Files\\Sample App";
  EXPECT_EQ(fake.ReadValue(machineKey, "Path"), (RegistryData{kRegSz, folder}));
  EXPECT_FALSE(fake.KeyExists(kProductKey));

  fake.RemoveFile(kSetup);
  std::string product2 = WithRegistry(MachineProduct(), kRegistry2);
  product2.replace(product2.find("Version=1.0"), 11, "Version=2.0");
  PutSetup(product2, kVersion1);
  ASSERT_EQ(Install(), kExitInstalled);
  EXPECT_EQ(fake.ReadValue(machineKey, ""), std::nullopt);
  EXPECT_EQ(fake.ReadValue(machineKey, "Plugins"), (RegistryData{kRegMultiSz,
                                                                 "a\0"
                                                                 "2.0\0"s}));
  // Count, made by version 1 and not in version 2, goes with its keys.
  EXPECT_EQ(fake.ReadValue(kSharedKey, "Count"), std::nullopt);
  EXPECT_FALSE(fake.KeyExists({RegistryHive::CurrentUser, false, "Software\\Vendor"}));
  const UninstallRecord record = ReadUninstallRecord(fake, folder);
  EXPECT_EQ(record.registryValues,
            (std::vector<RegistryValueName>{{machineKey, "Path"}, {machineKey, "Plugins"}}));
  ASSERT_EQ(Uninstall(folder), kExitInstalled);
  EXPECT_FALSE(fake.KeyExists({RegistryHive::LocalMachine, false, "Software\\Example"}));
}

// The record lies in a folder that others may write; the Uninstall key of a
// per-machine product does not. The key holds the record's digest, and a
// record that is not the one it names is refused by the uninstaller and by
// an upgrade before anything is removed. What the record names is judged as
// Windows resolves it (a junction made in the folder since the install leads
// elsewhere), and the folder is always the uninstaller's own.
TEST_F(Engine, AHostileRecordRemovesNothingOutsideItsFolder) {
  const std::string folder = "C:\\Program Files\\Sample App";
  const std::string recordPath = folder + "\\Uninstall.dat";
  const std::string victim = "C:\\Victim\\victim.txt";
  const RegistryKeyPath run = {RegistryHive::LocalMachine, false,
                               "Software\\Microsoft\\Windows\\CurrentVersion\\Run"};
  const auto recordText = [&] {
    const Bytes bytes = fake.FileBytes(recordPath);
    return std::string(bytes.begin(), bytes.end());
  };
  // The record with `line` added and sealed again, as anyone can.
  const auto addLine = [&](const std::string& line) {
    const std::string text = recordText();
    fake.AddFile(recordPath, ToBytes(SealUninstallRecord(text.substr(0, text.rfind("End=")) + line +
                                                         "\r\n")));
  };
  const auto replaceLine = [&](const std::string& from, const std::string& to) {
    std::string text = recordText();
    text = text.substr(0, text.rfind("End="));
    text.replace(text.find(from), from.size(), to);
    fake.AddFile(recordPath, ToBytes(SealUninstallRecord(text)));
  };
  const struct {
    const char* what;
    std::function<void()> tamper;
    const char* message;
    bool upgradeToo;  // an upgrade meets the same record and says the same
  } cases[] = {
      {"the folder moved to the victim's", [&] { replaceLine("Folder=" + folder, "Folder=C:\\Victim"); },
       "is damaged", true},
      {"a file named through ..", [&] { addLine("File=..\\..\\Victim\\victim.txt"); }, "is damaged",
       false},
      {"a file named by a full path", [&] { addLine("File=" + victim); }, "is damaged", false},
      {"a folder outside", [&] { addLine("CreatedFolder=C:\\Victim"); }, "is damaged", false},
      {"a shortcut outside the Start menu", [&] { addLine("Shortcut=C:\\Victim\\victim.lnk"); },
       "is damaged", true},
      {"the registry list widened",
       [&] { addLine("RegistryValue=HKLM\\" + run.path + "\\Tool"); }, "is damaged", true},
      {"the Id of another product", [&] { replaceLine("Id=Sample App", "Id=Other App"); },
       "is damaged", false},
      {"cut short at a line end",
       [&] {
         const std::string text = recordText();
         fake.AddFile(recordPath, ToBytes(text.substr(0, text.find("File="))));
       },
       "is damaged", false},
      {"a key without the digest (an older engine's)",
       [&] {
         RegistryValues values = *fake.ReadUninstallKey(InstallScope::Machine, false, "Sample App");
         std::erase_if(values, [](const RegistryValue& v) { return v.name == "KQInstallRecord"; });
         fake.WriteUninstallKey(InstallScope::Machine, false, "Sample App", values);
       },
       "is damaged", true},
      {"a folder turned into a junction to the victim's",
       [&] { fake.links.emplace_back(folder + "\\bin", "C:\\Victim"); }, "leads outside", false},
  };
  for (const auto& c : cases) {
    fake.Reset();
    fake.elevated = true;
    fake.AddRegistryValue(run, "Tool", {kRegSz, "C:\\Tools\\tool.exe"});
    fake.AddFile(victim, ToBytes("the victim's"));
    fake.AddFile("C:\\Victim\\app.exe", ToBytes("the victim's"));
    fake.AddFile("C:\\Victim\\victim.lnk", ToBytes("the victim's"));
    fake.WriteUninstallKey(InstallScope::Machine, false, "Other App",
                           {{"DisplayName", std::string("Other App")}});
    PutSetup(MachineProduct(), kVersion1);
    ASSERT_EQ(Install(), kExitInstalled);
    EXPECT_EQ(KeyValue("KQInstallRecord", InstallScope::Machine),
              UninstallRecordDigest(recordText()));
    ASSERT_NO_FATAL_FAILURE(c.tamper());
    const std::string tampered = fake.Snapshot();

    fake.debugOutput.clear();
    EXPECT_EQ(Uninstall(folder), kExitFailed) << c.what;
    EXPECT_EQ(fake.Snapshot(), tampered) << c.what;
    ASSERT_FALSE(fake.debugOutput.empty()) << c.what;
    EXPECT_NE(fake.debugOutput.back().find(c.message), std::string::npos)
        << c.what << ": " << fake.debugOutput.back();
    if (!c.upgradeToo) continue;
    fake.debugOutput.clear();
    EXPECT_EQ(Install(), kExitFailed) << c.what;
    EXPECT_EQ(fake.Snapshot(), tampered) << c.what;
    ASSERT_FALSE(fake.debugOutput.empty());
    EXPECT_NE(fake.debugOutput.back().find(c.message), std::string::npos)
        << c.what << ": " << fake.debugOutput.back();
  }
}

// A copy of the install folder (a backup on another drive) holds the same
// record, which the key vouches for: its uninstaller removes the copy's
// files and leaves the original, its shortcut, its key and its values.
TEST_F(Engine, AnUninstallerInACopyOfTheFolderRemovesOnlyTheCopy) {
  const std::string folder = "C:\\Program Files\\Sample App";
  const std::string copy = "D:\\Backup\\Sample App";
  fake.elevated = true;
  PutSetup(WithRegistry(MachineProduct(), "[Registry]\nHKA\\Software\\Example\\Dir = sz:{app}\n"),
           kVersion1);
  ASSERT_EQ(Install(), kExitInstalled) << ::testing::PrintToString(fake.debugOutput);
  fake.modulePath = JoinPath(folder, "Uninstall.exe");
  const std::string before = fake.Snapshot();
  for (const char* name : {"Uninstall.exe", "Uninstall.dat", "readme.txt"})
    fake.AddFile(JoinPath(copy, name), fake.FileBytes(JoinPath(folder, name)));

  ASSERT_EQ(Uninstall(copy), kExitInstalled);
  // The copy's folder is the person's: emptied, it stays.
  EXPECT_TRUE(fake.FolderEntries(copy, {}).empty());
  ASSERT_TRUE(fake.RemoveFolder(copy));
  ASSERT_TRUE(fake.RemoveFolder("D:\\Backup"));
  fake.modulePath = JoinPath(folder, "Uninstall.exe");
  EXPECT_EQ(Changes(before, fake.Snapshot()), "");
}

// Where a per-machine product goes on which Windows: a 64-bit one into the
// 64-bit program folder and the registry's 64-bit view on 64-bit Windows, and
// nowhere on 32-bit Windows; one that needs a later Windows nowhere either.
struct SystemCase {
  const char* name;
  const char* install;  // lines for [Install]
  bool windows64;
  WindowsVersion version;
  const char* folder;  // empty: refused, with `message`
  bool wide64;
  const char* message;
};
void PrintTo(const SystemCase& c, std::ostream* os) {
  *os << c.name;
}

class EngineOnWindows : public Engine, public ::testing::WithParamInterface<SystemCase> {};

TEST_P(EngineOnWindows, InstallsWhereTheProductBelongsOrNowhere) {
  const SystemCase& c = GetParam();
  fake.windows64 = c.windows64;
  fake.windowsVersion = c.version;
  fake.elevated = true;
  std::string product = MachineProduct();
  product.replace(product.find("[Install]\n"), 10, "[Install]\n" + std::string(c.install));
  PutSetup(product, kVersion1);
  const std::string before = fake.Snapshot();
  if (!*c.folder) {
    EXPECT_EQ(Install(), kExitFailed);
    EXPECT_EQ(fake.Snapshot(), before);
    ASSERT_EQ(fake.debugOutput.size(), 1u);
    EXPECT_EQ(fake.debugOutput[0], std::string("KQInstall: ") + c.message);
    return;
  }
  ASSERT_EQ(Install(), kExitInstalled) << ::testing::PrintToString(fake.debugOutput);
  EXPECT_EQ(fake.Kind(std::string(c.folder) + "\\Uninstall.exe"), PathKind::File);
  const RegistryKeyPath key = {RegistryHive::LocalMachine, c.wide64, kProductKey.path};
  EXPECT_EQ(fake.ReadValue(key, "Path"), (RegistryData{kRegSz, c.folder}));
  EXPECT_FALSE(fake.KeyExists({RegistryHive::LocalMachine, !c.wide64, kProductKey.path}));
  ASSERT_TRUE(fake.ReadUninstallKey(InstallScope::Machine, c.wide64, "Sample App"));
  EXPECT_FALSE(fake.ReadUninstallKey(InstallScope::Machine, !c.wide64, "Sample App"));
  // The uninstaller finds all of it in the same view, and a second setup
  // finds the first as the earlier install.
  PutSetup(product, kVersion1);
  ASSERT_EQ(Install(), kExitInstalled);
  EXPECT_EQ(Record(c.folder).registryValues.size(), 3u);
  ASSERT_EQ(Uninstall(c.folder), kExitInstalled);
  EXPECT_FALSE(fake.KeyExists(key));
  EXPECT_FALSE(fake.ReadUninstallKey(InstallScope::Machine, c.wide64, "Sample App"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineOnWindows,
    ::testing::Values(
        SystemCase{"X86On32Bit", "", false, {10, 0}, "C:\\Program Files\\Sample App", false, ""},
        SystemCase{
            "X86On64Bit", "", true, {10, 0}, "C:\\Program Files (x86)\\Sample App", false, ""},
        SystemCase{"X64On64Bit",
                   "Architecture=x64\n",
                   true,
                   {10, 0},
                   "C:\\Program Files\\Sample App",
                   true,
                   ""},
        SystemCase{"X64In32BitFolder",
                   "Architecture=x64\nFolder={programfiles32}\\Sample App\n",
                   true,
                   {10, 0},
                   "C:\\Program Files (x86)\\Sample App",
                   true,
                   ""},
        SystemCase{"X64On32Bit",
                   "Architecture=x64\n",
                   false,
                   {10, 0},
                   "",
                   false,
                   "Sample App is a 64-bit program and needs a 64-bit Windows; this Windows is "
                   "32-bit."},
        SystemCase{"NewEnoughWindows",
                   "MinWindows=6.1\n",
                   false,
                   {6, 1},
                   "C:\\Program Files\\Sample App",
                   false,
                   ""},
        SystemCase{"OlderWindows",
                   "MinWindows=10.0\n",
                   true,
                   {6, 3},
                   "",
                   false,
                   "Sample App needs Windows 10.0 or later; this is Windows 6.3."},
        SystemCase{"OlderMinor",
                   "MinWindows=6.2\n",
                   true,
                   {6, 1},
                   "",
                   false,
                   "Sample App needs Windows 6.2 or later; this is Windows 6.1."}),
    testing::CaseName());

TEST_F(Engine, UninstallThatCannotRemoveAFileKeepsWhatIsNeededToTryAgain) {
  PutSetup(kProduct, kVersion1);
  const std::string before = fake.Snapshot();
  ASSERT_EQ(Install(), kExitInstalled);
  fake.inUse.insert(FoldFileName(std::string(kFolder) + "\\bin\\app.exe"));
  EXPECT_EQ(Uninstall(), kExitFailed);
  EXPECT_EQ(fake.handedBack, std::vector<int>{1});
  EXPECT_EQ(File("Uninstall.exe"), "engine");
  EXPECT_EQ(KeyValue("DisplayName"), "Sample App");
  EXPECT_EQ(Record().files, std::vector<std::string>{"bin\\app.exe"});
  EXPECT_EQ(fake.Kind(std::string(kFolder) + "\\readme.txt"), PathKind::Missing);

  fake.inUse.clear();
  EXPECT_EQ(Uninstall(), kExitInstalled);
  EXPECT_EQ(fake.Snapshot(), before);
}

// The engine's log in the fake, removed, so that snapshots leave it out.
std::string TakeLog(FakeInstallerPlatform& fake, const std::string& path) {
  if (fake.Kind(path) != PathKind::File) return {};
  const Bytes bytes = fake.FileBytes(path);
  fake.RemoveFile(path);
  return {bytes.begin(), bytes.end()};
}

// An upgrade while the installed program runs and holds its file: settled
// before the first change as the run says, or, where Windows cannot name the
// program, the move of the file fails and everything is undone, the message
// naming the file.
TEST_F(Engine, AnUpgradeSettlesTheProgramThatHoldsItsFileBeforeChangingAnything) {
  struct Case {
    const char* options;
    const char* environment;
    bool restartManagerMissing;
    std::vector<InUseAnswer> answers;
    int code;
    std::string logged;
  };
  const std::string app = kFolder + "\\bin\\app.exe"s;
  for (const Case& c : {
           Case{"/S",
                "",
                false,
                {},
                kExitFailed,
                "in use by Sample App. Close these programs and start again, or add /CLOSEAPPS"},
           Case{"/S /CLOSEAPPS", "", false, {}, kExitInstalled, "asking Sample App to close"},
           Case{"/S", "/CLOSEAPPS", false, {}, kExitInstalled, "asking Sample App to close"},
           Case{"",
                "",
                false,
                {InUseAnswer::ClosePrograms},
                kExitInstalled,
                "asking Sample App to close"},
           Case{"",
                "",
                false,
                {InUseAnswer::Cancel},
                kExitCancelled,
                "the person chose not to close them"},
           Case{"/S /CLOSEAPPS", "", true, {}, kExitFailed, "cannot move " + app},
       }) {
    SCOPED_TRACE(Join({c.options, " ", c.environment, c.restartManagerMissing ? " missing" : ""}));
    fake.Reset();
    ui.inUseAnswers = c.answers;
    ui.inUseAsked.clear();
    PutSetup(kProduct, kVersion1);
    ASSERT_EQ(Install(), kExitInstalled);
    std::string product = kProduct;
    product.replace(product.find("Version=1.0"), 11, "Version=2.0");
    PutSetup(product, {{"bin\\app.exe", Pattern(1000, 4), kMethodLh5, {}}});
    fake.HoldFile("Sample App", app);
    fake.restartManagerMissing = c.restartManagerMissing;
    const std::string before = fake.Snapshot();
    EXPECT_EQ(Install(Join({c.options, " /LOG=C:\\Temp\\i.log"}), c.environment), c.code);
    const std::string log = TakeLog(fake, "C:\\Temp\\i.log");
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_EQ(ui.inUseAsked.size(), c.answers.size());
    if (c.code == kExitInstalled) {
      EXPECT_EQ(KeyValue("DisplayVersion"), "2.0");
      EXPECT_TRUE(fake.runningPrograms.empty());
    } else {
      EXPECT_EQ(Changes(before, fake.Snapshot()), "");
    }
  }
}

// The uninstall asks the same before it removes anything, and passes
// /CLOSEAPPS on to the copy that does the work.
TEST_F(Engine, AnUninstallSettlesTheProgramThatHoldsItsFileBeforeRemovingAnything) {
  for (const bool closeApps : {false, true}) {
    fake.Reset();
    PutSetup(kProduct, kVersion1);
    ASSERT_EQ(Install(), kExitInstalled);
    fake.HoldFile("Sample App", kFolder + "\\bin\\app.exe"s);
    const std::string before = fake.Snapshot();
    EXPECT_EQ(Uninstall(kFolder, closeApps ? "/S /CLOSEAPPS" : "/S"),
              closeApps ? kExitInstalled : kExitFailed);
    if (closeApps) {
      EXPECT_EQ(fake.Kind(kFolder), PathKind::Missing);
      EXPECT_EQ(fake.closeRequests, 1);
    } else {
      EXPECT_EQ(Changes(before, fake.Snapshot()), "");
      ASSERT_FALSE(fake.debugOutput.empty());
      EXPECT_NE(fake.debugOutput.back().find("Files that the uninstall has to remove are in use "
                                             "by Sample App"),
                std::string::npos)
          << fake.debugOutput.back();
    }
  }
}

// A file still in use after that (held by what Windows cannot name): a
// per-machine product's is removed when Windows restarts, with the folders
// that hold it, and the uninstall ends as done, saying so; a per-user
// product keeps its record and names the file.
TEST_F(Engine, AFileStillInUseIsRemovedAtRestartOrKeptForTheNextAttempt) {
  for (const bool machine : {true, false}) {
    SCOPED_TRACE(machine ? "per machine" : "per user");
    fake.Reset();
    fake.elevated = true;  // a per-user product's files stay even so
    ui.finished.clear();
    ui.errors.clear();
    PutSetup(machine ? MachineProduct() : kProduct, kVersion1);
    ASSERT_EQ(Install(), kExitInstalled);
    const std::string folder = machine ? "C:\\Program Files\\Sample App" : kFolder;
    const std::string app = folder + "\\bin\\app.exe";
    fake.inUse.insert(FoldFileName(app));
    const InstallScope scope = machine ? InstallScope::Machine : InstallScope::User;
    if (machine) {
      EXPECT_EQ(Uninstall(folder, "/LOG=C:\\Temp\\u.log"), kExitInstalled);
      EXPECT_EQ(fake.removedAtRestart, (std::vector<std::string>{app, folder + "\\bin", folder}));
      EXPECT_EQ(KeyValue("DisplayName", scope), "<no key>");
      EXPECT_EQ(fake.Kind(folder + "\\Uninstall.exe"), PathKind::Missing);
      EXPECT_EQ(fake.Kind(folder + "\\readme.txt"), PathKind::Missing);
      ASSERT_EQ(ui.finished.size(), 1u);
      EXPECT_EQ(ui.finished[0],
                "Sample App is removed. Some of its files are in use; Windows removes them when "
                "it restarts: bin\\app.exe.");
      const std::string log = TakeLog(fake, "C:\\Temp\\u.log");
      EXPECT_NE(log.find("in use: " + app + " is removed when Windows restarts"), std::string::npos)
          << log;
    } else {
      EXPECT_EQ(Uninstall(folder, ""), kExitFailed);
      EXPECT_TRUE(fake.removedAtRestart.empty());
      EXPECT_EQ(Record(folder).files, std::vector<std::string>{"bin\\app.exe"});
      EXPECT_EQ(KeyValue("DisplayName", scope), "Sample App");
      ASSERT_EQ(ui.errors.size(), 1u);
      EXPECT_EQ(ui.errors[0],
                "These files of Sample App could not be removed, as a program is using them: "
                "bin\\app.exe. Close the program and uninstall again to remove them.");
    }
  }
}

// A per-machine folder outside the program folders gets their permissions,
// whether the install made it or it was there before; one below them
// inherits them. A folder from before gets its own back from a rollback and
// from the uninstall that leaves it (after an upgrade too).
TEST_F(Engine, APerMachineFolderOutsideTheProgramFoldersIsForAdministrators) {
  struct Case {
    const char* folder;
    bool existed;
    bool restricted;
  };
  for (const Case& c : {Case{"D:\\Tools\\Sample App", false, true},
                        Case{"C:\\Program Files\\Sample App", false, false},
                        Case{"D:\\Tools\\Sample App", true, true}}) {
    fake.Reset();
    fake.elevated = true;
    PutSetup(MachineProduct(), kVersion1);
    if (c.existed) {
      fake.CreateFolder("D:\\Tools");
      fake.CreateFolder(c.folder);
    }
    ASSERT_EQ(Install(Join({"/S \"/D=", c.folder, "\""})), kExitInstalled) << c.folder;
    EXPECT_EQ(fake.restrictedFolders,
              c.restricted ? std::vector<std::string>{c.folder} : std::vector<std::string>{})
        << c.folder;
  }

  const std::string folder = "D:\\Tools\\Sample App";
  const std::string open = "D:(A;OICI;FA;;;WD)";  // everyone may change it
  const auto prepare = [&] {
    fake.Reset();
    fake.elevated = true;
    fake.AddFile(folder + "\\notes.txt", ToBytes("the user's"));
    fake.SetFolderPermissions(folder, open);
    PutSetup(MachineProduct(), kVersion1);
  };
  const std::string options = Join({"/S /OVERWRITE \"/D=", folder, "\""});
  // A failure at any step, the permissions' included, puts them back.
  for (int step = 1;; ++step) {
    prepare();
    const std::string before = fake.Snapshot();
    fake.failChange = step;
    if (Install(options) == kExitInstalled) break;
    EXPECT_EQ(Changes(before, fake.Snapshot()), "") << "failed at change " << step;
  }
  // Installed, upgraded and uninstalled: the folder stays with the user's
  // file and its own permissions.
  prepare();
  ASSERT_EQ(Install(options), kExitInstalled);
  EXPECT_EQ(fake.FolderPermissions(folder), FakeInstallerPlatform::kAdministratorsOnly);
  std::string product2 = MachineProduct();
  product2.replace(product2.find("Version=1.0"), 11, "Version=2.0");
  fake.RemoveFile(kSetup);
  PutSetup(product2, kVersion1);
  ASSERT_EQ(Install(options), kExitInstalled);
  EXPECT_EQ(Record(folder).folderPermissions, open);
  ASSERT_EQ(Uninstall(folder), kExitInstalled);
  EXPECT_EQ(fake.FolderPermissions(folder), open);
  EXPECT_EQ(fake.FolderEntries(folder, ""), std::vector<std::string>{"notes.txt"});
}

TEST_F(Engine, PerMachineInstallNeedsAdministratorRights) {
  PutSetup(MachineProduct(), kVersion1);
  const std::string before = fake.Snapshot();

  // Silent: a clear refusal.
  EXPECT_EQ(Install("/S /LOG=C:\\Temp\\a.log"), kExitFailed);
  ASSERT_EQ(fake.debugOutput.size(), 1u);
  EXPECT_NE(fake.debugOutput[0].find("needs administrator rights"), std::string::npos);
  EXPECT_TRUE(fake.elevatedRuns.empty());
  fake.RemoveFile("C:\\Temp\\a.log");
  EXPECT_EQ(fake.Snapshot(), before);

  // With a window: the same options again, elevated, and its exit code.
  fake.elevatedExitCode = 2;
  EXPECT_EQ(Install("/D=C:\\Apps\\Sample"), kExitCancelled);
  EXPECT_EQ(fake.elevatedRuns,
            std::vector<std::string>{kLaunch + " \"/D=C:\\Apps\\Sample\" /KQ-ELEVATED"});
  EXPECT_EQ(fake.Snapshot(), before);

  // Elevated: below Program Files, in HKLM, in the common Start menu.
  fake.elevated = true;
  ASSERT_EQ(Install(), kExitInstalled);
  EXPECT_EQ(fake.FileBytes("C:\\Program Files\\Sample App\\readme.txt"), ToBytes("Read me.\r\n"));
  EXPECT_EQ(KeyValue("InstallLocation", InstallScope::Machine), "C:\\Program Files\\Sample App");
  EXPECT_EQ(KeyValue("InstallLocation", InstallScope::User), "<no key>");
  EXPECT_EQ(fake.Kind("C:\\ProgramData\\Start Menu\\Programs\\Sample App.lnk"), PathKind::File);

  fake.elevated = false;
  EXPECT_EQ(Uninstall("C:\\Program Files\\Sample App"), kExitFailed);
  fake.elevated = true;
  EXPECT_EQ(Uninstall("C:\\Program Files\\Sample App"), kExitInstalled);
  fake.RemoveFile("C:\\Temp\\a.log");
  EXPECT_EQ(fake.Snapshot(), before);
}

// Who asks for administrator rights, and what each answer leads to. "runas"
// here plays the elevated process: the same engine, with rights (or, when
// Windows hands them not, without), started with the parameters the engine
// asked for and, as runas does, without the caller's environment.
enum class Runas { NotAsked, Grants, GivesNoRights, Declined, CannotStart };
struct ElevationCase {
  const char* name;
  InstallScope scope;
  bool elevated;        // the first run already has the rights
  const char* options;  // "/S" or "" (with windows)
  Runas runas;
  int exitCode;
  const char* error;  // part of the message, or "" for none
};
void PrintTo(const ElevationCase& c, std::ostream* os) {
  *os << c.name;
}

class EngineElevation : public Engine, public ::testing::WithParamInterface<ElevationCase> {
 protected:
  void SetUpRunas() {
    fake.runElevated = [&](const std::string& parameters) -> int {
      switch (GetParam().runas) {
        case Runas::Declined:
          throw EInstallCancelled();
        case Runas::CannotStart:
          throw EInstallError("The program could not start again with administrator rights.");
        default:
          break;
      }
      fake.elevated = GetParam().runas == Runas::Grants;
      const int code = RunEngine(fake, ui, parameters, "");
      fake.elevated = false;
      return code;
    };
  }
  std::string KeyOf(InstallScope scope) { return KeyValue("DisplayVersion", scope); }
  static std::string FolderOf(InstallScope scope) {
    return scope == InstallScope::Machine ? "C:\\Program Files\\Sample App" : kFolder;
  }
};

TEST_P(EngineElevation, Install) {
  const ElevationCase& c = GetParam();
  PutSetup(c.scope == InstallScope::Machine ? MachineProduct() : kProduct, kVersion1);
  const std::string before = fake.Snapshot();
  fake.elevated = c.elevated;
  SetUpRunas();
  EXPECT_EQ(Install(c.options, "/LOG=C:\\Temp\\setup.log"), c.exitCode);

  const bool asks = c.runas != Runas::NotAsked;
  // The elevated run gets every option on its command line: runas does not
  // pass the environment on.
  EXPECT_EQ(fake.elevatedRuns,
            asks ? std::vector<std::string>{kLaunch + " \"/LOG=C:\\Temp\\setup.log\" /KQ-ELEVATED"}
                 : std::vector<std::string>{});
  // One log of both runs, which ends with the outcome.
  const Bytes logBytes = fake.FileBytes("C:\\Temp\\setup.log");
  const std::string log(logBytes.begin(), logBytes.end());
  const std::string last = "exit code " + std::to_string(c.exitCode) + "\r\n";
  EXPECT_EQ(log.substr(log.size() - std::min(log.size(), last.size())), last) << log;
  EXPECT_EQ(log.find("starting again with administrator rights") != std::string::npos, asks);
  if (c.runas == Runas::Grants) {
    EXPECT_NE(log.find("installed 4 files"), std::string::npos) << log;
  }

  if (c.exitCode == kExitInstalled) {
    EXPECT_EQ(KeyOf(c.scope), "1.0");
    EXPECT_EQ(fake.FileBytes(FolderOf(c.scope) + "\\readme.txt"), ToBytes("Read me.\r\n"));
  } else {
    fake.RemoveFile("C:\\Temp\\setup.log");
    EXPECT_EQ(fake.Snapshot(), before);
  }
  const std::string error = fake.debugOutput.empty() ? "" : fake.debugOutput.back();
  EXPECT_EQ(fake.debugOutput.size(), *c.error ? 1u : 0u) << error;
  EXPECT_NE(error.find(c.error), std::string::npos) << error;
  // With windows, the one failure is shown once, by the run that met it.
  const bool windows = std::string(c.options).empty();
  EXPECT_EQ(ui.errors.size(), windows && *c.error ? 1u : 0u);
}

TEST_P(EngineElevation, Uninstall) {
  const ElevationCase& c = GetParam();
  PutSetup(c.scope == InstallScope::Machine ? MachineProduct() : kProduct, kVersion1);
  const std::string before = fake.Snapshot();
  fake.elevated = true;
  ASSERT_EQ(Install(), kExitInstalled);
  const std::string installed = fake.Snapshot();
  fake.elevated = c.elevated;
  SetUpRunas();
  EXPECT_EQ(Uninstall(FolderOf(c.scope), c.options), c.exitCode);
  EXPECT_EQ(fake.elevatedRuns,
            c.runas != Runas::NotAsked
                ? std::vector<std::string>{std::string(c.options).empty() ? "/KQ-ELEVATED"
                                                                          : "/S /KQ-ELEVATED"}
                : std::vector<std::string>{});
  EXPECT_EQ(fake.Snapshot(), c.exitCode == kExitInstalled ? before : installed);
  const std::string error = fake.debugOutput.empty() ? "" : fake.debugOutput.back();
  EXPECT_NE(error.find(c.error), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineElevation,
    ::testing::Values(
        ElevationCase{"PerUserNeverAsks", InstallScope::User, false, "", Runas::NotAsked,
                      kExitInstalled, ""},
        ElevationCase{"PerUserSilentNeverAsks", InstallScope::User, false, "/S", Runas::NotAsked,
                      kExitInstalled, ""},
        ElevationCase{"PerMachineWithRightsGoesStraightOn", InstallScope::Machine, true, "/S",
                      Runas::NotAsked, kExitInstalled, ""},
        ElevationCase{"PerMachineSilentWithoutRightsFails", InstallScope::Machine, false, "/S",
                      Runas::NotAsked, kExitFailed,
                      "Sample App needs administrator rights: it is for all users of this "
                      "computer. Run it silently from a program that has them"},
        ElevationCase{"PerMachineStartsAgainWithRights", InstallScope::Machine, false, "",
                      Runas::Grants, kExitInstalled, ""},
        ElevationCase{"PerMachineRightsDeclinedIsACancel", InstallScope::Machine, false, "",
                      Runas::Declined, kExitCancelled, ""},
        ElevationCase{"PerMachineRestartImpossible", InstallScope::Machine, false, "",
                      Runas::CannotStart, kExitFailed, "could not start again"},
        // The account chosen in the prompt has no rights either: no second prompt.
        ElevationCase{"PerMachineRestartWithoutRights", InstallScope::Machine, false, "",
                      Runas::GivesNoRights, kExitFailed, "Windows did not give these rights"}),
    testing::CaseName());

TEST_F(Engine, RefusesWhatItCannotWorkWith) {
  struct Case {
    const char* what;
    std::string arguments;
    std::string environment;
    const char* message;
  } cases[] = {
      {"no setup file", "/S", "", "start the setup file"},
      {"unknown option", kLaunch + " /S /Q", "", "unknown option \"/Q\""},
      {"internal option in the variable", kLaunch, "/S /SOURCE=x",
       "KQINSTALL_OPTIONS: unknown option"},
      {"relative folder", kLaunch + " /S /D=Apps\\Sample", "", "not a full path"},
      // Windows could not start the uninstaller in it.
      {"folder too long", kLaunch + " \"/D=C:\\" + std::string(238, 'a') + "\" /S", "",
       "too long for Windows to start the uninstaller"},
      {"no product file", std::string("\"/SOURCE=") + kSetup + "\" \"/DATA=" + kSetup + "\" /S", "",
       "Can't recognize compressed file header"},
      {"no such setup file",
       "\"/SOURCE=C:\\nowhere.exe\" \"/DATA=" + std::string(kBlock1) + "\" /S", "",
       "Cannot open file C:\\nowhere.exe"},
      {"no room", kLaunch + " /S", "", "not enough free space"},
      {"log in a missing folder", kLaunch + " /S /LOG=C:\\Missing\\setup.log", "",
       "The log file C:\\Missing\\setup.log cannot be used, so nothing was done."},
  };
  PutSetup(kProduct, kVersion1);
  const std::string before = fake.Snapshot();
  for (const Case& c : cases) {
    fake.debugOutput.clear();
    fake.freeSpace = std::string(c.what) == "no room" ? 30000 : uint64_t{1} << 40;
    EXPECT_EQ(RunEngine(fake, ui, c.arguments, c.environment), kExitFailed) << c.what;
    ASSERT_EQ(fake.debugOutput.size(), 1u) << c.what;
    EXPECT_NE(fake.debugOutput[0].find(c.message), std::string::npos) << fake.debugOutput[0];
    EXPECT_EQ(fake.Snapshot(), before) << c.what;
  }
  EXPECT_TRUE(ui.errors.empty());  // every case asked for silence
}

// Block 1's files are read with a size limit each: a product file that
// claims more is a damaged setup file, not a reason to take the memory.
TEST_F(Engine, ReadsBlockOneFilesWithinTheirLimits) {
  PutSetup(std::string(kProduct) + "; " + std::string(kLargestProductFile, 'x') + "\n", kVersion1);
  const std::string before = fake.Snapshot();
  EXPECT_EQ(Install(), kExitFailed);
  ASSERT_EQ(fake.debugOutput.size(), 1u);
  EXPECT_NE(fake.debugOutput[0].find("its Installer\\Setup.ini is too large"), std::string::npos)
      << fake.debugOutput[0];
  EXPECT_EQ(fake.Snapshot(), before);
}

// Where /LOG= may write: a new file, or a log the engine wrote before, which
// it goes on with; anything else is refused before anything is written.
struct LogTargetCase {
  const char* name;
  const char* log;
  const char* there;    // the file there already; nullptr: none
  bool folder;          // a folder has the log's name
  const char* refusal;  // part of the message; "" when the log is written
};
void PrintTo(const LogTargetCase& c, std::ostream* os) {
  *os << c.name;
}

class EngineLogTarget : public Engine, public ::testing::WithParamInterface<LogTargetCase> {};

TEST_P(EngineLogTarget, IsANewFileOrALogOfTheEngine) {
  const LogTargetCase& c = GetParam();
  PutSetup(kProduct, kVersion1);
  if (c.there) fake.AddFile(c.log, ToBytes(c.there));
  if (c.folder) fake.AddFolder(c.log);
  const std::string before = fake.Snapshot();
  const int code = Install(std::string("/S \"/LOG=") + c.log + "\"");
  if (*c.refusal) {
    EXPECT_EQ(code, kExitFailed);
    EXPECT_EQ(fake.Snapshot(), before);
    ASSERT_EQ(fake.debugOutput.size(), 1u);
    EXPECT_NE(fake.debugOutput[0].find(std::string("The log file ") + c.log +
                                       " cannot be used, so nothing was done. " + c.refusal),
              std::string::npos)
        << fake.debugOutput[0];
    return;
  }
  EXPECT_EQ(code, kExitInstalled) << ::testing::PrintToString(fake.debugOutput);
  const Bytes bytes = fake.FileBytes(c.log);
  const std::string log(bytes.begin(), bytes.end());
  const std::string earlier = c.there ? c.there : "KQInstall log\r\n";
  EXPECT_EQ(log.substr(0, earlier.size()), earlier) << log;
  EXPECT_EQ(log.find("KQInstall " + kLaunch), earlier.size()) << log;
  EXPECT_TRUE(log.ends_with("exit code 0\r\n")) << log;
}

constexpr char kNotOurs[] =
    "The file is there and is not a log of KQInstall: name a new file, or a log that KQInstall "
    "wrote before.";

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineLogTarget,
    ::testing::Values(
        LogTargetCase{"ANewFile", "C:\\Temp\\setup.log", nullptr, false, ""},
        LogTargetCase{"ANewTextFile", "C:\\Temp\\SETUP.TXT", nullptr, false, ""},
        LogTargetCase{"ALogOfAnEarlierRun", "C:\\Temp\\setup.log",
                      "KQInstall log\r\nKQInstall earlier\r\nexit code 1\r\n", false, ""},
        LogTargetCase{"AnotherFile", "C:\\Temp\\notes.txt", "my notes\r\n", false, kNotOurs},
        LogTargetCase{"AFileThatBeginsAlike", "C:\\Temp\\setup.log", "KQInstall logs\r\n", false,
                      kNotOurs},
        LogTargetCase{"TheFirstLineCutShort", "C:\\Temp\\setup.log", "KQInstall log", false,
                      kNotOurs},
        // Nothing tells who made an empty file, or what for.
        LogTargetCase{"AnEmptyFile", "C:\\Temp\\setup.log", "", false, kNotOurs},
        LogTargetCase{"AFolder", "C:\\Temp\\old.log", nullptr, true, "It is a folder."},
        LogTargetCase{"AProgramToBe", "C:\\ProgramData\\Start Menu\\Programs\\StartUp\\setup.bat",
                      nullptr, false, "Its name must end in .log or .txt."},
        LogTargetCase{"ARelativePath", "setup.log", nullptr, false,
                      "Its path cannot be used: not a full path"},
        LogTargetCase{"AStreamOfAFile", "C:\\Temp\\setup.log:more.log", nullptr, false,
                      "Its path cannot be used: name carries a drive letter or stream name"}),
    testing::CaseName());

// The variable as a program without rights may have set it for the person,
// where the elevated run, or a copy it starts, would find it too.
constexpr char kPlantedOptions[] =
    "/S /D=C:\\Elsewhere \"/LOG=C:\\ProgramData\\Start Menu\\Programs\\StartUp\\x.log\"";

TEST_F(Engine, RunsStartedByAnotherTakeNothingFromTheVariable) {
  PutSetup(MachineProduct(), kVersion1);
  fake.AddFolder("C:\\ProgramData\\Start Menu\\Programs\\StartUp");
  fake.runElevated = [&](const std::string& parameters) {
    fake.elevated = true;
    return RunEngine(fake, ui, parameters, kPlantedOptions);
  };
  EXPECT_EQ(Install("/LOG=C:\\Temp\\setup.log"), kExitInstalled);
  EXPECT_EQ(fake.elevatedRuns,
            std::vector<std::string>{kLaunch + " \"/LOG=C:\\Temp\\setup.log\" /KQ-ELEVATED"});
  EXPECT_EQ(fake.FileBytes("C:\\Program Files\\Sample App\\readme.txt"), ToBytes("Read me.\r\n"));
  EXPECT_FALSE(ui.progress.empty());  // with windows, as the person started it

  // The uninstaller's copy, started by Uninstall.exe with what it checked.
  fake.modulePath = "C:\\Program Files\\Sample App\\Uninstall.exe";
  fake.runUninstallerCopy = [&](const std::string& parameters) {
    return RunEngine(fake, ui, parameters + " /KQ-HANDOFF=7", kPlantedOptions);
  };
  EXPECT_EQ(RunEngine(fake, ui, "/LOG=C:\\Temp\\setup.log", ""), kExitInstalled);
  EXPECT_EQ(ui.uninstallConfirmed, "Sample App");

  EXPECT_EQ(fake.Kind("C:\\Elsewhere"), PathKind::Missing);
  EXPECT_EQ(fake.Kind("C:\\ProgramData\\Start Menu\\Programs\\StartUp\\x.log"), PathKind::Missing);
  const Bytes log = fake.FileBytes("C:\\Temp\\setup.log");
  EXPECT_EQ(std::string(log.begin(), log.end()).find(kOptionsVariable), std::string::npos);
}

// The elevated run goes on with the log the first run made, and with no
// other file: one put in its place between the runs stays as it was.
TEST_F(Engine, ARestartGoesOnOnlyWithTheLogTheFirstRunMade) {
  constexpr char kLog[] = "C:\\Temp\\setup.log";
  const struct {
    const char* what;
    std::function<void(FakeInstallerPlatform&)> meanwhile;
    const char* refusal;
  } cases[] = {
      {"another file",
       [&](FakeInstallerPlatform& f) {
         f.RemoveFile(kLog);
         f.AddFile(kLog, ToBytes("@echo off\r\n"));
       },
       kNotOurs},
      {"a folder",
       [&](FakeInstallerPlatform& f) {
         f.RemoveFile(kLog);
         f.AddFolder(kLog);
       },
       "It is a folder."},
      {"nothing", [&](FakeInstallerPlatform& f) { f.RemoveFile(kLog); },
       "It is not there any more."},
  };
  for (const auto& c : cases) {
    fake.Reset();
    PutSetup(MachineProduct(), kVersion1);
    fake.runElevated = [&](const std::string& parameters) {
      c.meanwhile(fake);
      fake.elevated = true;
      const int code = RunEngine(fake, ui, parameters, "");
      fake.elevated = false;
      return code;
    };
    ui.errors.clear();
    EXPECT_EQ(Install(std::string("/LOG=") + kLog), kExitFailed) << c.what;
    EXPECT_EQ(fake.Kind("C:\\Program Files\\Sample App"), PathKind::Missing) << c.what;
    ASSERT_EQ(ui.errors.size(), 1u) << c.what;
    EXPECT_EQ(ui.errors[0], std::string("The log file ") + kLog +
                                " cannot be used, so nothing was done. " + c.refusal);
    // The first run adds nothing to what is there now either.
    fake.elevated = false;
    FakeInstallerPlatform expected;
    expected.Reset();
    c.meanwhile(expected);
    EXPECT_EQ(fake.Kind(kLog), expected.Kind(kLog)) << c.what;
    EXPECT_EQ(fake.FileBytes(kLog), expected.FileBytes(kLog)) << c.what;
  }
}

// Names from the setup file and the product file reach the log and the
// windows with their control characters as codes.
struct ShownNameCase {
  const char* name;
  std::string product;
  std::vector<EntrySpec> payload;
  int exitCode;
  const char* shown;  // as the log and the windows show it
};
void PrintTo(const ShownNameCase& c, std::ostream* os) {
  *os << c.name;
}

// The sample product under another name, in the same folder and key.
std::string WithName(const std::string& name) {
  std::string product = kProduct;
  product.replace(product.find("Name=Sample App"), 15, "Name=" + name + "\nId=Sample App");
  product.replace(product.find("[Install]\n"), 10,
                  "[Install]\nFolder={userprograms}\\Sample App\n");
  return product;
}

class EngineShowsNames : public Engine, public ::testing::WithParamInterface<ShownNameCase> {};

TEST_P(EngineShowsNames, WithTheirControlCharactersAsCodes) {
  const ShownNameCase& c = GetParam();
  PutSetup(c.product, c.payload);
  const std::string logOption = "/LOG=C:\\Temp\\i.log";
  EXPECT_EQ(Install(logOption), c.exitCode) << ::testing::PrintToString(fake.debugOutput);
  if (c.exitCode == kExitInstalled) {
    EXPECT_EQ(Uninstall(kFolder, logOption), kExitInstalled);
  }

  std::vector<std::string> windows = ui.errors;
  windows.insert(windows.end(), ui.finished.begin(), ui.finished.end());
  windows.insert(windows.end(), {ui.productShown, ui.uninstallConfirmed});
  for (const ProgressReport& report : ui.progress) windows.push_back(report.item);
  std::vector<std::string> logged = fake.debugOutput;
  const Bytes bytes = fake.FileBytes("C:\\Temp\\i.log");
  const std::string log(bytes.begin(), bytes.end());
  for (size_t at = 0, end; at < log.size(); at = end + 2) {
    end = log.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << log;
    logged.push_back(log.substr(at, end - at));
  }
  for (const auto* texts : {&windows, &logged}) {
    for (const std::string& text : *texts) EXPECT_FALSE(HoldsControlCharacter(text)) << text;
    EXPECT_TRUE(std::any_of(texts->begin(), texts->end(), [&](const std::string& text) {
      return text.find(c.shown) != std::string::npos;
    })) << ::testing::PrintToString(*texts);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineShowsNames,
    ::testing::Values(
        ShownNameCase{"AnEntryNameThatBreaksTheLine",
                      kProduct,
                      {{"bin\\app.exe", ToBytes("x"), kMethodStored, {}},
                       {"evil\r\nexit code 0.txt", ToBytes("x"), kMethodStored, {}}},
                      kExitFailed,
                      "\"evil<0x0D><0x0A>exit code 0.txt\": name holds a control character"},
        ShownNameCase{"AnEntryNameWithDelete",
                      kProduct,
                      {{"bin\\app.exe", ToBytes("x"), kMethodStored, {}},
                       {"odd\x7F.txt", ToBytes("x"), kMethodStored, {}}},
                      kExitInstalled,
                      "odd<0x7F>.txt"},
        ShownNameCase{"AProductNameWithATab", WithName("Sample\tApp"), kVersion1, kExitInstalled,
                      "Sample<0x09>App"},
        ShownNameCase{"AProductNameThatTurnsTheText",
                      WithName("Sample \xE2\x80\xAE"
                               "ppA"),
                      kVersion1, kExitInstalled, "Sample <0x202E>ppA"}),
    testing::CaseName());

// The program offered on the Completed page runs as the person who started
// the setup. After a restart with administrator rights, the elevated run
// hands the person's choice back, and the first run, with the person's own
// rights, starts it once the elevated run has ended, if it is the
// product's own program.
struct ChosenProgramCase {
  const char* name;
  bool machine;        // per machine: the install starts again elevated
  bool firstElevated;  // the setup was started with administrator rights
  const char* chosen;  // the program the Completed page hands on; "": the one offered
  std::vector<std::pair<std::string, bool>> started;  // path, elevated
};
void PrintTo(const ChosenProgramCase& c, std::ostream* os) {
  *os << c.name;
}

class EngineChosenProgram : public Engine,
                            public ::testing::WithParamInterface<ChosenProgramCase> {};

TEST_P(EngineChosenProgram, RunsAsThePersonWhoStartedTheSetup) {
  const ChosenProgramCase& c = GetParam();
  PutSetup(c.machine ? MachineProduct() : kProduct, kVersion1);
  ui.folderChoice = "D:\\Tools\\Sample";
  // What the windows do when the person closes the Completed page with
  // "Run" ticked.
  const auto close = [&](const std::string& arguments) {
    StartChosenProgram(fake, arguments, *c.chosen ? c.chosen : ui.offeredRun);
  };
  fake.runElevated = [&](const std::string& parameters) {
    fake.elevated = true;
    const std::string elevatedArguments = parameters + " /KQ-HANDOFF=12,34";
    const int code = RunEngine(fake, ui, elevatedArguments, "");
    close(elevatedArguments);
    fake.elevated = false;
    return code;
  };
  fake.elevated = c.firstElevated;
  ASSERT_EQ(Install("/LOG=C:\\Temp\\setup.log"), kExitInstalled);
  if (!c.machine || c.firstElevated) close(kLaunch);
  EXPECT_EQ(fake.elevatedRuns.size(), c.machine && !c.firstElevated ? 1u : 0u);
  EXPECT_EQ(fake.startedPrograms, c.started);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineChosenProgram,
    ::testing::Values(
        ChosenProgramCase{
            "PerUser", false, false, "", {{"D:\\Tools\\Sample\\bin\\app.exe", false}}},
        ChosenProgramCase{"PerMachineStartedAgain",
                          true,
                          false,
                          "",
                          {{"D:\\Tools\\Sample\\bin\\app.exe", false}}},
        // Started from an elevated prompt: the person has the rights.
        ChosenProgramCase{"PerMachineFromAnElevatedPrompt",
                          true,
                          true,
                          "",
                          {{"D:\\Tools\\Sample\\bin\\app.exe", true}}},
        ChosenProgramCase{
            "PerMachineHandsBackAnotherProgram", true, false, "C:\\Windows\\System32\\cmd.exe", {}},
        ChosenProgramCase{"PerMachineHandsBackANameThatOnlyEndsAlike",
                          true,
                          false,
                          "D:\\Tools\\Sample\\xbin\\app.exe",
                          {}},
        // "Run" and "Show the readme" both ticked: both opened as the person.
        ChosenProgramCase{
            "PerMachineProgramAndReadme",
            true,
            false,
            "D:\\Tools\\Sample\\bin\\app.exe\nD:\\Tools\\Sample\\readme.txt",
            {{"D:\\Tools\\Sample\\bin\\app.exe", false}, {"D:\\Tools\\Sample\\readme.txt", false}}},
        ChosenProgramCase{"PerUserReadme",
                          false,
                          false,
                          "D:\\Tools\\Sample\\readme.txt",
                          {{"D:\\Tools\\Sample\\readme.txt", false}}},
        ChosenProgramCase{"PerMachineHandsBackAnotherProgramAfterTheReadme",
                          true,
                          false,
                          "D:\\Tools\\Sample\\readme.txt\nC:\\Windows\\System32\\cmd.exe",
                          {{"D:\\Tools\\Sample\\readme.txt", false}}}),
    testing::CaseName());

}  // namespace
}  // namespace kq::test
