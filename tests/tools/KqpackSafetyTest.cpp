// kqpack under careless and hostile use: each case builds a small scene in a
// folder of its own, runs one command and checks the exit code, the message
// and that nothing changed in the scene but the files the case names.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "KqpackFixture.h"
#include "PeStub.h"
#include "runtime/MemoryStream.h"
#include "tools/archivewriter/ArchiveWriter.h"
#include "tools/archivewriter/FileEntries.h"
#include "tools/kqpack/ProgressBar.h"

namespace kq {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Text;

using test::Case;
using test::Scene;

// The fixture gives each test its own TempDir. RunCases makes one scene folder per case inside it.
class KqpackSafety : public ::testing::Test {
 protected:
  void RunCases(const std::vector<Case>& cases, const std::function<void(Scene&)>& common) {
    test::RunSceneCases(dir, cases, common);
  }
  test::TempDir dir;
};

// Arguments for building a setup file from the scene's stub, engine and payload with the RLE
// method. Payload and output are paths relative to the scene.
std::vector<std::string> Sfx(const std::string& payload, const std::string& output) {
  return {"sfx",          "--stub", "%/stub.exe",  "--engine", "%/engine.exe", "--payload",
          "%/" + payload, "-o",     "%/" + output, "-m",       "RLE",          "-q"};
}

// Each case expects a refusal with exit 1 and no change, or success where only the named files
// change. Where a file was replaced, its permission bits must be the ones it had before.
TEST_F(KqpackSafety, NoCommandDestroysItsInputsOrAFileItWasNotAskedToReplace) {
  // The modes 0600, 0604 and 0640 differ from the default 0644, so a replaced file that lost its
  // mode shows up in the modes check.
  const auto common = [](Scene& s) {
    s.File("report.txt", "my report", fs::perms(0600));
    s.File("notes.txt", "notes", fs::perms(0604));
    s.File("docs/a.txt", "a");
    s.Archive("old.kqa", {{"x", Text("old")}}, fs::perms(0640));
    test::WriteText(s.root / "stub.exe", "");
    const Bytes stub = test::MakePeStub();
    s.File("stub.exe", std::string(stub.begin(), stub.end()));
    s.Raw("engine.exe", test::MakePeProgram());
    s.File("payload/p.txt", "payload");
    s.Archive("payload.kqa", {{"p.txt", Text("payload")}});
    s.Archive("app.kqa", {{"notes.txt", Text("new notes")}, {"fresh.txt", Text("fresh")}});
  };
  // The archive's only entry has the archive's own name. Extracting it into its own folder with
  // --overwrite would write over the file being read.
  const auto self = [](Scene& s) { s.Archive("self.kqa", {{"self.kqa", Text("not me")}}); };
  // A hard link gives report.txt a second name. The check must compare files, not paths, to see
  // that alias.kqa is the input.
  const auto alias = [](Scene& s) { fs::create_hard_link(s("report.txt"), s("alias.kqa")); };
  // notes.txt becomes a second name of app.kqa. Extracting notes.txt with --overwrite would write
  // into the archive being read. It is expected to be refused while fresh.txt is still written.
  const auto notesIsArchive = [](Scene& s) {
    fs::remove(s("notes.txt"));
    fs::create_hard_link(s("app.kqa"), s("notes.txt"));
  };
  // Packing "%/." takes in report.txt itself, so it counts as the input. Giving both overwrite
  // policies is a usage error with exit 2 and happens before any file is touched.
  RunCases(
      {
          {"a onto its only input", {}, {"a", "%/report.txt", "%/report.txt"}, 1, "is the input"},
          {"a onto a file that is no archive",
           {},
           {"a", "%/report.txt", "%/notes.txt"},
           1,
           "exists and is not an archive; give --force"},
          {"a into the folder it packs",
           {},
           {"a", "%/docs/new.kqa", "%/docs"},
           1,
           "which is being packed"},
          {"a of the folder that holds the target",
           {},
           {"a", "%/report.txt", "%/."},
           1,
           "is the input"},
          {"a onto another name of its input",
           alias,
           {"a", "%/alias.kqa", "%/report.txt"},
           1,
           "is the input"},
          {"a onto a folder", {}, {"a", "%/docs", "%/notes.txt"}, 1, "is a folder"},
          {"a forced over a text file keeps its mode",
           {},
           {"a", "%/report.txt", "%/notes.txt", "--force", "-q"},
           0,
           "",
           {"report.txt"},
           {{"report.txt", 0600}}},
          {"a over an archive keeps its mode",
           {},
           {"a", "%/old.kqa", "%/notes.txt", "-q"},
           0,
           "",
           {"old.kqa"},
           {{"old.kqa", 0640}}},
          {"sfx onto its stub", {}, Sfx("payload", "stub.exe"), 1, "is the input"},
          {"sfx onto its engine", {}, Sfx("payload", "engine.exe"), 1, "is the input"},
          {"sfx into its payload folder",
           {},
           Sfx("payload", "payload/setup.exe"),
           1,
           "which is being packed"},
          {"sfx onto its payload archive",
           {},
           Sfx("payload.kqa", "payload.kqa"),
           1,
           "is the input"},
          {"sfx onto a file that is no setup file",
           {},
           Sfx("payload", "notes.txt"),
           1,
           "exists and is not a setup file; give --force"},
          {"x over the archive being read",
           self,
           {"x", "%/self.kqa", "-C", "%", "--overwrite"},
           1,
           "self.kqa: is the archive being read"},
          {"x over existing files by default writes nothing",
           {},
           {"x", "%/app.kqa", "-C", "%"},
           1,
           "notes.txt: exists in "},
          {"x keeping existing files",
           {},
           {"x", "%/app.kqa", "-C", "%", "--skip-existing", "-q"},
           0,
           "",
           {"fresh.txt"},
           {{"notes.txt", 0604}}},
          {"x replacing existing files keeps their mode",
           {},
           {"x", "%/app.kqa", "-C", "%", "--overwrite", "-q"},
           0,
           "",
           {"fresh.txt", "notes.txt"},
           {{"notes.txt", 0604}}},
          {"x with both policies",
           {},
           {"x", "%/app.kqa", "-C", "%", "--overwrite", "--skip-existing"},
           2,
           "not both"},
          {"x over another name of the archive being read",
           notesIsArchive,
           {"x", "%/app.kqa", "-C", "%", "--overwrite", "-q"},
           1,
           "notes.txt: is the archive being read",
           {"fresh.txt"}},
      },
      common);
}

TEST_F(KqpackSafety, ExtractionNeverGoesThroughALink) {
  // outside/keep.txt must stay unchanged and out/inner is a real folder. The entries use
  // backslashes as separators, so each one leads through the link that a case plants.
  const auto common = [](Scene& s) {
    s.File("outside/keep.txt", "keep");
    s.Folder("out/inner");
    s.Archive("evil.kqa", {{"link\\planted.txt", Text("planted")},
                           {"a\\b\\planted.txt", Text("planted")},
                           {"alias\\planted.txt", Text("planted")},
                           {"f.txt", Text("file")},
                           {"g.txt", Text("file")}});
  };
  // Each case extracts only the entry that meets its link, so the message and the changed list
  // come from that link alone.
  const std::vector<std::string> extract = {"x", "%/evil.kqa", "-C", "%/out", "-q"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = extract;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // A link in place of a folder is refused, even one pointing inside out. A link in place of the
  // file is an existing file. With --overwrite the link itself is replaced: only out/f.txt or
  // out/g.txt changes, and the file a link points to is never written.
  RunCases(
      {
          {"a link to a folder outside", [](Scene& s) { s.Link("out/link", "../outside"); },
           with({"link\\planted.txt"}), 1,
           "out/link: a symbolic link stands where a folder belongs; not followed"},
          {"a link further down", [](Scene& s) { s.Link("out/a/b", "../../outside"); },
           with({"a\\b\\planted.txt"}), 1, "a symbolic link stands where a folder belongs"},
          {"a link to a folder inside the output", [](Scene& s) { s.Link("out/alias", "inner"); },
           with({"alias\\planted.txt"}), 1, "a symbolic link stands where a folder belongs"},
          {"a link where the file goes counts as an existing file",
           [](Scene& s) { s.Link("out/f.txt", "../outside/keep.txt"); }, with({"f.txt"}), 1,
           "f.txt: exists"},
          {"a link where the file goes is replaced itself",
           [](Scene& s) { s.Link("out/f.txt", "../outside/keep.txt"); },
           with({"f.txt", "--overwrite"}),
           0,
           "",
           {"out/f.txt"}},
          {"a dangling link where the file goes is replaced itself",
           [](Scene& s) { s.Link("out/g.txt", "../outside/new.txt"); },
           with({"g.txt", "--overwrite"}),
           0,
           "",
           {"out/g.txt"}},
      },
      common);
}

TEST_F(KqpackSafety, FilesThatAreNotRegularAreLeftOutUnreadAndSizesAreCheckedFirst) {
  const auto common = [](Scene& s) { s.File("data/keep.txt", "keep"); };
  // A file that is not regular is warned about and left out, and the archive is still written with
  // exit 0. A size that is too large stops the run with exit 1 and no archive.
  RunCases(
      {
          {"a FIFO named",
           [](Scene& s) { s.Fifo("fifo"); },
           {"a", "%/out.kqa", "%/fifo", "%/data", "-q"},
           0,
           "fifo: a FIFO, not a regular file; left out",
           {"out.kqa"}},
          {"a FIFO in a folder",
           [](Scene& s) { s.Fifo("data/fifo"); },
           {"a", "%/out.kqa", "%/data", "-q"},
           0,
           "a FIFO, not a regular file; left out",
           {"out.kqa"}},
          {"a socket in a folder",
           [](Scene& s) { s.Socket("data/sock"); },
           {"a", "%/out.kqa", "%/data", "-q"},
           0,
           "a socket, not a regular file; left out",
           {"out.kqa"}},
          {"a device named",
           {},
           {"a", "%/out.kqa", "/dev/zero", "%/data", "-q"},
           0,
           "/dev/zero: a character device, not a regular file; left out",
           {"out.kqa"}},
          {"a link back into the folder",
           [](Scene& s) { s.Link("data/loop", "."); },
           {"a", "%/out.kqa", "%/data", "-q"},
           0,
           "a link back into a folder being packed; left out",
           {"out.kqa"}},
          {"a link to nothing",
           [](Scene& s) { s.Link("data/dead", "missing"); },
           {"a", "%/out.kqa", "%/data", "-q"},
           0,
           "dead: a symbolic link to nothing; left out",
           {"out.kqa"}},
          {"a FIFO in the payload of a setup file",
           [](Scene& s) {
             // The common scene holds no setup inputs, so this case builds its own stub and
             // engine.
             const Bytes stub = test::MakePeStub();
             s.File("stub.exe", std::string(stub.begin(), stub.end()));
             s.Raw("engine.exe", test::MakePeProgram());
             s.Fifo("data/fifo");
           },
           Sfx("data", "setup.exe"),
           0,
           "a FIFO, not a regular file; left out",
           {"setup.exe"}},
          {"a file over 2 GiB",
           [](Scene& s) { s.Sparse("data/big", uintmax_t{1} << 31); },
           {"a", "%/out.kqa", "%/data"},
           1,
           "big: 2147483648 bytes, more than an archive entry can hold (2147483647 bytes"},
          {"files adding up to over 2 GiB",
           [](Scene& s) {
             // Each file is 3 << 29 = 1610612736 bytes, under the entry limit of 2147483647.
             // Together they make 3221225472, so the total is refused at big2. Sparse files take
             // no disk space. Above, 1 << 31 = 2147483648 is one byte past the limit for a single
             // entry.
             s.Sparse("data/big1", uintmax_t{3} << 29);
             s.Sparse("data/big2", uintmax_t{3} << 29);
           },
           {"a", "%/out.kqa", "%/data"},
           1,
           "big2: with this file the entries hold 3221225472 bytes"},
      },
      common);
}

TEST_F(KqpackSafety, AFileThatChangesWhileItIsPackedIsReported) {
  const fs::path file = dir.Path() / "file.txt";
  // Each change happens after the file list is collected and before the file is read, which is the
  // gap the writer must catch.
  const struct {
    const char* what;
    std::function<void()> change;  // between collecting the file and reading it
  } cases[] = {
      {"grown", [&] { test::WriteText(file, "first and more"); }},
      {"shrunk", [&] { test::WriteText(file, "f"); }},
      {"replaced by another file of the same content",
       [&] {
         // The new file has the same content and size under the same name. Only its identity
         // differs, so the writer cannot rely on comparing size or content.
         test::WriteText(dir.Path() / "other.txt", "first");
         fs::rename(dir.Path() / "other.txt", file);
       }},
      {"replaced by a FIFO",
       [&] {
         fs::remove(file);
         ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
       }},
  };
  // Every case starts from the same five-byte "first" at the same path.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing the file first is needed because the last case leaves a FIFO. Opening a FIFO for
    // writing would block with no reader.
    fs::remove(file);
    test::WriteText(file, "first");
    const SourceFiles sources = CollectSourceFiles({file});
    ASSERT_EQ(sources.files.size(), 1u);
    c.change();
    TMemoryStream out;
    ArchiveWriter writer(out, {kMethodStored});
    // The file must be refused. A FIFO may be reported either as a changed file or as not a
    // regular file, so both messages are accepted.
    try {
      AddSourceFiles(writer, sources.files);
      writer.Finish();
      ADD_FAILURE() << "a changed file went in";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find("file.txt: "), std::string::npos) << e.Message();
      EXPECT_TRUE(e.Message().find("changed while it was being packed") != std::string::npos ||
                  e.Message().find("not a regular file (FIFO)") != std::string::npos)
          << e.Message();
    }
  }
}

