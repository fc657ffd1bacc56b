// setup.exe under Wine, with a recording engine in payload block 1.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "tests/launcher/CaseName.h"
#include "tests/launcher/ScratchDir.h"
#include "tests/launcher/SetupLayout.h"
#include "tests/launcher/WineHarness.h"
#include "tests/launcher/WineSetting.h"
#include "tools/setupbuilder/SetupResources.h"

namespace kq::testing {
namespace {

namespace fs = std::filesystem;

// The programs of the Windows build, and block 1 carrying the recording
// engine as an LZH5 entry, as built setup files carry theirs.
struct Programs {
  Bytes Launcher = ReadFileBytes((kProgramsDir / "launcher/setup.exe").string());
  Bytes Engine =
      ReadFileBytes((kProgramsDir / "tests/launcher/win32/recording_engine.exe").string());
  // The engine is packed under the name the launcher looks for, as an LZH5 entry. Every setup
  // built from Block1() therefore carries these exact bytes, and the checks compare the temporary
  // archive and the extracted engine against them.
  Bytes EngineBlock = BuildArchive({{"Installer\\KQInstall.exe", Engine, kMethodLh5, {}}});

  const Bytes& Block1() const { return EngineBlock; }
  // Block 2 is always a one-entry archive holding Data.txt, so tests that use Setup() vary only
  // block 1.
  Bytes Setup(const Bytes& block1) const {
    return BuildSetupFile(Launcher, block1, BuildArchive({{"Data.txt", ToBytes("data"), 0, {}}}));
  }
};

// A function-local static is built on the first call, so the program files are read once per test
// process. All fixtures and parameter factories share it, and the factories receive it as their
// argument.
const Programs& ThePrograms() {
  static const Programs programs;
  return programs;
}

// Writes the value's two's-complement bit pattern as four little-endian bytes. The failure cases
// use it as a hand-made block length, such as 100000 or 0.
Bytes Le32(int32_t value) {
  Bytes b(4);
  detail::StoreLE32(b.data(), static_cast<uint32_t>(value));
  return b;
}

// Each test starts and ends with no engine file and no temporary archive in
// the prefix's folders.
class WineLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    // gtest still runs TearDown after a skip in SetUp, and prefix_ then stays empty, which is why
    // TearDown checks it before cleaning.
    if (kWine.unavailable != nullptr) GTEST_SKIP() << "Wine tests skipped: " << kWine.unavailable;
    prefix_.emplace(kWine.prefix, kWine.loader);
    // Cleaning here as well as in TearDown keeps files left in the prefix by an interrupted
    // earlier run from satisfying or breaking this test's checks.
    CleanFolders();
  }
  void TearDown() override {
    if (prefix_) CleanFolders();
  }

  void CleanFolders() const {
    // remove_all rather than remove, because some tests plant a directory under the engine's file
    // name to make that folder refuse the file.
    fs::remove_all(WindowsEngine());
    fs::remove_all(TempEngine());
    for (const fs::path& p : TempArchives()) fs::remove(p);
  }

  fs::path WindowsEngine() const { return prefix_->WindowsFolderHere() / "KQInstall.exe"; }
  fs::path TempEngine() const { return prefix_->TempFolderHere() / "KQInstall.exe"; }
  std::vector<fs::path> TempArchives() const {
    std::vector<fs::path> found;
    // fs::directory_iterator throws if the temporary folder does not exist.
    for (const auto& entry : fs::directory_iterator(prefix_->TempFolderHere())) {
      const std::string name = entry.path().filename().string();
      // rfind with position 0 is a prefix test. Only names that start with "KQI" and end in ".tmp"
      // count as the launcher's temporary archives.
      if (name.rfind("KQI", 0) == 0 && entry.path().extension() == ".tmp")
        found.push_back(entry.path());
    }
    return found;
  }

