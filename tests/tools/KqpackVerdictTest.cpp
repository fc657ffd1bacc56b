// Honest verdicts: x reports what t reports, with the same exit code; sfx
// checks what it is given before it builds anything.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "../common/ArchiveBuilder.h"
#include "KqpackFixture.h"
#include "PeStub.h"

namespace kq {
namespace {

using test::ArchiveBuilder;
using test::Bytes;
using test::Case;
using test::Scene;
using test::Text;

// Nine stored files of 100 bytes each.
ArchiveBuilder NineFiles() {
  // 900 bytes of stored data in nine entries, which the TotalSize cases measure against.
  ArchiveBuilder builder;
  for (int i = 1; i <= 9; ++i) builder.Stored("file" + std::to_string(i) + ".txt", Bytes(100, 'f'));
  return builder;
}

// The lines of a message text that report failures, in order.
std::multiset<std::string> FailureLines(const std::string& err) {
  // Keeps the "kqpack: " lines except those mentioning "extracted", so that x's own reports drop
  // out; as a multiset, order is ignored but repeated lines still count.
  std::multiset<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("kqpack: ") && line.find("extracted") == std::string::npos) {
      lines.insert(line);
    }
  }
  return lines;
}

// t and x run on the same archive must give the same exit code and the same failure lines.
TEST(KqpackVerdicts, ExtractionReportsWhatTheTestReportsWithTheSameExitCode) {
  test::TempDir dir;
  WriterOptions lax{kMethodStored};
  lax.strictNames = false;
  Bytes badChecksum =
      WriteArchive({{"a.txt", Bytes(50, 'a')}, {"b.txt", Bytes(60, 'b')}}, {kMethodRle});
  // Breaks a.txt's checksum while b.txt stays sound.
  badChecksum[ArchiveHeader::kSize + 17] ^= 1;
  const struct {
    const char* what;
    Bytes archive;
    int code;
    std::vector<std::string> messages;
  } cases[] = {
      {"a good archive", NineFiles().Build(), 0, {}},
      {"TotalSize lowered",
       NineFiles().TotalSize(350).Build(),
       1,
       {"bytes after the last entry are never reached by a reader",
        "the header's TotalSize is 350, the entries a reader reaches hold 400 bytes"}},
      {"TotalSize raised",
       NineFiles().TotalSize(1000).Build(),
       1,
       {"the header's TotalSize is 1000, the entries a reader reaches hold 900 bytes"}},
      {"bytes after the last entry",
       [] {
         // Thirty zero bytes after the last entry, which a reader never reaches.
         Bytes b = NineFiles().Build();
         b.insert(b.end(), 30, 0);
         return b;
       }(),
       1,
       {"30 bytes after the last entry"}},
      {"a bad checksum", badChecksum, 1, {"a.txt: Bad checksum"}},
      {"names Windows cannot make",
       WriteArchive({{"ok.txt", Text("1")}, {"sub\\..\\..\\up.txt", Text("2")}}, lax),
       1,
       {"up.txt: refused: "}},
      {"names equal after Windows' case folding",
       WriteArchive({{"caf\xE9.txt", Text("1")}, {"CAF\xC9.TXT", Text("2")}}, lax),
       1,
       {"CAF\xC3\x89.TXT: refused: another entry's name differs only in letter case"}},
  };
  // Each case is written over the same file, then tested and extracted into a cleared out folder.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string archive = dir.Write("archive.kqa", c.archive);
    std::filesystem::remove_all(dir.Path() / "out");
    const test::RunResult tested = test::RunKqpackWith({"t", archive, "-q"});
    const test::RunResult extracted =
        test::RunKqpackWith({"x", archive, "-C", dir.File("out"), "-q"});
    EXPECT_EQ(tested.code, c.code) << tested.err;
    EXPECT_EQ(extracted.code, c.code) << extracted.err;
    // x may report extra lines of its own, but no failure that t does not report, and none fewer.
    EXPECT_EQ(FailureLines(tested.err), FailureLines(extracted.err));
    for (const std::string& message : c.messages) {
      EXPECT_NE(tested.err.find(message), std::string::npos) << tested.err;
    }
  }
  // With TotalSize lowered, x still writes the four files a reader reaches.
  dir.Write("archive.kqa", NineFiles().TotalSize(350).Build());
  std::filesystem::remove_all(dir.Path() / "out");
  test::RunKqpackWith({"x", dir.File("archive.kqa"), "-C", dir.File("out"), "-q"});
  // The reader stops at the fourth entry, so exactly four files must be written even though the
  // run fails.
  EXPECT_EQ(test::TreeOf(dir.Path() / "out").size(), 4u);
}

