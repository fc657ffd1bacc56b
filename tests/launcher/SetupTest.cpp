/*
 * Tests RunSetup and its helpers against a FakePlatform over a scratch folder. Each fixture test
 * writes a setup file built from a launcher image, an engine archive and a second block, runs the
 * launch, and then checks two things: which files landed in the temporary and Windows folders, and
 * what the fake recorded (starts, waits, peeks, reports, beeps, removals). Parameterized suites
 * cover three groups: falling back from the Windows folder to the temporary folder, files that
 * yield no payload, and failures that must end through exactly one error report with code 1 and no
 * engine started. The closing plain tests call RunAndWait, EngineParameters, GetWindowsFolder and
 * the path splitters directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "archive/InstCompressErrors.h"
#include "launcher/LauncherErrors.h"
#include "launcher/Setup.h"
#include "tests/launcher/CaseName.h"
#include "tests/launcher/FakePlatform.h"
#include "tests/launcher/ScratchDir.h"
#include "tests/launcher/SetupLayout.h"

namespace kq::testing {
namespace {

namespace fs = std::filesystem;

// The bytes the engine entry expands to; every written engine file is compared against them.
const Bytes kEngine = ToBytes("MZ engine \x94 bytes");
const Bytes kBlock2 = ToBytes("block two");

// A launcher image stand-in: filler around the marker constant's text.
Bytes LauncherImage() {
  // 1000 + 12 + 2000 = 3012 bytes, with the marker text followed by its placeholder; the NoPayload
  // "Placeholder" case shows that a file whose image keeps the placeholder unchanged yields no
  // payload.
  return Concat({Bytes(1000, 'm'), ToBytes("KQI_SIZEXXXX"), Bytes(2000, 'm')});
}

// The stored readme comes first, so finding the engine means passing over an entry that does not
// match; method and checksum let the corrupt cases build an engine entry with checksum 12345,
// which expansion rejects.
Bytes EngineArchive(uint8_t method = kMethodRle, std::optional<int32_t> checksum = {}) {
  return BuildArchive({{"Readme.txt", ToBytes("read me"), kMethodStored, {}},
                       {"Installer\\KQInstall.exe", kEngine, method, checksum}});
}

// A setup file in a scratch folder with a Windows folder and a temporary
// folder beside it, and a fake platform over them.
class LaunchSequence : public ::testing::Test {
 protected:
  // The folders must exist before the fake points at them; the fallback and failure cases later
  // block or replace them after this runs.
  void SetUp() override {
    fs::create_directory(dir_.Path() / "win");
    fs::create_directory(dir_.Path() / "temp");
    platform_.LauncherFile = dir_ / "setup.exe";
    platform_.TempFolderText = dir_ / "temp/";
    platform_.WindowsFolderText = dir_ / "win/";
    // The default setup file for every test; cases that need another layout overwrite it through
    // WriteSetup or WriteSetupAt.
    WriteSetup(BuildSetupFile(LauncherImage(), EngineArchive(), kBlock2));
  }

  void WriteSetup(const Bytes& file) { WriteFileBytes(platform_.LauncherFile, file); }
  // KQI1.tmp is where the launch copies the whole archive block, as
  // WritesStartsAndWaitsForTheEngine checks byte for byte.
  std::string TempArchive() const { return dir_ / "temp/KQI1.tmp"; }
  std::string WindowsEngine() const { return dir_ / "win/KQInstall.exe"; }
  std::string TempEngine() const { return dir_ / "temp/KQInstall.exe"; }
  // Each item is quoted whole, from the slash to the end of the path, so a path with spaces stays
  // one parameter.
  std::string Parameters() const {
    return "\"/SOURCE=" + platform_.LauncherFile + "\" \"/DATA=" + TempArchive() + "\"";
  }
  // The address text is fixed at 00001234 whatever site is passed, as
  // ARaisedErrorEndsThroughTheReport also shows with a local variable's address.
  std::string Report(const std::string& className, const std::string& message) const {
    return "Exception " + className + " in module setup.exe at 00001234.\n" + message;
  }

  ScratchDir dir_;
  FakePlatform platform_;
};

TEST_F(LaunchSequence, WritesStartsAndWaitsForTheEngine) {
  EXPECT_EQ(RunSetup(platform_), 0);

  // The temporary archive holds the entire block, readme included, not just the engine.
  EXPECT_EQ(ReadFileBytes(TempArchive()), EngineArchive());
  // With a usable Windows folder the engine is written there first; EngineFallback covers the
  // other path.
  EXPECT_EQ(ReadFileBytes(WindowsEngine()), kEngine);
  ASSERT_EQ(platform_.Starts.size(), 1u);
  const FakePlatform::Start& start = platform_.Starts[0];
  EXPECT_EQ(start.Verb, "Open");
  EXPECT_EQ(start.File, WindowsEngine());
  EXPECT_EQ(start.Parameters, Parameters());
  EXPECT_EQ(start.Directory, "");
  EXPECT_EQ(start.Show, 1);
  // The file already held the whole engine at the moment of the start, so writing it must finish
  // before the start.
  EXPECT_EQ(start.FileContentAtStart, std::string(kEngine.begin(), kEngine.end()));
  // Three time-outs, each followed by a look at the queue, then the end.
  EXPECT_EQ(platform_.Waits, 4);
  EXPECT_EQ(platform_.Peeks, 3);
  // The launch ends once, with code 0, and closes one handle, that of the started engine.
  EXPECT_EQ(platform_.EndedWith, std::vector<uint32_t>{0});
  EXPECT_EQ(platform_.HandlesClosed, 1);
  EXPECT_TRUE(platform_.Reports.empty());
  EXPECT_TRUE(platform_.Beeps.empty());
  // Nothing is removed on success: the engine file stays in the Windows folder.
  EXPECT_TRUE(platform_.Removed.empty());
}

// A failed start is not an error: no report, no wait and no handle to close, and the exit code
// stays 0.
TEST_F(LaunchSequence, EngineThatCannotBeStartedStillEndsWithZero) {
  platform_.StartFails = true;
  EXPECT_EQ(RunSetup(platform_), 0);
  EXPECT_EQ(platform_.Starts.size(), 1u);
  EXPECT_EQ(platform_.Waits, 0);
  EXPECT_EQ(platform_.HandlesClosed, 0);
  EXPECT_TRUE(platform_.Reports.empty());
}

struct FallbackCase {
  const char* name;
  // Makes the Windows folder unusable for the engine, by changing either the fake or the folder on
  // disk.
  std::function<void(FakePlatform&, const fs::path& dir)> refuse;
};
void PrintTo(const FallbackCase& c, std::ostream* os) {
  *os << c.name;
}

class EngineFallback : public LaunchSequence, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(EngineFallback, WritesTheEngineIntoTheTemporaryFolder) {
  // Runs after the fixture's SetUp, so it can undo or block what SetUp prepared.
  GetParam().refuse(platform_, dir_.Path());
  EXPECT_EQ(RunSetup(platform_), 0);
  EXPECT_EQ(ReadFileBytes(TempEngine()), kEngine);
  ASSERT_EQ(platform_.Starts.size(), 1u);
  EXPECT_EQ(platform_.Starts[0].File, TempEngine());
  EXPECT_EQ(platform_.Starts[0].Parameters, Parameters());
  EXPECT_TRUE(platform_.Reports.empty());
}

// Four refusals: a directory already holding the engine's name, a folder that does not exist, a
// failing folder service, and a folder text too long to use; each must fall back silently, with no
// report.
INSTANTIATE_TEST_SUITE_P(
    Refusals, EngineFallback,
    ::testing::Values(FallbackCase{"FolderOfTheEngineName",
                                   [](FakePlatform&, const fs::path& dir) {
                                     fs::create_directory(dir / "win/KQInstall.exe");
                                   }},
                      FallbackCase{"MissingWindowsFolder",
                                   [](FakePlatform& p, const fs::path& dir) {
                                     p.WindowsFolderText = (dir / "nowhere/").string();
                                   }},
                      FallbackCase{
                          "WindowsFolderServiceFails",
                          [](FakePlatform& p, const fs::path&) { p.WindowsFolderFails = true; }},
                      FallbackCase{"WindowsFolderTooLong",
                                   [](FakePlatform& p, const fs::path&) {
                                     p.WindowsFolderText = "C:\\" + std::string(300, 'w');
                                   }}),
    CaseName());

struct NoPayloadCase {
  const char* name;
  std::function<Bytes()> file;
};
void PrintTo(const NoPayloadCase& c, std::ostream* os) {
  *os << c.name;
}

class NoPayload : public LaunchSequence, public ::testing::WithParamInterface<NoPayloadCase> {};

TEST_P(NoPayload, BeepsAndCreatesNothing) {
  // Replaces the default file before the run; every case still returns 0 but only beeps, once with
  // 0, and creates no temporary file.
  WriteSetup(GetParam().file());
  EXPECT_EQ(RunSetup(platform_), 0);
  EXPECT_EQ(platform_.Beeps, std::vector<uint32_t>{0});
  EXPECT_EQ(platform_.TempFilesMade, 0);
  EXPECT_TRUE(fs::is_empty(dir_.Path() / "temp"));
  EXPECT_TRUE(fs::is_empty(dir_.Path() / "win"));
  EXPECT_TRUE(platform_.Starts.empty());
  EXPECT_TRUE(platform_.Reports.empty());
}

// Offset 100000 lies far past the end of a 3012-byte image plus a small archive; -5 is negative;
// "NoMarker" has no marker text at all.
INSTANTIATE_TEST_SUITE_P(
    Files, NoPayload,
    ::testing::Values(
        NoPayloadCase{"Placeholder",
                      [] {
                        return Concat({LauncherImage(), EngineArchive()});
                      }},
        NoPayloadCase{"SlotPastTheEnd",
                      [] {
                        return Concat({WithSlot(LauncherImage(), 100000), EngineArchive()});
                      }},
        NoPayloadCase{"NegativeSlot",
                      [] {
                        return Concat({WithSlot(LauncherImage(), -5), EngineArchive()});
                      }},
        NoPayloadCase{"NoMarker", [] { return Bytes(5000, 'm'); }}),
    CaseName());

// The slot holds 3012, the image size, so the launcher expects the block's length field right
// after the image; failure cases then craft that field and block by hand.
Bytes SetupWithBlock(const Bytes& lengthAndBlock) {
  const Bytes image = LauncherImage();
  return Concat({WithSlot(image, static_cast<int32_t>(image.size())), lengthAndBlock});
}

// Stored little-endian, so -1 becomes four 0xFF bytes.
Bytes LengthField(int32_t value) {
  Bytes b(4);
  detail::StoreLE32(b.data(), static_cast<uint32_t>(value));
  return b;
}

struct FailureCase {
  const char* name;
  std::function<void(FakePlatform&, const fs::path& dir)> arrange;
  const char* className;
  // The report text after the header line, built from the scratch folder where it names a path.
  std::function<std::string(const fs::path& dir)> message;
  // What the temporary archive holds afterwards; absent when none was made.
  std::optional<Bytes> tempArchive;
};
void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class LaunchFailure : public LaunchSequence, public ::testing::WithParamInterface<FailureCase> {};

// Every failure ends with 1, exactly one report and no engine in either folder, whatever stage it
// reached.
TEST_P(LaunchFailure, EndsThroughTheErrorReportWithoutStartingTheEngine) {
  GetParam().arrange(platform_, dir_.Path());
  EXPECT_EQ(RunSetup(platform_), 1);

  ASSERT_EQ(platform_.Reports.size(), 1u);
  EXPECT_EQ(platform_.Reports[0], Report(GetParam().className, GetParam().message(dir_.Path())));
  EXPECT_TRUE(platform_.Starts.empty());
  EXPECT_FALSE(fs::is_regular_file(WindowsEngine()));
  EXPECT_FALSE(fs::is_regular_file(TempEngine()));
  // An empty Bytes{} means a temporary file was made but nothing was copied into it, which differs
  // from no file at all.
  if (GetParam().tempArchive) {
    EXPECT_EQ(ReadFileBytes(TempArchive()), *GetParam().tempArchive);
  } else {
    EXPECT_FALSE(fs::exists(TempArchive()));
  }
}

// The same path that SetUp stores in LauncherFile, since the arrange lambdas receive only the
// folder.
void WriteSetupAt(const fs::path& dir, const Bytes& file) {
  WriteFileBytes((dir / "setup.exe").string(), file);
}

const Bytes kCutBlock = ToBytes("0123456789");  // ten of the thousand bytes announced

INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchFailure,
    ::testing::Values(
        FailureCase{"BothFoldersRefuseTheEngine",
                    [](FakePlatform&, const fs::path& dir) {
                      // Directories with the engine's name block both folders; the report names
                      // the temporary path, the last one tried, and the archive was already copied
                      // whole before the engine write.
                      fs::create_directory(dir / "win/KQInstall.exe");
                      fs::create_directory(dir / "temp/KQInstall.exe");
                    },
                    "EFCreateError",
                    [](const fs::path& dir) {
                      return "Cannot create file " + (dir / "temp/KQInstall.exe").string() + ".";
                    },
                    EngineArchive()},
        FailureCase{"BlockCutShort",
                    [](FakePlatform&, const fs::path& dir) {
                      // The length announces 1000 bytes but only 10 follow; the read fails before
                      // anything is written, leaving an empty temporary file.
                      WriteSetupAt(dir, SetupWithBlock(Concat({LengthField(1000), kCutBlock})));
                    },
                    // The copy reads a whole piece before it writes.
                    "EReadError", [](const fs::path&) { return "Stream read error."; }, Bytes{}},
        FailureCase{"NegativeBlockLength",
                    [](FakePlatform&, const fs::path& dir) {
                      // A negative length also fails as a read error, again with an empty
                      // temporary file.
                      WriteSetupAt(dir, SetupWithBlock(Concat({LengthField(-1), kCutBlock})));
                    },
                    "EReadError", [](const fs::path&) { return "Stream read error."; }, Bytes{}},
        // A zero length copies nothing, so there is no engine to write.
        FailureCase{"ZeroBlockLength",
                    [](FakePlatform&, const fs::path& dir) {
                      // The archive bytes after the zero field are never copied, so the temporary
                      // file stays empty.
                      WriteSetupAt(dir, SetupWithBlock(Concat({LengthField(0), EngineArchive()})));
                    },
                    "EEngineNotFound",
                    [](const fs::path&) {
                      return "Installer engine Installer\\KQInstall.exe not found in the setup "
                             "data.";
                    },
                    Bytes{}},
        FailureCase{"LengthFieldCutShort",
                    [](FakePlatform&, const fs::path& dir) {
                      // Only two of the four length bytes exist; this gives EEngineNotFound with
                      // an empty file, not a read error.
                      WriteSetupAt(dir, SetupWithBlock(Bytes{0, 0}));
                    },
                    "EEngineNotFound",
                    [](const fs::path&) {
                      return "Installer engine Installer\\KQInstall.exe not found in the setup "
                             "data.";
                    },
                    Bytes{}},
        FailureCase{"MissingEngineEntry",
                    [](FakePlatform&, const fs::path& dir) {
                      // A valid archive without the engine entry is still copied whole before the
                      // lookup fails.
                      const Bytes block = BuildArchive({{"Other.exe", kEngine, kMethodRle, {}}});
                      WriteSetupAt(dir, BuildSetupFile(LauncherImage(), block, kBlock2));
                    },
                    "EEngineNotFound",
                    [](const fs::path&) {
                      return "Installer engine Installer\\KQInstall.exe not found in the setup "
                             "data.";
                    },
                    BuildArchive({{"Other.exe", kEngine, kMethodRle, {}}})},
        FailureCase{
            "CorruptEngineEntry",
            [](FakePlatform&, const fs::path& dir) {
              // Checksum 12345 does not match the entry, so expansion fails after the archive was
              // copied; FailedExpansionRemovesTheEngineFileItCreated covers the partial engine
              // this leaves.
              WriteSetupAt(
                  dir, BuildSetupFile(LauncherImage(), EngineArchive(kMethodRle, 12345), kBlock2));
            },
            "EBadChecksum",
            [](const fs::path&) { return "Bad checksum during expansion -- data may be invalid."; },
            EngineArchive(kMethodRle, 12345)},
        FailureCase{"BlockIsNoArchive",
                    [](FakePlatform&, const fs::path& dir) {
                      // The 40 bytes are copied intact, and only then does reading them as an
                      // archive fail on the header.
                      WriteSetupAt(dir, SetupWithBlock(LengthPrefixed(Bytes(40, 'z'))));
                    },
                    "EInvalidHeader",
                    [](const fs::path&) { return "Can't recognize compressed file header."; },
                    Bytes(40, 'z')},
        FailureCase{"LauncherFileUnreadable",
                    [](FakePlatform& p, const fs::path& dir) {
                      // The launcher file sits in a folder that does not exist, so opening fails
                      // before any temporary file is made.
                      p.LauncherFile = (dir / "gone/setup.exe").string();
                    },
                    "EFOpenError",
                    [](const fs::path& dir) {
                      return "Cannot open file " + (dir / "gone/setup.exe").string() + ".";
                    },
                    std::nullopt},
        FailureCase{"TemporaryFolderServiceFails",
                    [](FakePlatform& p, const fs::path&) { p.TempFolderFails = true; },
                    "EFCreateError", [](const fs::path&) { return "Cannot create file %TEMP%\\."; },
                    std::nullopt},
        FailureCase{"TemporaryFolderTooLong",
                    [](FakePlatform& p, const fs::path&) {
                      // The report repeats the given folder text with only a period added after
                      // its trailing backslash.
                      p.TempFolderText = "C:\\" + std::string(260, 't') + "\\";
                    },
                    "EFCreateError",
                    [](const fs::path&) {
                      return "Cannot create file C:\\" + std::string(260, 't') + "\\.";
                    },
                    std::nullopt},
        FailureCase{"TemporaryFileServiceFails",
                    [](FakePlatform& p, const fs::path&) { p.TempFileFails = true; },
                    "EFCreateError",
                    [](const fs::path& dir) {
                      // When the temporary file service fails, the report names the temporary
                      // folder itself, followed by a period.
                      return "Cannot create file " + (dir / "temp/").string() + ".";
                    },
                    std::nullopt}),
    CaseName());

TEST_F(LaunchSequence, FailedExpansionRemovesTheEngineFileItCreated) {
  // An older engine is already in place; the failed expansion overwrites it and then removes the
  // file, so no engine is left at all.
  WriteFileBytes(WindowsEngine(), ToBytes("an older engine"));
  WriteSetup(BuildSetupFile(LauncherImage(), EngineArchive(kMethodRle, 12345), kBlock2));
  EXPECT_EQ(RunSetup(platform_), 1);
  EXPECT_EQ(platform_.Removed, std::vector<std::string>{WindowsEngine()});
  EXPECT_FALSE(fs::exists(WindowsEngine()));
}

// The launcher itself is built without exceptions: an error raised anywhere
// ends the launch through Fail, which reports the error's class and message
// and the address where it was raised, and leaves no partial engine.
TEST_F(LaunchSequence, ARaisedErrorEndsThroughTheReport) {
  const std::pair<ErrorDescription, std::string> cases[] = {
      {DescribeError(EReadError()),
       "EReadError in module setup.exe at 00001234.\nStream read error."},
      {DescribeError(EFCreateError("C:\\Temp\\KQInstall.exe")),
       "EFCreateError in module setup.exe at 00001234.\nCannot create file "
       "C:\\Temp\\KQInstall.exe."},
      {DescribeError(EEngineNotFound("Installer\\KQInstall.exe")),
       "EEngineNotFound in module setup.exe at 00001234.\nInstaller engine "
       "Installer\\KQInstall.exe not found in the setup data."},
      {DescribeError(EBadChecksum()),
       "EBadChecksum in module setup.exe at 00001234.\nBad checksum during expansion -- data "
       "may be invalid."},
  };
  // Only the address matters: Fail hands it to the platform, which records it in Sites.
  const int raiseSite = 0;
  for (const auto& [error, expected] : cases) {
    // Qualified with kq:: because the fixture class of the same name hides the launcher's class
    // here.
    kq::LaunchSequence launch(platform_);
    EXPECT_EQ(launch.Fail(error, &raiseSite), 1);
    EXPECT_EQ(platform_.Reports.back(), "Exception " + expected);
    EXPECT_EQ(platform_.Sites.back(), &raiseSite);
  }
  // Fail removes a file only when an engine was being written, and none was here.
  EXPECT_TRUE(platform_.Removed.empty()) << "no engine was being written";
  EXPECT_TRUE(platform_.Starts.empty());
}

TEST(RunAndWait, ReturnsTheExitCodeAfterTheProcessEnded) {
  FakePlatform platform;
  // With no time-outs the first wait already sees the end, so the queue is never peeked, and the
  // engine's code 42 is returned.
  platform.WaitTimeouts = 0;
  platform.EngineExitCode = 42;
  EXPECT_EQ(RunAndWait(platform, "engine.exe", "p", 1, true), 42);
  EXPECT_EQ(platform.Peeks, 0);
  EXPECT_EQ(platform.HandlesClosed, 1);
}

TEST(RunAndWait, FailedStartGivesMinusOne) {
  FakePlatform platform;
  platform.StartFails = true;
  // RunAndWait reports a failed start as -1, while RunSetup still ends with 0 in that case.
  EXPECT_EQ(RunAndWait(platform, "engine.exe", "p", 1, true), -1);
  EXPECT_EQ(platform.Waits, 0);
}

TEST(RunAndWait, WithoutWaitingClosesTheHandleAtOnce) {
  FakePlatform platform;
  // Without waiting the result is 0, no end is recorded, and the handle is closed right away.
  EXPECT_EQ(RunAndWait(platform, "engine.exe", "p", 1, false), 0);
  EXPECT_EQ(platform.Waits, 0);
  EXPECT_TRUE(platform.EndedWith.empty());
  EXPECT_EQ(platform.HandlesClosed, 1);
}

TEST(EngineParameters, QuotesEachParameterWhole) {
  const std::string text = EngineParameters("D:\\setup.exe", "C:\\Temp\\A.tmp");
  EXPECT_EQ(text, "\"/SOURCE=D:\\setup.exe\" \"/DATA=C:\\Temp\\A.tmp\"");
  // 22 characters for the quoted /SOURCE item, 1 for the space, and 21 for the quoted /DATA item.
  EXPECT_EQ(text.size(), 44u);
}

TEST(WindowsFolder, EndsInABackslash) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\WINDOWS", "C:\\WINDOWS\\"}, {"C:\\", "C:\\"}, {"C:", "C:\\"}};
  for (const auto& [given, expected] : cases) {
    FakePlatform platform;
    platform.WindowsFolderText = given;
    EXPECT_EQ(GetWindowsFolder(platform), expected);
  }
}

TEST(PathParts, SplitAtTheLastSeparator) {
  // A backslash, a slash or a drive colon can end the folder; with no separator the folder is
  // empty, and with a trailing separator the name is empty.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"C:\\Temp\\KQI1.tmp", "C:\\Temp\\", "KQI1.tmp"},
      {"C:KQI1.tmp", "C:", "KQI1.tmp"},
      {"/tmp/x/KQI1.tmp", "/tmp/x/", "KQI1.tmp"},
      {"setup.exe", "", "setup.exe"},
      {"C:\\Temp\\", "C:\\Temp\\", ""}};
  for (const auto& [path, folder, name] : cases) {
    EXPECT_EQ(FolderPart(path), folder) << path;
    EXPECT_EQ(FileNamePart(path), name) << path;
  }
}

}  // namespace
}  // namespace kq::testing