  // Writes the setup file and runs it; the engine sleeps and exits as told.
  WineRun Launch(const Bytes& setupFile, int engineSleepMs = 0, int engineExitCode = 0) {
    // The path comes from setupFolder_, so a test that moves the setup file must change
    // setupFolder_ before calling Launch.
    WriteFileBytes(Setup().string(), setupFile);
    // The engine opens the record file from inside Windows, so the host path is converted to its
    // Wine form. Sleep and exit code travel as decimal text.
    return prefix_->Run(Setup(), {"KQ_ENGINE_RECORD=" + WinePrefix::ToWine(Record()),
                                  "KQ_ENGINE_SLEEP_MS=" + std::to_string(engineSleepMs),
                                  "KQ_ENGINE_EXIT_CODE=" + std::to_string(engineExitCode)});
  }

  // Checks a run that went well: exit code 0, no report, one temporary
  // archive equal to block 1 and the engine written into the Windows folder.
  // Returns the temporary archive, or an empty path after a failure.
  fs::path ExpectEngineStartedFromWindowsFolder(const WineRun& run) const {
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_TRUE(run.DebugOutput.empty());
    const auto archives = TempArchives();
    // This returns an empty path instead of using ASSERT, because gtest's fatal assertions only
    // work in functions that return void.
    if (archives.size() != 1) {
      ADD_FAILURE() << archives.size() << " temporary archives instead of 1";
      return {};
    }
    EXPECT_EQ(ReadFileBytes(archives[0].string()), ThePrograms().Block1());
    EXPECT_EQ(ReadFileBytes(WindowsEngine().string()), ThePrograms().Engine);
    return archives[0];
  }

  fs::path Setup() const { return setupFolder_ / "setup.exe"; }
  fs::path Record() const { return work_.Path() / "record.txt"; }
  // The engine's record: its "name=value" lines, and "finished" as a key.
  std::map<std::string, std::string> EngineRecord() const {
    std::map<std::string, std::string> record;
    std::ifstream in(Record());
    for (std::string line; std::getline(in, line);) {
      // When there is no '=', substr(0, npos) takes the whole line as the key.
      const size_t eq = line.find('=');
      record[line.substr(0, eq)] = eq == std::string::npos ? "" : line.substr(eq + 1);
    }
    return record;
  }

  // The expected engine arguments, each quoted so paths with spaces survive. /DATA joins
  // TempFolder(), which ends in a separator, directly with the archive's file name.
  std::string Parameters(const fs::path& tempArchive) const {
    return "\"/SOURCE=" + WinePrefix::ToWine(Setup()) + "\" \"/DATA=" + prefix_->TempFolder() +
           tempArchive.filename().string() + "\"";
  }

  // The optional lets SetUp construct the prefix only after the availability check.
  std::optional<WinePrefix> prefix_;
  ScratchDir work_;
  // Members initialize in declaration order, so work_ already exists when its path is read here.
  // Moving this field above work_ would read an unconstructed ScratchDir.
  fs::path setupFolder_ = work_.Path();
};

TEST_F(WineLaunch, StartsTheEngineWaitsForItAndEndsWithZero) {
  const Programs& programs = ThePrograms();
  // An engine exit code of 7 still has to give launcher exit code 0, checked in
  // ExpectEngineStartedFromWindowsFolder. The 1500 ms pause gives the "finished" line its meaning.
  const WineRun run = Launch(programs.Setup(programs.Block1()), 1500, 7);
  const fs::path archive = ExpectEngineStartedFromWindowsFolder(run);
  // An empty path means a failure is already recorded, and the record checks would only add noise.
  if (archive.empty()) return;

  // map::operator[] inserts a missing key with an empty value, so an absent line shows up as a
  // mismatch against "" rather than as an error.
  auto record = EngineRecord();
  EXPECT_EQ(record["module"], "C:\\windows\\KQInstall.exe");
  EXPECT_EQ(record["parameters"], Parameters(archive));
  // The engine noted its end after its pause, before the launcher returned.
  EXPECT_TRUE(record.count("finished"));
}

// A folder whose name the ANSI code page cannot hold (a Western system here)
// works as any other: the launcher finds its own file, and the engine gets
// its path intact.
TEST_F(WineLaunch, StartsFromAFolderNamedInAnyScript) {
  setupFolder_ = work_.Path() / "Дмитрий 下载";
  fs::create_directory(setupFolder_);
  const Programs& programs = ThePrograms();
  const WineRun run = Launch(programs.Setup(programs.Block1()));
  const fs::path archive = ExpectEngineStartedFromWindowsFolder(run);
  if (archive.empty()) return;
  auto record = EngineRecord();
  EXPECT_EQ(record["parameters"], Parameters(archive));
  // The folder name must arrive with Windows separators and its characters unchanged.
  EXPECT_NE(record["parameters"].find("\\Дмитрий 下载\\setup.exe"), std::string::npos);
}