// Each message must name the path and the system's reason for the failure.
TEST_F(KqpackSafety, ErrorsNameTheFileAndTheSystemsReason) {
  test::WriteText(dir.Path() / "folder" / "f.txt", "f");
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0644), 0);
  const std::string missing = dir.File("missing.kqa");
  const std::string folder = dir.File("folder");
  const std::string fifo = dir.File("fifo");
  // A valid archive for the last case, whose -C names an existing file, so the folder cannot be
  // created.
  const std::string archive = dir.Write("a.kqa", WriteArchive({{"a", Text("a")}}, {}));
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"l", missing}, "Cannot open file " + missing + ": No such file or directory"},
      {{"t", missing}, "Cannot open file " + missing + ": No such file or directory"},
      {{"x", missing, "-C", folder}, "Cannot open file " + missing + ": No such file or directory"},
      {{"p", missing, "a"}, "Cannot open file " + missing + ": No such file or directory"},
      {{"verify", missing}, "Cannot open file " + missing + ": No such file or directory"},
      {{"l", folder}, "Cannot open file " + folder + ": Is a directory"},
      {{"t", fifo}, "Cannot open file " + fifo + ": not a regular file (FIFO)"},
      {{"a", dir.File("new.kqa"), missing}, "Cannot open file " + missing + ": No such file"},
      {{"a", dir.File("missing-folder/new.kqa"), folder}, "No such file or directory"},
      {{"x", archive, "-C", folder + "/f.txt"}, "Cannot create folder " + folder + "/f.txt: "},
  };
  // Every command is expected to fail with exit 1, whatever kind of path it was given.
  for (const auto& c : cases) {
    const test::RunResult r = test::RunKqpackWith(c.args);
    EXPECT_EQ(r.code, 1) << c.args[0] << " " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args[0] << ": " << r.err;
  }
}

