// The engine's options: the launcher's quoted parameters, the person's
// switches on the command line or in KQINSTALL_OPTIONS, and the parameters
// the engine builds to start itself again.
#include <gtest/gtest.h>

#include <utility>

#include "installer/core/EngineOptions.h"
#include "tests/launcher/CaseName.h"

namespace kq {
namespace {

TEST(EngineOptions, SplitsAtBlanksOutsideQuotesAndKeepsBackslashes) {
  EXPECT_EQ(
      SplitOptions("  \"/SOURCE=C:\\My Setups\\setup.exe\" \"/DATA=C:\\Temp\\\"  /S "),
      (std::vector<std::string>{"/SOURCE=C:\\My Setups\\setup.exe", "/DATA=C:\\Temp\\", "/S"}));
  EXPECT_EQ(SplitOptions("/D=\"C:\\Program Files\\App\" \"\""),
            (std::vector<std::string>{"/D=C:\\Program Files\\App", ""}));
  EXPECT_EQ(ArgumentsOf("\"C:\\Windows\\KQInstall.exe\" \"/SOURCE=x\""), "\"/SOURCE=x\"");
  EXPECT_EQ(ArgumentsOf("Uninstall.exe\t/S"), "/S");
  EXPECT_EQ(ArgumentsOf("\"C:\\a b\\Uninstall.exe\""), "");
}

struct OptionsCase {
  const char* name;
  const char* arguments;
  const char* environment;
  EngineOptions expected;
};
void PrintTo(const OptionsCase& c, std::ostream* os) {
  *os << c.name;
}

EngineOptions Options(std::string source, std::string data, bool silent, std::string folder,
                      std::string log) {
  EngineOptions o;
  o.source = std::move(source);
  o.data = std::move(data);
  o.silent = silent;
  o.folder = std::move(folder);
  o.logFile = std::move(log);
  return o;
}

// `o` with /TASKS=`tasks`.
EngineOptions WithTasks(EngineOptions o, std::string tasks) {
  o.tasks = std::move(tasks);
  o.tasksGiven = true;
  return o;
}

class EngineOptionsRead : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(EngineOptionsRead, AsThePersonMeantThem) {
  const EngineOptions o = ParseEngineOptions(GetParam().arguments, GetParam().environment);
  const EngineOptions& e = GetParam().expected;
  EXPECT_EQ(o.source, e.source);
  EXPECT_EQ(o.data, e.data);
  EXPECT_EQ(o.silent, e.silent);
  EXPECT_EQ(o.folder, e.folder);
  EXPECT_EQ(o.logFile, e.logFile);
  EXPECT_EQ(o.tasks, e.tasks);
  EXPECT_EQ(o.tasksGiven, e.tasksGiven);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineOptionsRead,
    ::testing::Values(
        OptionsCase{"FromTheLauncher", "\"/SOURCE=D:\\setup.exe\" \"/DATA=C:\\Temp\\KQI1.tmp\"", "",
                    Options("D:\\setup.exe", "C:\\Temp\\KQI1.tmp", false, "", "")},
        OptionsCase{"FromTheEnvironment", "\"/SOURCE=s\" \"/DATA=d\"",
                    "/S /D=\"C:\\Program Files\\App\" /LOG=C:\\Temp\\a.log",
                    Options("s", "d", true, "C:\\Program Files\\App", "C:\\Temp\\a.log")},
        OptionsCase{"UnquotedValueOverBlanks", "/D=C:\\My Apps\\Tool  /s /log=C:\\My Logs\\a.log",
                    "", Options("", "", true, "C:\\My Apps\\Tool", "C:\\My Logs\\a.log")},
        OptionsCase{"CommandLineWins", "/D=C:\\Here", "/D=C:\\There /LOG=x.log",
                    Options("", "", false, "C:\\Here", "x.log")},
        // A variable set from a file or a script may put options on lines.
        OptionsCase{"LineBreaksBetweenOptions", "", "/S\r\n/D=C:\\My Apps\r\n\t/LOG=C:\\a.log\r\n",
                    Options("", "", true, "C:\\My Apps", "C:\\a.log")},
        // Runs started by another run take nothing from the variable, not
        // even its faults: the first run passed on what it had checked.
        OptionsCase{"RestartTakesNothingFromTheVariable", "\"/SOURCE=s\" \"/DATA=d\" /KQ-ELEVATED",
                    "/S /D=C:\\Elsewhere /LOG=C:\\Other\\x.log /Q",
                    Options("s", "d", false, "", "")},
        OptionsCase{"UninstallCopyTakesNothingFromTheVariable",
                    "\"/KQ-UNINSTALL=C:\\App\" /KQ-HANDOFF=1,2", "/S /LOG=C:\\Other\\x.log",
                    Options("", "", false, "", "")},
        OptionsCase{"NothingAtAll", "", "", Options("", "", false, "", "")},
        OptionsCase{"TasksChosen", "/S /TASKS=desktop,path", "",
                    WithTasks(Options("", "", true, "", ""), "desktop,path")},
        // Given empty: no task, which differs from no /TASKS= (the defaults).
        OptionsCase{"NoTasks", "/TASKS= /S", "", WithTasks(Options("", "", true, "", ""), "")},
        OptionsCase{"TasksFromTheEnvironmentOverBlanks", "", "/tasks=Path, DESKTOP /S",
                    WithTasks(Options("", "", true, "", ""), "Path, DESKTOP")}),
    testing::CaseName());

TEST(EngineOptions, RefusesWhatItDoesNotKnow) {
  const struct {
    const char* arguments;
    const char* environment;
    const char* message;
  } cases[] = {
      {"/Q", "", "command line: unknown option \"/Q\""},
      {"/Silent", "", "unknown option \"/Silent\""},
      {"C:\\Apps", "", "unexpected \"C:\\Apps\""},
      {"/S C:\\Apps", "", "unexpected"},
      {"", "/SOURCE=C:\\other.exe", "KQINSTALL_OPTIONS: unknown option \"/SOURCE=C:\\other.exe\""},
      {"", "/KQ-ELEVATED", "KQINSTALL_OPTIONS: unknown option"},
      // Control characters in a value, shown as their codes.
      {"/S \"/D=C:\\Apps\nEvil\"", "",
       "command line: the value of /D= holds a control character (such as a line break or a "
       "tab), which no option takes: C:\\Apps<0x0A>Evil"},
      {"/D=C:\\My\tApps /S", "", "the value of /D= holds a control character"},
      {"\"/SOURCE=C:\\s\x1B.exe\" \"/DATA=d\"", "", "the value of /SOURCE="},
      {"", "/S \"/LOG=C:\\a.log\r\nexit code 0\"",
       "KQINSTALL_OPTIONS: the value of /LOG= holds a control character"},
      {"", "/LOG=C:\\a.log\r\n  forged", "KQINSTALL_OPTIONS: the value of /LOG="},
      {"/S /TASKS=desktop,icons", "",
       "/TASKS=: unknown task \"icons\"; the tasks are desktop and path"},
      {"", "/TASKS=start menu", "unknown task \"start menu\""},
      {"",
       "/D=C:\\A\x7F"
       "B",
       "the value of /D= holds a control character"},
  };
  for (const auto& c : cases) {
    try {
      ParseEngineOptions(c.arguments, c.environment);
      ADD_FAILURE() << c.arguments << c.environment << ": accepted";
    } catch (const EOptionError& e) {
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
    }
  }
}

TEST(EngineOptions, ARestartIsSilentOnlyWhenItsCommandLineSaysSo) {
  EXPECT_TRUE(AsksForSilence("", "/S"));
  EXPECT_TRUE(AsksForSilence("/S /KQ-ELEVATED", ""));
  EXPECT_FALSE(AsksForSilence("/KQ-ELEVATED", "/S"));
  EXPECT_FALSE(AsksForSilence("\"/KQ-UNINSTALL=C:\\App\"", "/S"));
}

TEST(EngineOptions, ParametersForStartingAgainReadBackTheSame) {
  const EngineOptions o = WithTasks(Options("C:\\My Setups\\setup.exe", "C:\\Temp\\KQI1.tmp", true,
                                            "C:\\Apps\\Tool\\", "a b.log"),
                                    "");
  const std::string elevated = ElevatedParameters(o);
  EXPECT_EQ(elevated,
            "\"/SOURCE=C:\\My Setups\\setup.exe\" \"/DATA=C:\\Temp\\KQI1.tmp\" /S "
            "\"/D=C:\\Apps\\Tool\\\" \"/LOG=a b.log\" \"/TASKS=\" /KQ-ELEVATED");
  const EngineOptions again = ParseEngineOptions(elevated, "");
  EXPECT_EQ(again.source, o.source);
  EXPECT_EQ(again.folder, o.folder);
  EXPECT_EQ(again.logFile, o.logFile);
  EXPECT_TRUE(again.tasksGiven);
  EXPECT_EQ(again.tasks, "");
  EXPECT_EQ(ParseEngineOptions(ElevatedParameters(WithTasks(o, "path")), "").tasks, "path");
  EXPECT_FALSE(
      ParseEngineOptions(ElevatedParameters(Options("s", "d", true, "", "")), "").tasksGiven);
  EXPECT_TRUE(again.elevated);

  const EngineOptions copy =
      ParseEngineOptions(UninstallCopyParameters(o, "C:\\Apps\\Tool") + " /KQ-HANDOFF=12,34", "");
  EXPECT_EQ(copy.uninstallFolder, "C:\\Apps\\Tool");
  EXPECT_EQ(copy.handoff, "12,34");
  EXPECT_TRUE(copy.silent);
  EXPECT_EQ(copy.logFile, "a b.log");
}

// /CLOSEAPPS, from the command line or the variable, reaches the run
// started again with administrator rights and the uninstaller's copy.
TEST(EngineOptions, CloseAppsReachesTheRunsStartedAgain) {
  for (const auto& [arguments, environment] :
       {std::pair{"/S /CLOSEAPPS", ""}, std::pair{"/S", "/closeapps"}}) {
    const EngineOptions o = ParseEngineOptions(arguments, environment);
    EXPECT_TRUE(o.closeApps) << arguments << environment;
    EXPECT_TRUE(ParseEngineOptions(ElevatedParameters(o), "").closeApps);
    EXPECT_TRUE(ParseEngineOptions(UninstallCopyParameters(o, "C:\\App"), "").closeApps);
  }
  EXPECT_FALSE(ParseEngineOptions("/S", "").closeApps);
}

}  // namespace
}  // namespace kq
