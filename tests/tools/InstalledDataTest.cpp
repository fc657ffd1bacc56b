// An installed kqpack takes the launcher stub and the engine from the data
// folder of its own install tree when --stub or --engine is not given.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "KqpackFixture.h"
#include "PeStub.h"
#include "tools/kqpack/InstalledData.h"

namespace kq {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int code;
  std::string err;
};

// Runs `program` with `args` (quoted by the caller) as a process.
ProgramRun RunProgram(const fs::path& program, const std::string& args, const fs::path& errFile) {
  const std::string command =
      "'" + program.string() + "' " + args + " >/dev/null 2>'" + errFile.string() + "'";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::ReadText(errFile)};
}

class InstalledKqpack : public ::testing::Test {
 protected:
  // An install tree with kqpack in bin/ and, when asked, its data folder.
  fs::path MakeTree(const std::string& name, bool withStub, bool withEngine) {
    const fs::path root = dir.Path() / name;
    fs::create_directories(root / "bin");
    fs::copy_file(KQPACK_PROGRAM, root / "bin" / "kqpack");
    const fs::path data = InstalledDataFolder(root / "bin" / "kqpack");
    fs::create_directories(data);
    if (withStub) dir.Write((data / "setup.exe").string(), test::MakePeStub());
    if (withEngine) dir.Write((data / "KQInstall.exe").string(), test::MakePeProgram());
    return root / "bin" / "kqpack";
  }
  std::string Q(const std::string& name) const { return "'" + dir.File(name) + "'"; }

  test::TempDir dir;
};

TEST_F(InstalledKqpack, DataFolderIsShareKqinstallBesideTheProgramFolder) {
  EXPECT_EQ(InstalledDataFolder("/opt/kq/bin/kqpack"), fs::path("/opt/kq/share/kqinstall"));
}

TEST_F(InstalledKqpack, SfxTakesTheInstalledStubAndEngineOrNamesWhereItLooked) {
  test::WriteText(dir.Path() / "payload" / "readme.txt", "read me\n");
  const fs::path installed = MakeTree("tree", true, true);
  // A link to the program elsewhere still leads to the tree it lives in.
  fs::create_directories(dir.Path() / "links");
  fs::create_symlink(installed, dir.Path() / "links" / "kqpack");
  const fs::path noData = MakeTree("bare", false, false);
  const fs::path noEngine = MakeTree("half", true, false);
  const fs::path err = dir.Path() / "err.txt";
  const std::string sfx = "sfx --payload " + Q("payload") + " -q -o ";

  struct Case {
    const char* what;
    fs::path program;
    std::string extraArgs;
    int code;
    std::string message;
  } cases[] = {
      {"installed", installed, "", 0, ""},
      {"through a link", dir.Path() / "links" / "kqpack", "", 0, ""},
      {"no data folder", noData, "", 1,
       "no launcher stub given (--stub) and none installed with kqpack: " +
           (dir.Path() / "bare/share/kqinstall/setup.exe").string() + " does not exist"},
      {"no engine", noEngine, "", 1,
       (dir.Path() / "half/share/kqinstall/KQInstall.exe").string() + " does not exist"},
      {"engine given", noEngine, "--engine " + Q("tree/share/kqinstall/KQInstall.exe"), 0, ""},
  };
  for (const Case& c : cases) {
    fs::remove(dir.Path() / "setup.exe");
    const ProgramRun run = RunProgram(c.program, sfx + Q("setup.exe") + " " + c.extraArgs, err);
    EXPECT_EQ(run.code, c.code) << c.what << ": " << run.err;
    if (c.code == 0) {
      const auto verified = test::RunKqpackWith({"verify", dir.File("setup.exe"), "-q"});
      EXPECT_EQ(verified.code, 0) << c.what << ": " << verified.err;
    } else {
      EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
      EXPECT_FALSE(fs::exists(dir.Path() / "setup.exe")) << c.what;
    }
  }
}

}  // namespace
}  // namespace kq