// Builds an sfx command whose file names carry the "%/" prefix, with RLE and -q, and adds any
// extra options at the end.
std::vector<std::string> Sfx(const std::string& stub, const std::string& engine,
                             const std::string& payload, std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"sfx",         "--stub",    "%/" + stub,    "--engine",
                                   "%/" + engine, "--payload", "%/" + payload, "-o",
                                   "%/setup.exe", "-m",        "RLE",          "-q"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(KqpackVerdicts, SfxChecksStubEngineAndPayloadBeforeBuilding) {
  test::TempDir dir;
  // Written for every case, so each one finds every stub, engine and payload.
  const auto common = [](Scene& s) {
    s.Raw("stub.exe", test::MakePeStub());
    // Machine 0x8664 with PE32+ makes an x86-64 stub, which is accepted only with --x64-stub.
    s.Raw("stub64.exe", test::MakePeStub({.machine = 0x8664, .pe32Plus = true}));
    s.Raw("arm64.exe", test::MakePeStub({.machine = 0xAA64, .pe32Plus = true}));
    s.Raw("console.exe", test::MakePeStub({.subsystem = 3}));
    // Starts with "MZ" but has nothing after it, so it must not pass as a Windows program.
    s.File("text.exe", "MZ but nothing more");
    s.Raw("engine.exe", test::MakePeProgram());
    s.File("payload/a.txt", "payload");
    s.Folder("empty");
    s.Raw("good.kqa", WriteArchive({{"a.txt", Text("payload")}}, {kMethodRle}));
    Bytes bad = WriteArchive({{"a.txt", Bytes(500, 'a')}}, {kMethodRle});
    bad[ArchiveHeader::kSize + 17] ^= 1;
    s.Raw("badsum.kqa", bad);
    // An entry with method number 7, which the reader does not know.
    s.Raw("method.kqa", ArchiveBuilder().Entry({"a.txt", Text("abc"), 7, {}, 294}).Build());
    const Bytes good = WriteArchive({{"a.txt", Bytes(5000, 'a')}}, {kMethodStored});
    // Cuts 1000 bytes off a stored 5000-byte entry, so the entry's data runs past the end.
    s.Raw("cut.kqa", Bytes(good.begin(), good.end() - 1000));
    // An archive with no entries, which sfx must refuse like an empty folder.
    s.Raw("none.kqa", ArchiveBuilder().Build());
  };
  test::RunSceneCases(
      dir,
      {
          {"a text file as stub",
           {},
           Sfx("text.exe", "engine.exe", "payload"),
           1,
           "text.exe: not a Windows program"},
          {"a 64-bit stub",
           {},
           Sfx("stub64.exe", "engine.exe", "payload"),
           1,
           "stub64.exe: a 64-bit (x86-64) Windows program"},
          {"a 64-bit stub, asked for",
           {},
           Sfx("stub64.exe", "engine.exe", "payload", {"--x64-stub"}),
           0,
           "",
           {"setup.exe"}},
          {"an ARM64 stub",
           {},
           Sfx("arm64.exe", "engine.exe", "payload", {"--x64-stub"}),
           1,
           "arm64.exe: a foreign Windows program"},
          {"a console stub",
           {},
           Sfx("console.exe", "engine.exe", "payload"),
           1,
           "not a Windows GUI program (subsystem 3)"},
          {"a text file as engine",
           {},
           Sfx("stub.exe", "text.exe", "payload"),
           1,
           "text.exe: not a Windows program"},
          {"an empty payload folder",
           {},
           Sfx("stub.exe", "engine.exe", "empty"),
           1,
           "the payload holds no files; give --allow-empty"},
          {"an empty payload folder, asked for",
           {},
           Sfx("stub.exe", "engine.exe", "empty", {"--allow-empty"}),
           0,
           "",
           {"setup.exe"}},
          {"an archive without entries",
           {},
           Sfx("stub.exe", "engine.exe", "none.kqa"),
           1,
           "the payload holds no files"},
          {"an archive with a bad checksum",
           {},
           Sfx("stub.exe", "engine.exe", "badsum.kqa"),
           1,
           "a.txt: Bad checksum"},
          {"an archive with an unknown method",
           {},
           Sfx("stub.exe", "engine.exe", "method.kqa"),
           1,
           "a.txt: unknown method number 7"},
          {"a truncated archive",
           {},
           Sfx("stub.exe", "engine.exe", "cut.kqa"),
           1,
           "a.txt: the entry's data is cut off by the end of the archive"},
          {"a good archive", {}, Sfx("stub.exe", "engine.exe", "good.kqa"), 0, "", {"setup.exe"}},
      },
      common);
  // No message anywhere shows a negative count of bytes.
  const test::RunResult cut = test::RunKqpackWith(
      {"sfx", "--stub", dir.File("case11/stub.exe"), "--engine", dir.File("case11/engine.exe"),
       "--payload", dir.File("case11/cut.kqa"), "-o", dir.File("case11/setup.exe")});
  // The truncated archive run again without -q; no message may show a byte count with a minus
  // sign.
  EXPECT_EQ(cut.err.find(" -"), std::string::npos) << cut.err;
}

}  // namespace
}  // namespace kq