TEST_F(WineLaunch, WritesTheEngineIntoTheTemporaryFolderWhenTheWindowsFolderRefuses) {
  const Programs& programs = ThePrograms();
  // A directory under the engine's file name makes creating the file in the Windows folder fail.
  // The launcher has to fall back to the temporary folder, and the directory must still exist
  // afterwards.
  fs::create_directory(WindowsEngine());
  const WineRun run = Launch(programs.Setup(programs.Block1()));

  EXPECT_EQ(run.ExitCode, 0);
  const auto archives = TempArchives();
  ASSERT_EQ(archives.size(), 1u);
  EXPECT_EQ(ReadFileBytes(TempEngine().string()), programs.Engine);
  auto record = EngineRecord();
  // TempFolder() already ends in a separator, so the file name is appended directly.
  EXPECT_EQ(record["module"], prefix_->TempFolder() + "KQInstall.exe");
  EXPECT_EQ(record["parameters"], Parameters(archives[0]));
  EXPECT_TRUE(fs::is_directory(WindowsEngine()));
}

// Runs a shell command quietly; returns its exit code.
int Shell(const std::string& command) {
  // On POSIX, std::system returns a wait status. A command killed by a signal is not WIFEXITED and
  // maps to -1, so it never counts as success.
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Code signing appends a certificate table after block 2 and changes the
// image's header; the launcher reads neither and runs as before.
TEST_F(WineLaunch, SetupSignedAfterTheBuildStepRunsUnchanged) {
  // command -v exits with 0 only when the program is found on the PATH.
  if (Shell("command -v openssl") != 0 || Shell("command -v osslsigncode") != 0) {
    GTEST_SKIP() << "openssl or osslsigncode not installed";
  }
  const Programs& programs = ThePrograms();
  const fs::path unsignedSetup = work_.Path() / "unsigned.exe";
  const fs::path key = work_.Path() / "key.pem", cert = work_.Path() / "cert.pem";
  WriteFileBytes(unsignedSetup.string(), programs.Setup(programs.Block1()));
  // This makes a self-signed certificate with an unencrypted key (-nodes), so osslsigncode needs
  // no passphrase.
  ASSERT_EQ(Shell("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=kq-test -keyout '" +
                  key.string() + "' -out '" + cert.string() + "'"),
            0);
  ASSERT_EQ(Shell("osslsigncode sign -certs '" + cert.string() + "' -key '" + key.string() +
                  "' -in '" + unsignedSetup.string() + "' -out '" + Setup().string() + "'"),
            0);
  // Verifying against the same certificate as its own CA confirms that a signature was really
  // written before the launcher runs.
  ASSERT_EQ(
      Shell("osslsigncode verify -CAfile '" + cert.string() + "' -in '" + Setup().string() + "'"),
      0);
  const Bytes signedSetup = ReadFileBytes(Setup().string());
  // The signed file is longer than the unsigned one, which shows the certificate table was
  // appended.
  ASSERT_GT(signedSetup.size(), programs.Setup(programs.Block1()).size());

  const fs::path archive = ExpectEngineStartedFromWindowsFolder(Launch(signedSetup));
  if (archive.empty()) return;
  EXPECT_EQ(EngineRecord()["parameters"], Parameters(archive));
}

// The launcher as the build step leaves it with the product's icon, version
// details and a manifest that asks for administrator rights: the rebuilt
// image loads and the launch sequence runs as before.
TEST_F(WineLaunch, LauncherWithTheBuildStepsResourcesRunsUnchanged) {
  const Programs& programs = ThePrograms();
  SetupResources resources;
  // 64 bytes of filler whose first 8 bytes are overwritten with the PNG signature.
  Bytes png(64, 0x42);
  const std::string pngSignature = "\x89PNG\r\n\x1A\n";
  std::copy(pngSignature.begin(), pngSignature.end(), png.begin());
  resources.icon = {{16, 16, 0, 1, 32, png}};
  resources.version = {"Demo", "1.2.3", "ACME", "", ""};
  resources.level = ExecutionLevel::RequireAdministrator;
  const Bytes launcher = ApplySetupResources(programs.Launcher, resources);
  // A larger image shows that the resources were actually added.
  ASSERT_GT(launcher.size(), programs.Launcher.size());
  const Bytes setup = BuildSetupFile(launcher, programs.Block1(),
                                     BuildArchive({{"Data.txt", ToBytes("data"), 0, {}}}));

  const fs::path archive = ExpectEngineStartedFromWindowsFolder(Launch(setup));
  if (archive.empty()) return;
  EXPECT_EQ(EngineRecord()["parameters"], Parameters(archive));
}

struct NoPayloadCase {
  const char* name;
  // Builds the whole setup file from the shared programs. The name serves PrintTo and CaseName.
  std::function<Bytes(const Programs&)> file;
};
// Lets gtest print a case by its name instead of dumping its members.
void PrintTo(const NoPayloadCase& c, std::ostream* os) {
  *os << c.name;
}

class WineNoPayload : public WineLaunch, public ::testing::WithParamInterface<NoPayloadCase> {};

// For these files the launcher must exit quietly with 0 and never reach the engine: no archive, no
// engine file, no record.
TEST_P(WineNoPayload, EndsWithZeroAndCreatesNothing) {
  const WineRun run = Launch(GetParam().file(ThePrograms()));
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_TRUE(run.DebugOutput.empty());
  EXPECT_TRUE(TempArchives().empty());
  EXPECT_FALSE(fs::exists(WindowsEngine()));
  EXPECT_FALSE(fs::exists(TempEngine()));
  EXPECT_FALSE(fs::exists(Record()));
}

INSTANTIATE_TEST_SUITE_P(
    Files, WineNoPayload,
    ::testing::Values(
        NoPayloadCase{"LauncherAlone", [](const Programs& p) { return p.Launcher; }},
        NoPayloadCase{"PlaceholderBeforeAPayload",
                      [](const Programs& p) {
                        // Block 1 is appended with its length prefix while the launcher's slot
                        // stays as built.
                        return Concat({p.Launcher, LengthPrefixed(p.Block1())});
                      }},
        NoPayloadCase{
            "SlotPastTheEnd",
            [](const Programs& p) {
              // The slot value lies far beyond the file's length.
              return Concat({WithSlot(p.Launcher, 0x7FFFFFF0), LengthPrefixed(p.Block1())});
            }}),
    CaseName());

struct FailureCase {
  const char* name;
  std::function<Bytes(const Programs&)> file;
  // Runs after SetUp's cleanup and before Launch, to make the prefix's folders refuse files.
  std::function<void(const WinePrefix&)> arrange;
  const char* className;
  std::function<std::string(const WinePrefix&)> message;
  // The temporary archive's content afterwards.
  std::function<Bytes(const Programs&)> tempArchive;
};
void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class WineFailure : public WineLaunch, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WineFailure, ReportsTheErrorAndDoesNotStartTheEngine) {
  const Programs& programs = ThePrograms();
  // Must run before Launch, since the launcher meets the planted directories while it runs.
  GetParam().arrange(*prefix_);
  const WineRun run = Launch(GetParam().file(programs));

  EXPECT_EQ(run.ExitCode, 1);
  ASSERT_EQ(run.DebugOutput.size(), 1u);
  const std::string& report = run.DebugOutput[0];
  // The expected report reads "Exception <class> in module setup.exe at <8 hex
  // digits>.\n<message>". The address varies between builds, so only its shape is checked.
  const std::string head =
      std::string("Exception ") + GetParam().className + " in module setup.exe at ";
  ASSERT_EQ(report.substr(0, head.size()), head) << report;
  const std::string offset = report.substr(head.size(), 8);
  // npos means all eight characters are uppercase hexadecimal digits.
  EXPECT_EQ(offset.find_first_not_of("0123456789ABCDEF"), std::string::npos) << report;
  EXPECT_EQ(report.substr(head.size() + 8), ".\n" + GetParam().message(*prefix_));

  // is_regular_file rather than exists, because in BothFoldersRefuseTheEngine directories with
  // these names remain.
  EXPECT_FALSE(fs::exists(Record()));
  EXPECT_FALSE(fs::is_regular_file(WindowsEngine()));
  EXPECT_FALSE(fs::is_regular_file(TempEngine()));
  const auto archives = TempArchives();
  // One temporary archive exists even after a failure. It is empty when block 1 could not be
  // copied, and whole block 1 otherwise.
  ASSERT_EQ(archives.size(), 1u);
  EXPECT_EQ(ReadFileBytes(archives[0].string()), GetParam().tempArchive(programs));
}

