// What the engine does about running programs that hold the files it is
// about to replace or remove, against the in-memory Windows: each way of
// running (silent with and without /CLOSEAPPS, the wizard's answers) with
// programs found, none found, and a Restart Manager that is missing or
// cannot say.
#include <gtest/gtest.h>

#include "installer/core/FilesInUse.h"
#include "installer/core/InstallerErrors.h"
#include "tests/installer/FakeInstallerPlatform.h"
#include "tests/installer/RecordingUi.h"
#include "tests/launcher/CaseName.h"

namespace kq::test {
namespace {

constexpr char kApp[] = "C:\\Apps\\Sample\\app.exe";
constexpr char kLibrary[] = "C:\\Apps\\Sample\\lib.dll";
constexpr char kMissing[] = "C:\\Apps\\Sample\\new.dat";

enum class Outcome { GoesOn, Stops, Cancelled };

struct Holder {
  const char* name;
  const char* file;
  bool staysOpen = false;
};

struct Case {
  const char* name;
  InUsePolicy policy;
  std::vector<Holder> holders;
  std::vector<InUseAnswer> answers;  // the wizard's, in turn
  Outcome outcome;
  int closeRequests = 0;
  size_t questions = 0;      // how often the wizard asked
  const char* message = "";  // in the error, when the run stops
  bool personClosesOnRetry = false;
  bool restartManagerMissing = false;
  bool cannotSay = false;
};

std::string Settle(const Case& c, FakeInstallerPlatform& fake, RecordingUi& ui, InstallLog& log) {
  fake.AddFile(kApp, {1});
  fake.AddFile(kLibrary, {2});
  for (const Holder& h : c.holders) fake.HoldFile(h.name, h.file, h.staysOpen);
  fake.restartManagerMissing = c.restartManagerMissing;
  fake.restartManagerCannotSay = c.cannotSay;
  ui.inUseAnswers = c.answers;
  if (c.personClosesOnRetry) {
    ui.beforeRetry = [&] {
      fake.runningPrograms.clear();
      fake.inUse.clear();
    };
  }
  try {
    SettleFilesInUse(fake, ui, log, {kApp, kLibrary, kMissing}, c.policy, false);
  } catch (const EInstallError& e) {
    return e.Message();
  } catch (const EInstallCancelled&) {
    return "cancelled";
  }
  return "";
}

class FilesInUse : public ::testing::TestWithParam<Case> {};

TEST_P(FilesInUse, DecidesAsTheRunAndThePersonSay) {
  const Case& c = GetParam();
  FakeInstallerPlatform fake;
  RecordingUi ui;
  InstallLog log;
  const std::string result = Settle(c, fake, ui, log);
  switch (c.outcome) {
    case Outcome::GoesOn:
      EXPECT_EQ(result, "");
      break;
    case Outcome::Cancelled:
      EXPECT_EQ(result, "cancelled");
      break;
    case Outcome::Stops:
      EXPECT_NE(result.find(c.message), std::string::npos) << result;
      break;
  }
  EXPECT_EQ(fake.closeRequests, c.closeRequests);
  // The wizard says what it waits for while the programs close.
  if (c.closeRequests > 0) {
    ASSERT_FALSE(ui.progress.empty());
    EXPECT_EQ(ui.progress[0].item.rfind("Closing ", 0), 0u) << ui.progress[0].item;
  }
  EXPECT_EQ(ui.inUseAsked.size(), c.questions);
  // Windows is asked about the files that are there, never about the others.
  ASSERT_EQ(fake.fileUserQueries.size(), 1u);
  EXPECT_EQ(fake.fileUserQueries[0], (std::vector<std::string>{kApp, kLibrary}));
  // The log names the programs that were found.
  if (!c.holders.empty() && !c.restartManagerMissing && !c.cannotSay) {
    std::string lines;
    for (const std::string& line : log.Lines()) lines += line + "\n";
    EXPECT_NE(lines.find(c.holders[0].name), std::string::npos) << lines;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FilesInUse,
    ::testing::Values(
        Case{"NoneFoundWizard", InUsePolicy::Ask, {}, {}, Outcome::GoesOn},
        Case{"NoneFoundSilent", InUsePolicy::Stop, {}, {}, Outcome::GoesOn},
        Case{"SilentWithoutCloseAppsStops",
             InUsePolicy::Stop,
             {{"Sample App", kApp}, {"Notepad", kLibrary}},
             {},
             Outcome::Stops,
             0,
             0,
             "Files that Setup has to replace are in use by Sample App and Notepad. Close these "
             "programs and start again, or add /CLOSEAPPS"},
        Case{"SilentWithCloseAppsCloses",
             InUsePolicy::Close,
             {{"Sample App", kApp}},
             {},
             Outcome::GoesOn,
             1},
        Case{"SilentWithCloseAppsStopsWhenOneStaysOpen",
             InUsePolicy::Close,
             {{"Sample App", kApp}, {"Stubborn", kLibrary, true}},
             {},
             Outcome::Stops,
             1,
             0,
             "Stubborn did not close when asked"},
        Case{"RestartManagerMissing",
             InUsePolicy::Stop,
             {{"Sample App", kApp}},
             {},
             Outcome::GoesOn,
             0,
             0,
             "",
             false,
             true},
        Case{"RestartManagerCannotSay",
             InUsePolicy::Stop,
             {{"Sample App", kApp}},
             {},
             Outcome::GoesOn,
             0,
             0,
             "",
             false,
             false,
             true},
        Case{"WizardClose",
             InUsePolicy::Ask,
             {{"Sample App", kApp}},
             {InUseAnswer::ClosePrograms},
             Outcome::GoesOn,
             1,
             1},
        Case{"WizardRetryAfterThePersonClosedThem",
             InUsePolicy::Ask,
             {{"Sample App", kApp}},
             {InUseAnswer::Retry},
             Outcome::GoesOn,
             0,
             1,
             "",
             true},
        Case{"WizardRetryWhileStillOpenAsksAgain",
             InUsePolicy::Ask,
             {{"Sample App", kApp}},
             {InUseAnswer::Retry, InUseAnswer::Cancel},
             Outcome::Cancelled,
             0,
             2},
        Case{"WizardCancel",
             InUsePolicy::Ask,
             {{"Sample App", kApp}},
             {InUseAnswer::Cancel},
             Outcome::Cancelled,
             0,
             1},
        Case{"WizardAsksAgainAboutAProgramThatStayedOpen",
             InUsePolicy::Ask,
             {{"Stubborn", kApp, true}},
             {InUseAnswer::ClosePrograms, InUseAnswer::Cancel},
             Outcome::Cancelled,
             1,
             2}),
    kq::testing::CaseName());

// The wizard is shown the programs by name, and which work asks.
TEST(FilesInUseQuestion, NamesTheProgramsAndTheWork) {
  FakeInstallerPlatform fake;
  RecordingUi ui;
  InstallLog log;
  fake.AddFile(kApp, {1});
  fake.HoldFile("Sample App", kApp);
  fake.HoldFile("Viewer", kApp);
  EXPECT_THROW(SettleFilesInUse(fake, ui, log, {kApp}, InUsePolicy::Ask, true), EInstallCancelled);
  ASSERT_EQ(ui.inUseAsked.size(), 1u);
  EXPECT_EQ(ui.inUseAsked[0], (std::vector<std::string>{"Sample App", "Viewer"}));
  EXPECT_TRUE(ui.inUseWhileUninstalling);
}

// No file there yet (a first install): Windows is not asked at all.
TEST(FilesInUseQuestion, NothingToReplaceAsksNothing) {
  FakeInstallerPlatform fake;
  RecordingUi ui;
  InstallLog log;
  SettleFilesInUse(fake, ui, log, {kMissing}, InUsePolicy::Stop, false);
  EXPECT_TRUE(fake.fileUserQueries.empty());
}

TEST(FilesInUseQuestion, NameListJoinsAndShortens) {
  EXPECT_EQ(NameList({"a"}), "a");
  EXPECT_EQ(NameList({"a", "b"}), "a and b");
  EXPECT_EQ(NameList({"a", "b", "c"}), "a, b and c");
  EXPECT_EQ(NameList({"a", "b", "c", "d"}, 2), "a, b and 2 others");
}

}  // namespace
}  // namespace kq::test