// A scene for the cases that need a process of their own.
class KqpackProcess : public KqpackSafety {
 protected:
  // Two stored 5000-byte entries keep the size on disk known: each is larger than the 4096-byte
  // limit used below.
  void SetUp() override {
    archive = dir.Write("app.kqa",
                        WriteArchive({{"one.txt", Bytes(5000, '1')}, {"two.txt", Bytes(5000, '2')}},
                                     {kMethodStored}));
  }
  std::string archive;
};

// With standard output on /dev/full every write fails with "No space left on device". Commands
// that only print help or a version must report this too.
TEST_F(KqpackProcess, WriteErrorsOnStandardOutputGiveExitOne) {
  const std::vector<std::vector<std::string>> commands = {
      {"l", archive}, {"t", archive}, {"p", archive, "one.txt"},
      {"--help"},     {"--version"},  {"x", "--help"}};
  for (const auto& args : commands) {
    // Only stdoutPath is set, so no file size limit applies.
    const test::RunResult r = test::RunKqpackProcess(args, {"/dev/full"});
    EXPECT_EQ(r.code, 1) << args[0];
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << args[0] << ": " << r.err;
  }
}

TEST_F(KqpackProcess, ExtractionStopsAtTheFirstFileThatCannotBeWritten) {
  // A file size limit stands in for a full disk: the first file fails part way.
  const test::RunResult r =
      test::RunKqpackProcess({"x", archive, "-C", dir.File("out")}, {"/dev/null", 4096});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(
      r.err.find("one.txt: Cannot write file " + dir.File("out/one.txt") + ": File too large"),
      std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("extraction stopped"), std::string::npos) << r.err;
  // Extraction stops at one.txt, so two.txt is never tried.
  EXPECT_EQ(r.err.find("two.txt"), std::string::npos) << r.err;
  // The part of one.txt that was written has been removed, leaving the out folder empty.
  EXPECT_TRUE(fs::is_empty(dir.File("out")));
}

