// Names: written in the archive's code page and converted back, refused when
// Windows could not make a file of them, and shown with control characters
// written out wherever they are printed.
#include <gtest/gtest.h>

#include "../common/ArchiveBuilder.h"
#include "KqpackFixture.h"

namespace kq {
namespace {

using test::Bytes;
using test::Case;
using test::Scene;
using test::Text;

// An archive whose names no careful writer would write.
void HostileArchive(Scene& s, const std::string& name, const std::vector<std::string>& names) {
  // Each entry holds "data of " and its name, so no two entries have the same content.
  std::vector<MemoryEntry> entries;
  for (const std::string& n : names) entries.push_back({n, Text("data of " + n)});
  // Stored entries with strictNames off let the writer keep names that the a command refuses, so
  // the extraction tests can meet such names.
  WriterOptions lax{kMethodStored};
  lax.strictNames = false;
  s.Raw(name, WriteArchive(entries, lax));
}

// Each case packs the folder in/. Exit 1 means a name was refused and exit 2 means an option value
// was bad. Only the first two cases may write out.kqa.
TEST(KqpackNames, PackingWritesNamesInTheCodePageAndRefusesWhatItCannot) {
  test::TempDir dir;
  // Every case packs this name. The later cases add a second file whose name must stop the run, so
  // the message comes from that file alone.
  const auto common = [](Scene& s) { s.File("in/caf\xC3\xA9.txt", "coffee"); };
  test::RunSceneCases(
      dir,
      {
          {"Windows-1252 by default", {}, {"a", "%/out.kqa", "%/in/", "-q"}, 0, "", {"out.kqa"}},
          {"code page 437",
           {},
           {"a", "%/out.kqa", "%/in/", "-q", "--codepage", "437"},
           0,
           "",
           {"out.kqa"}},
          {"an unknown code page",
           {},
           {"a", "%/out.kqa", "%/in/", "--codepage", "utf-8"},
           2,
           "unknown code page 'utf-8'"},
          {"a name outside the code page",
           [](Scene& s) { s.File("in/\xE6\x97\xA5\xE6\x9C\xAC.txt", "japan"); },
           {"a", "%/out.kqa", "%/in/"},
           1,
           "\xE6\x97\xA5\xE6\x9C\xAC.txt: the name cannot be written in code page 1252"},
          {"a name that is not UTF-8",
           [](Scene& s) { s.File("in/caf\xE9.txt", "latin-1"); },
           {"a", "%/out.kqa", "%/in/"},
           1,
           "caf<0xE9>.txt: the name cannot be written in code page 1252"},
          {"a backslash inside a name",
           [](Scene& s) { s.File("in/a\\b.txt", "slash"); },
           {"a", "%/out.kqa", "%/in/"},
           1,
           "a\\b.txt: the name holds a backslash"},
          {"a control character inside a name",
           [](Scene& s) { s.File("in/bell\a.txt", "ding"); },
           {"a", "%/out.kqa", "%/in/"},
           1,
           "bell<0x07>.txt"},
          {"names equal after Windows' case folding",
           [](Scene& s) { s.File("in/CAF\xC3\x89.txt", "COFFEE"); },
           {"a", "%/out.kqa", "%/in/"},
           1,
           "letter case"},
          {"a device name",
           [](Scene& s) { s.File("in/aux.txt", "aux"); },
           {"a", "%/out.kqa", "%/in/"},
           1,
           "aux.txt"},
          {"a name ending in a dot",
           [](Scene& s) { s.File("in/dot.", "dot"); },
           {"a", "%/out.kqa", "%/in/"},
           1,
           "dot."},
      },
      common);
  // The names as they are stored, and as l shows them.
  const auto holds = [](const std::filesystem::path& file, const std::string& text) {
    // Searches the raw archive file, so it finds a stored name wherever the header puts it.
    return test::ReadText(file).find(text) != std::string::npos;
  };
  // RunSceneCases names the folders case0, case1 and so on in the order of the cases, so case0
  // used the default code page and case1 used 437. The same name is stored as a single byte, and
  // that byte differs between the two code pages.
  EXPECT_TRUE(holds(dir.Path() / "case0" / "out.kqa", "caf\xE9.txt"));
  EXPECT_TRUE(holds(dir.Path() / "case1" / "out.kqa", "caf\x82.txt"));
  // Listing in the code page the archive was written in turns the stored byte back into the name
  // that was packed, which shows the conversion goes both ways.
  const auto listed = test::RunKqpackWith({"l", dir.File("case1/out.kqa"), "--codepage", "437"});
  EXPECT_NE(listed.out.find("caf\xC3\xA9.txt"), std::string::npos) << listed.out;
}

// The archives are written with lax names, so they hold what the a command refuses. The changed
// list of each case gives exactly the files extraction may create.
TEST(KqpackNames, ExtractionConvertsNamesBackAndRefusesWhatWindowsCannotMake) {
  test::TempDir dir;
  const auto common = [](Scene& s) {
    // The name is already in code-page bytes, as case0 stored it.
    HostileArchive(s, "latin.kqa", {"caf\xE9.txt"});
    // Only ok.txt is fit to be a Windows file. The others are device names with and without
    // extensions and in any letter case, trailing dots and spaces, forbidden characters, a control
    // character, and a folder part ending in a dot.
    HostileArchive(
        s, "windows.kqa",
        {"ok.txt", "CON", "nul.txt", "Aux.Log", "com1", "LPT9.doc", "trailing.", "space ", "a<b",
         "what?", "pipe|", "star*", "quote\"", "bell\a", "dir.\\inside.txt"});
    // Two pairs that match only after folding letters beyond ASCII. The expected tree keeps the
    // first of each pair and refuses the second.
    HostileArchive(s, "folded.kqa", {"caf\xE9.txt", "CAF\xC9.TXT", "\xFF.txt", "\x9F.TXT"});
    HostileArchive(s, "undefined.kqa", {"x\x81.txt"});
  };
  // In the third case a name given on the command line in UTF-8 and in other letter case still
  // selects the entry. In the fourth, t writes only ok.txt and goes on past the refusals, with
  // exit 1.
  test::RunSceneCases(
      dir,
      {
          {"names come back as UTF-8",
           {},
           {"x", "%/latin.kqa", "-C", "%/out", "-q"},
           0,
           "",
           {"out", "out/caf\xC3\xA9.txt"}},
          {"in the code page asked for",
           {},
           {"x", "%/latin.kqa", "-C", "%/out", "-q", "--codepage", "437"},
           0,
           "",
           {"out", "out/caf\xCE\x98.txt"}},
          {"names given in UTF-8 match",
           {},
           {"x", "%/latin.kqa", "-C", "%/out", "-q", "CAF\xC3\xA9.TXT"},
           0,
           "",
           {"out", "out/caf\xC3\xA9.txt"}},
          {"device names, trailing dots and spaces, forbidden characters",
           {},
           {"x", "%/windows.kqa", "-C", "%/out", "-q"},
           1,
           "kqpack: CON: refused: ",
           {"out", "out/ok.txt"}},
          {"names equal after folding letters beyond ASCII",
           {},
           {"x", "%/folded.kqa", "-C", "%/out", "-q"},
           1,
           "CAF\xC3\x89.TXT: refused: another entry's name differs only in letter case",
           {"out", "out/caf\xC3\xA9.txt", "out/\xC3\xBF.txt"}},
          {"a byte the code page leaves undefined",
           {},
           {"x", "%/undefined.kqa", "-C", "%/out", "-q"},
           1,
           "x<0x81>.txt: refused: name holds a byte its code page does not define",
           {"out"}},
      },
      common);
  // Every hostile name is reported, each on a line of its own.
  const auto tested = test::RunKqpackWith({"t", dir.File("case3/windows.kqa"), "-q"});
  // Every case builds the common scene, so case3 still holds windows.kqa. Here t must list each
  // refusal rather than stop at the first.
  EXPECT_EQ(tested.code, 1);
  // ok.txt is left out because it is not refused. The bell name is looked for with its control
  // byte written out as <0x07>.
  for (const char* name :
       {"CON", "nul.txt", "Aux.Log", "com1", "LPT9.doc", "trailing.", "space ", "a<b", "what?",
        "pipe|", "star*", "quote\"", "bell<0x07>", "dir.\\inside.txt"}) {
    EXPECT_NE(tested.err.find(std::string("kqpack: ") + name + ": refused: "), std::string::npos)
        << name << "\n"
        << tested.err;
  }
}

// Runs l, t, x and p over the same archive and checks every stream each of them writes.
TEST(KqpackNames, ControlCharactersAreWrittenOutWhereverANameIsPrinted) {
  test::TempDir dir;
  // A name with an escape sequence, and one whose carriage return would make
  // its failure line read "ok" on a terminal.
  const std::string escape = "red\x1B[31m.txt";
  const std::string forged = "bad\rok    good.txt";
  // The forged entry's checksum of 5 does not match "abc", so t prints a failure line holding its
  // name.
  const Bytes archive = test::ArchiveBuilder()
                            .Stored(escape, Text("e"))
                            .Entry({forged, Text("abc"), kMethodStored, {}, 5})
                            .Build();
  const std::string path = dir.Write("control.kqa", archive);
  const auto listed = test::RunKqpackWith({"l", path});
  const auto tested = test::RunKqpackWith({"t", path});
  const auto extracted = test::RunKqpackWith({"x", path, "-C", dir.File("out")});
  // The escape byte here comes from the command line, not from the archive. A name asked for is
  // written out like a stored one.
  const auto printed = test::RunKqpackWith({"p", path, "nothing\x1B"});
  // Both streams of all four runs are joined, so a raw byte in either one fails the check.
  for (const test::RunResult* r : {&listed, &tested, &extracted, &printed}) {
    const std::string all = r->out + r->err;
    EXPECT_EQ(all.find('\x1B'), std::string::npos) << all;
    EXPECT_EQ(all.find('\r'), std::string::npos) << all;
  }
  // The bracket and text after the escape byte stay as they are. Only the control byte itself is
  // replaced.
  EXPECT_NE(listed.out.find("red<0x1B>[31m.txt"), std::string::npos) << listed.out;
  EXPECT_NE(tested.err.find("kqpack: bad<0x0D>ok    good.txt: Bad checksum"), std::string::npos)
      << tested.err;
  EXPECT_NE(tested.out.find("FAIL  bad<0x0D>ok    good.txt"), std::string::npos) << tested.out;
  EXPECT_NE(extracted.err.find("red<0x1B>[31m.txt: refused: "), std::string::npos) << extracted.err;
  EXPECT_NE(printed.err.find("nothing<0x1B>: no such entry"), std::string::npos) << printed.err;
  // The progress bar shows names too.
  const auto shown = test::RunKqpackWith({"t", path}, true);
  EXPECT_EQ(shown.err.find('\x1B'), std::string::npos);
}

}  // namespace
}  // namespace kq