// A shared no-op for cases that need no change to the prefix.
const auto kNothingToArrange = [](const WinePrefix&) {};

INSTANTIATE_TEST_SUITE_P(
    Cases, WineFailure,
    ::testing::Values(
        FailureCase{"BlockTooShort",
                    [](const Programs& p) {
                      // The slot points just past the launcher, where a length of 100000 is
                      // followed by only 9 bytes. The read fails and the archive stays empty.
                      return Concat({WithSlot(p.Launcher, static_cast<int32_t>(p.Launcher.size())),
                                     Le32(100000), ToBytes("only this")});
                    },
                    kNothingToArrange, "EReadError",
                    [](const WinePrefix&) { return "Stream read error."; },
                    [](const Programs&) { return Bytes{}; }},
        // A zero length copies nothing, not the whole launcher file.
        FailureCase{
            "ZeroBlockLength",
            [](const Programs& p) {
              // A zero-length block 1 sits ahead of a real length-prefixed block. Nothing is
              // copied, so the archive is empty and the engine lookup fails.
              return Concat({WithSlot(p.Launcher, static_cast<int32_t>(p.Launcher.size())), Le32(0),
                             LengthPrefixed(p.Block1())});
            },
            kNothingToArrange, "EEngineNotFound",
            [](const WinePrefix&) {
              return "Installer engine Installer\\KQInstall.exe not found in the setup data.";
            },
            [](const Programs&) { return Bytes{}; }},
        FailureCase{
            "CorruptEngineEntry",
            [](const Programs& p) {
              // The same entry with 12345 in its last field is expected to fail with EBadChecksum.
              // The archive is still copied whole.
              return p.Setup(
                  BuildArchive({{"Installer\\KQInstall.exe", p.Engine, kMethodLh5, 12345}}));
            },
            kNothingToArrange, "EBadChecksum",
            [](const WinePrefix&) {
              return "Bad checksum during expansion -- data may be invalid.";
            },
            [](const Programs& p) {
              return BuildArchive({{"Installer\\KQInstall.exe", p.Engine, kMethodLh5, 12345}});
            }},
        FailureCase{
            "MissingEngineEntry",
            [](const Programs& p) {
              // The entry has a different name, so the lookup fails whatever its packing method.
              return p.Setup(BuildArchive({{"Installer\\Other.exe", p.Engine, kMethodRle, {}}}));
            },
            kNothingToArrange, "EEngineNotFound",
            [](const WinePrefix&) {
              return "Installer engine Installer\\KQInstall.exe not found in the setup data.";
            },
            [](const Programs& p) {
              return BuildArchive({{"Installer\\Other.exe", p.Engine, kMethodRle, {}}});
            }},
        FailureCase{"BothFoldersRefuseTheEngine",
                    [](const Programs& p) { return p.Setup(p.Block1()); },
                    [](const WinePrefix& prefix) {
                      // Both folders are blocked. The report names the temporary folder, the last
                      // one tried.
                      fs::create_directory(prefix.WindowsFolderHere() / "KQInstall.exe");
                      fs::create_directory(prefix.TempFolderHere() / "KQInstall.exe");
                    },
                    "EFCreateError",
                    [](const WinePrefix& prefix) {
                      return "Cannot create file " + prefix.TempFolder() + "KQInstall.exe.";
                    },
                    [](const Programs& p) { return p.Block1(); }}),
    CaseName());

}  // namespace
}  // namespace kq::testing