TEST_F(KqpackProcess, AnInterruptRemovesTheTemporaryFile) {
  // Random data keeps the encoder busy long enough to be interrupted while
  // the temporary file exists.
  std::mt19937 random(7);
  // 16 MiB of random bytes.
  std::string noise(16 << 20, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  test::WriteText(dir.Path() / "noise.bin", noise);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    // The target exists and is empty. If it is still empty after the signal, the temporary file
    // was never moved over it.
    test::WriteText(dir.Path() / "old.kqa", "");
    const pid_t pid = test::StartKqpack({"a", dir.File("old.kqa"), dir.File("noise.bin"), "-q"}, {},
                                        dir.File("stderr.txt"));
    // Looks for a name starting ".kqpack-tmp-" in the target's folder, where the temporary file is
    // expected.
    const auto temporary = [&] {
      for (const auto& e : fs::directory_iterator(dir.Path())) {
        if (e.path().filename().string().starts_with(".kqpack-tmp-")) return true;
      }
      return false;
    };
    while (!temporary()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The signal is sent only once the temporary file exists, so the cleanup is actually
    // exercised.
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    // The process must end by the signal itself, not by an exit code, and the temporary file must
    // be gone by then.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_FALSE(temporary());
    EXPECT_EQ(test::ReadText(dir.Path() / "old.kqa"), "");
  }
}

TEST(ProgressBar, RedrawsAtMostTenTimesASecondAndShowsTheEnd) {
  std::ostringstream err;
  // A clock that moves only when the test moves it, so redraws depend on the test alone.
  auto now = std::chrono::steady_clock::time_point{};
  {
    // A terminal bar for 1000 units of work. It gets 1000 items of one unit each, so the last one
    // brings it to 100%.
    ProgressBar bar(err, true, 1000, [&] { return now; });
    for (int i = 0; i < 999; ++i) {
      bar.StartItem("file" + std::to_string(i), 1);
      bar.FinishItem();
      // Moving the clock one whole interval after file500 lets the next StartItem, for file501,
      // draw once. All other items fall inside an interval and draw nothing.
      if (i == 500) now += ProgressBar::kRedrawInterval;
    }
    bar.StartItem("last", 1);
    bar.FinishItem();
  }
  const std::string text = err.str();
  // The first drawing, one after the interval passed, and the finished job.
  EXPECT_EQ(std::count(text.begin(), text.end(), '['), 3) << text;
  EXPECT_NE(text.find("file501"), std::string::npos);
  EXPECT_NE(text.find("100%"), std::string::npos);
}

}  // namespace
}  // namespace kq
