/*
 * Tests the kqpack command-line tool and BuildSetupFile by running them whole: RunKqpackWith gives
 * back the exit code, standard output and standard error of one run. The Kqpack fixture gives each
 * test its own TempDir, which P maps names into, MakeTree fills with a small source tree, and
 * WriteArchiveFile writes archives made in memory. The tests cover create, list, test, print and
 * extract round trips, usage errors (exit 2) against failed work (exit 1), one-line messages for
 * corrupt archives, refused names, case-blind matching, cleanup after failure, time stamps and the
 * progress bar. KqpackSetup adds a stub, an engine, a helper file and a payload tree, and checks
 * the setup file's layout: the stub, then two length-prefixed blocks, with the stub size stored in
 * the slot CheckStub finds.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "../common/ArchiveBuilder.h"
#include "KqpackFixture.h"
#include "PeStub.h"
#include "SetupFileFixture.h"
#include "archive/InstCompress.h"
#include "runtime/MemoryStream.h"
#include "tools/archivewriter/ArchiveWriter.h"
#include "tools/archivewriter/DosDateTime.h"
#include "tools/setupbuilder/SetupImage.h"

namespace kq {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::RunKqpackWith;
using test::Text;

// Counts newline characters, so a last line with no '\n' is not counted; output checks rely on
// every line being ended.
size_t CountLines(const std::string& text) {
  return std::count(text.begin(), text.end(), '\n');
}

class Kqpack : public ::testing::Test {
 protected:
  // Every path a test uses goes through here, so each test works only inside its own temporary
  // folder.
  std::string P(const std::string& name) const { return dir.File(name); }
  // A small tree to pack: text, a compressible file, an empty file.
  void MakeTree(const std::string& root) {
    // The three files hold 8, 20004 and 0 bytes, 20012 in all, the payload figure the event test
    // adds up.
    test::WriteText(dir.Path() / root / "readme.txt", "read me\n");
    test::WriteText(dir.Path() / root / "bin" / "data.bin", std::string(20000, 'z') + "tail");
    test::WriteText(dir.Path() / root / "bin" / "empty.dat", "");
  }
  // Writes an archive built in memory by WriteArchive, using RLE unless told otherwise, and
  // returns its path.
  std::string WriteArchiveFile(const std::string& name, const std::vector<MemoryEntry>& entries,
                               WriterOptions options = {kMethodRle}) {
    return dir.Write(name, WriteArchive(entries, options));
  }
  // Created anew for each test, so files from one test never reach another.
  test::TempDir dir;
};

TEST_F(Kqpack, CreateListTestExtractRoundTripForEveryMethod) {
  MakeTree("tree");
  // Each method is tried with no key, a hex key, and a negative decimal key with scrambling, so
  // all three key forms must round-trip.
  for (const char* method : {"NON", "RLE", "LZH", "LH5"}) {
    for (const std::vector<std::string>& lock :
         {std::vector<std::string>{}, {"--key", "0x5EED"}, {"--key", "-42", "--scramble"}}) {
      // Names the method and key in any failure, so the failing combination out of the twelve can
      // be found.
      SCOPED_TRACE(std::string(method) + (lock.empty() ? "" : " " + lock[1]));
      // With the trailing slash the entries are named relative to the tree, as the extracted paths
      // below show.
      std::vector<std::string> create = {"a", P("t.kq"), P("tree") + "/", "-m", method, "-q"};
      create.insert(create.end(), lock.begin(), lock.end());
      ASSERT_EQ(RunKqpackWith(create).code, 0);

      const auto list = RunKqpackWith({"l", P("t.kq")});
      EXPECT_EQ(list.code, 0);
      EXPECT_NE(list.out.find("bin\\data.bin"), std::string::npos);
      EXPECT_EQ(CountLines(list.out), 5u);  // heading, three entries, total

      // Only the key is passed back to t and x, never --scramble, so a scrambled archive must be
      // readable with the key alone.
      std::vector<std::string> keyArgs;
      if (!lock.empty()) keyArgs = {"--key", lock[1]};
      std::vector<std::string> test = {"t", P("t.kq")};
      test.insert(test.end(), keyArgs.begin(), keyArgs.end());
      const auto tested = RunKqpackWith(test);
      EXPECT_EQ(tested.code, 0) << tested.err;
      EXPECT_NE(tested.out.find("3 entries tested, 0 failed"), std::string::npos);

      // Clears the previous iteration's output so TreeOf sees only what this extraction wrote.
      fs::remove_all(P("out"));
      std::vector<std::string> extract = {"x", P("t.kq"), "-C", P("out"), "-q"};
      extract.insert(extract.end(), keyArgs.begin(), keyArgs.end());
      ASSERT_EQ(RunKqpackWith(extract).code, 0);
      // The archive stores backslash names such as "bin\data.bin", and extraction must turn them
      // into real subfolders.
      EXPECT_EQ(test::TreeOf(P("out")),
                (std::vector<std::string>{"bin/data.bin", "bin/empty.dat", "readme.txt"}));
      EXPECT_EQ(test::ReadBytes(P("out/bin/data.bin")), test::ReadBytes(P("tree/bin/data.bin")));
    }
  }
}

// LZMA2 runs one stream through the entries: the listing names the coding of
// each entry, and one entry comes out alone (the ones before it decoded and
// dropped) as well as all in order.
TEST_F(Kqpack, Lzma2ListsItsCodingAndExpandsEntriesAloneAndInOrder) {
  // A Windows program is added so that one entry gets the x86 filter and the listing shows
  // "LZMA2+x86".
  MakeTree("tree");
  dir.Write("tree/bin/app.exe", test::MakePeProgram());
  ASSERT_EQ(RunKqpackWith({"a", P("t.kq"), P("tree") + "/", "-m", "lzma2", "-q"}).code, 0);
  const auto list = RunKqpackWith({"l", P("t.kq")});
  EXPECT_EQ(list.code, 0);
  // Each coding is looked for at the start of a line, padded to its column, so that one name
  // cannot match inside another.
  for (const char* line : {"LZMA2+x86 ", "LZMA2     ", "NON       "}) {
    EXPECT_NE(list.out.find(std::string("\n") + line), std::string::npos) << line << list.out;
  }
  const auto tested = RunKqpackWith({"t", P("t.kq")});
  EXPECT_NE(tested.out.find("4 entries tested, 0 failed"), std::string::npos) << tested.err;
  const auto printed = RunKqpackWith({"p", P("t.kq"), "readme.txt"});
  EXPECT_EQ(printed.out, "read me\n");
  ASSERT_EQ(RunKqpackWith({"x", P("t.kq"), "-C", P("out"), "-q"}).code, 0);
  EXPECT_EQ(test::ReadBytes(P("out/bin/app.exe")), test::ReadBytes(P("tree/bin/app.exe")));
  EXPECT_EQ(test::ReadBytes(P("out/bin/data.bin")), test::ReadBytes(P("tree/bin/data.bin")));
  // The stream has taken every entry in, so none can be scrambled.
  EXPECT_NE(
      RunKqpackWith({"a", P("s.kq"), P("tree/"), "-m", "lzma", "--key", "7", "--scramble"}).code,
      0);
}

TEST_F(Kqpack, HelpForEveryCommandAndUsageErrorsExitWithTwo) {
  // Every command, the "create" alias included, must print usage on standard output and exit 0.
  for (const char* command : {"a", "create", "l", "t", "x", "p", "sfx", "verify"}) {
    const auto r = RunKqpackWith({command, "--help"});
    EXPECT_EQ(r.code, 0) << command;
    EXPECT_TRUE(r.out.starts_with("Usage: kqpack")) << command;
  }
  EXPECT_EQ(RunKqpackWith({"--help"}).code, 0);
  // "help x" and "x --help" must print exactly the same text.
  EXPECT_EQ(RunKqpackWith({"help", "x"}).out, RunKqpackWith({"x", "--help"}).out);
  const auto version = RunKqpackWith({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_TRUE(version.out.starts_with("kqpack ")) << version.out;
  // Method names in any letter case.
  test::WriteText(P("f"), "f");
  // Lower and mixed case method names must be accepted as well as the upper case ones used
  // elsewhere.
  EXPECT_EQ(RunKqpackWith({"a", P("lower.kq"), P("f"), "-m", "lh5", "-q"}).code, 0);
  EXPECT_EQ(RunKqpackWith({"a", P("mixed.kq"), P("f"), "-m", "Rle", "-q"}).code, 0);
  // Each of these must exit 2 with a message, where failed work exits 1; x.kq never exists, so the
  // key errors exit 2 only if the key is checked before the archive is opened.
  const std::vector<std::vector<std::string>> usageErrors = {
      {},
      {"frobnicate"},
      {"help", "bogus"},
      {"a", P("x.kq")},
      {"a", P("x.kq"), P("f"), "-m", "ZIP"},
      {"a", P("x.kq"), P("f"), "--scramble"},
      {"t", P("x.kq"), "--key", "0"},
      {"t", P("x.kq"), "--key", "12abc"},
      {"l", P("x.kq"), "--bogus"},
      {"p", P("x.kq")},
      {"sfx", "--stub", P("s")},
  };
  for (const auto& args : usageErrors) {
    const auto r = RunKqpackWith(args);
    EXPECT_EQ(r.code, 2) << (args.empty() ? "" : args[0]) << " " << r.err;
    EXPECT_FALSE(r.err.empty());
  }
}

TEST_F(Kqpack, CorruptArchivesGiveOneLineWithTheReadersMessage) {
  // The second option locks the copy with key 99, so testing it without --key must fail with "File
  // locked".
  const Bytes good = WriteArchive({{"one.txt", Bytes(3000, 'a')}}, {kMethodRle});
  const Bytes locked = WriteArchive({{"one.txt", Bytes(3000, 'a')}}, {kMethodRle, 99});
  struct Case {
    const char* what;
    Bytes archive;
    const char* message;
  } cases[] = {
      {"signature",
       [&] {
         Bytes b = good;
         // Breaks the first signature byte.
         b[0] = 'X';
         return b;
       }(),
       "Can't recognize compressed file header"},
      {"archive type",
       [&] {
         Bytes b = good;
         // Overwrites the archive type byte in the header.
         b[12] = 2;
         return b;
       }(),
       "Archive type must be caMulti"},
      {"method ID",
       [&] {
         Bytes b = good;
         // Lowers the first letter of the method ID, so the header names "rLE", which must not
         // match "RLE".
         b[5] = 'r';
         return b;
       }(),
       "Unrecognized compression method: \"rLE\" in header"},
      {"checksum",
       [&] {
         Bytes b = good;
         // This byte lies in the first entry's record after the archive header; the checksum test
         // below flips the same byte as a.txt's checksum.
         b[ArchiveHeader::kSize + 17] ^= 1;
         return b;
       }(),
       "one.txt: Bad checksum during expansion -- data may be invalid"},
      {"locked without key", locked, "one.txt: File locked -- valid key required"},
      {"cut short", Bytes(good.begin(), good.end() - 1), "one.txt: "},
      {"stored checksum",
       test::ArchiveBuilder().Entry({"s.txt", Text("abc"), kMethodStored, {}, 5}).Build(),
       "s.txt: Bad checksum during expansion"},
  };
  // Every case must fail with exit 1 and exactly one message line, prefixed "kqpack: ", that holds
  // the reader's own text.
  for (const Case& c : cases) {
    const std::string path = dir.Write("bad.kq", c.archive);
    const auto r = RunKqpackWith({"t", path, "-q"});
    EXPECT_EQ(r.code, 1) << c.what;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    EXPECT_TRUE(r.err.starts_with("kqpack: ")) << c.what;
    EXPECT_EQ(CountLines(r.err), 1u) << c.what << ": " << r.err;
  }
  // A missing archive is failed work, exit 1, not a usage error.
  const auto missing = RunKqpackWith({"l", P("missing.kq")});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("Cannot open file"), std::string::npos);
}

TEST_F(Kqpack, ExtractionRefusesNamesThatLeaveTheTargetFolder) {
  // With strictNames off the writer stores names it would otherwise refuse, so the reader's own
  // checks can be tested.
  WriterOptions lax{kMethodStored};
  lax.strictNames = false;
  const std::string archive = WriteArchiveFile("evil.kq",
                                               {{"..\\up.txt", Text("1")},
                                                {"\\root.txt", Text("2")},
                                                {"C:\\drive.txt", Text("3")},
                                                {"sub\\..\\..\\deep.txt", Text("4")},
                                                {"sub/../../slash.txt", Text("5")},
                                                {"sub\\.", Text("6")},
                                                {"sub\\good.txt", Text("ok")}},
                                               lax);
  // Extracting one level down means a name that climbs one folder would land in out and show up in
  // TreeOf(out).
  const auto r = RunKqpackWith({"x", archive, "-C", P("out/target"), "-q"});
  // The good entry is still written, but any refusal makes the whole run exit 1.
  EXPECT_EQ(r.code, 1);
  for (const char* name : {"..\\up.txt", "\\root.txt", "C:\\drive.txt", "sub\\..\\..\\deep.txt",
                           "sub/../../slash.txt", "sub\\."}) {
    EXPECT_NE(r.err.find(std::string("kqpack: ") + name + ": refused: "), std::string::npos)
        << name;
  }
  // Only the one good entry exists anywhere under out, so no refused name wrote anything.
  EXPECT_EQ(test::TreeOf(P("out")), std::vector<std::string>{"target/sub/good.txt"});
}

TEST_F(Kqpack, NamesMatchWithoutRegardToAsciiCaseAsTheReaderDoes) {
  WriterOptions lax{kMethodRle};
  lax.strictNames = false;
  // Two entries that differ only in case, with another entry between them, so archive order is
  // visible.
  const std::string archive = WriteArchiveFile(
      "case.kq",
      {{"Dir\\File.txt", Text("first,")}, {"other", Text("x")}, {"DIR\\FILE.TXT", Text("second")}},
      lax);
  // The reader gives every entry of a name, in archive order.
  const auto printed = RunKqpackWith({"p", archive, "dir\\file.TXT"});
  // A third spelling matches both entries, and p prints them one after the other in archive order.
  EXPECT_EQ(printed.code, 0);
  EXPECT_EQ(printed.out, "first,second");
  // Both matches go into one file, named with the first entry's spelling, holding both contents in
  // order.
  ASSERT_EQ(RunKqpackWith({"x", archive, "-C", P("out"), "-q", "dir\\FILE.txt"}).code, 0);
  EXPECT_EQ(test::TreeOf(P("out")), std::vector<std::string>{"Dir/File.txt"});
  EXPECT_EQ(test::ReadText(P("out/Dir/File.txt")), "first,second");

  const auto missing = RunKqpackWith({"p", archive, "dir/file.txt"});  // slash is not backslash
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("no such entry"), std::string::npos);

  // The writer refuses files whose names a reader could not tell apart.
  test::WriteText(dir.Path() / "clash" / "Readme", "1");
  // Two names that differ only in case; this needs a file system that keeps them apart.
  test::WriteText(dir.Path() / "clash" / "README", "2");
  const auto clash = RunKqpackWith({"a", P("clash.kq"), P("clash"), "-m", "RLE"});
  EXPECT_EQ(clash.code, 1);
  EXPECT_NE(clash.err.find("letter case"), std::string::npos);
  // The refused create leaves no archive behind.
  EXPECT_FALSE(fs::exists(P("clash.kq")));
}

TEST_F(Kqpack, FailedWorkLeavesNoFileBehind) {
  // A checksum failure: no extracted file, no temporary file.
  Bytes bad = WriteArchive({{"a.txt", Bytes(500, 'a')}, {"b.txt", Bytes(10, 'b')}}, {kMethodRle});
  bad[ArchiveHeader::kSize + 17] ^= 1;  // a.txt's checksum
  const std::string archive = dir.Write("bad.kq", bad);
  const auto r = RunKqpackWith({"x", archive, "-C", P("out"), "-q"});
  EXPECT_EQ(r.code, 1);
  // Only a.txt fails, and b.txt is still extracted, so a checksum failure does not stop the
  // entries after it.
  EXPECT_EQ(test::TreeOf(P("out")), std::vector<std::string>{"b.txt"});

  // A create that fails halfway keeps the old archive and leaves no temporary file.
  test::WriteText(P("keep.kq"), "old");
  // The source does not exist, so create fails after the old archive is already present.
  const auto c = RunKqpackWith({"a", P("keep.kq"), P("tree-missing"), "-m", "RLE"});
  EXPECT_EQ(c.code, 1);
  EXPECT_EQ(test::ReadText(P("keep.kq")), "old");
  // The whole folder holds only these paths, so neither failed run left a temporary file.
  EXPECT_EQ(test::TreeOf(dir.Path()), (std::vector<std::string>{"bad.kq", "keep.kq", "out/b.txt"}));
}

TEST_F(Kqpack, ExtractionSetsTheTimeStamp) {
  // A DOS date and time: the high 16 bits hold year offset 41, month 7 and day 4; the low bits
  // hold hour 10, minute 20 and 15 two-second units.
  const uint32_t stamp = (41u << 9 | 7u << 5 | 4u) << 16 | (10u << 11 | 20u << 5 | 15u);
  const std::string archive =
      WriteArchiveFile("t.kq", {{"stamped.txt", Text("when"), stamp}}, {kMethodStored});
  ASSERT_EQ(RunKqpackWith({"x", archive, "-C", P("out"), "-q"}).code, 0);
  const auto written = fs::last_write_time(P("out/stamped.txt"));
  // The expected time goes through TimeFromDosDateTime and the file clock, and the comparison
  // counts only whole seconds.
  const auto expected = std::chrono::file_clock::from_sys(
      std::chrono::system_clock::from_time_t(*TimeFromDosDateTime(stamp)));
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(written - expected).count(), 0);
}

TEST_F(Kqpack, ProgressBarOnlyOnATerminalAndNotWithQuiet) {
  // The 100000-byte entry gives the bar something to advance over before reaching 100%.
  const std::string archive =
      WriteArchiveFile("p.kq", {{"big", Bytes(100000, 'q')}, {"small", Text("s")}});
  // Only with the second argument true may the bar appear, drawn with a carriage return before
  // "["; without it, or with -q, standard error stays empty.
  const auto shown = RunKqpackWith({"t", archive}, true);
  EXPECT_EQ(shown.code, 0);
  EXPECT_NE(shown.err.find("\r["), std::string::npos);
  EXPECT_NE(shown.err.find("100%"), std::string::npos);
  EXPECT_TRUE(RunKqpackWith({"t", archive}, false).err.empty());
  EXPECT_TRUE(RunKqpackWith({"t", archive, "-q"}, true).err.empty());
}

// Setup files built by BuildSetupFile, checked as the launcher and kqpack
// verify read them.
class KqpackSetup : public Kqpack {
 protected:
  // Writes a PE stub, an engine program, a 6-byte helper and the payload tree before each test.
  void SetUp() override {
    dir.Write("stub.exe", test::MakePeStub());
    dir.Write("engine.exe", test::MakePeProgram());
    test::WriteText(P("helper.dll"), "helper");
    MakeTree("payload");
  }
  // Starts from test::SetupOptions and adds helper.dll as a file that goes beside the engine; the
  // output is setup.exe unless named.
  SetupFileOptions Options(const std::string& stub, const std::string& payload,
                           const std::string& output = "setup.exe") const {
    SetupFileOptions options = test::SetupOptions(dir, stub, payload, output);
    options.engineFiles = {P("helper.dll")};
    return options;
  }
};

TEST_F(KqpackSetup, LayoutHasTheStubSizeInTheSlotAndBothBlocksLengthPrefixed) {
  const SetupFileReport report = BuildSetupFile(Options("stub.exe", "payload"));
  const Bytes stub = test::ReadBytes(P("stub.exe"));
  const Bytes setup = test::ReadBytes(P("setup.exe"));
  // CheckStub returns the offset of the slot in the stub, which the built file must fill with the
  // stub's own size.
  const size_t slot = CheckStub(stub);
  EXPECT_EQ(detail::LoadLE32(&setup[slot]), static_cast<int32_t>(stub.size()));
  // Block 1's little-endian length comes right after the stub.
  const int32_t length1 = detail::LoadLE32(&setup[stub.size()]);
  // Block 2 begins after block 1's 4-byte length and its data.
  const size_t second = stub.size() + 4 + static_cast<size_t>(length1);
  const int32_t length2 = detail::LoadLE32(&setup[second]);
  // Block 2 must end the file exactly, with no bytes after it.
  EXPECT_EQ(setup.size(), second + 4 + static_cast<size_t>(length2));
  // The report says what the file holds.
  EXPECT_EQ(report.stubSize, stub.size());
  EXPECT_EQ(report.block1Length, length1);
  EXPECT_EQ(report.block1Entries, 3u);  // the engine, a file beside it, the list of files
  EXPECT_EQ(report.block2Length, length2);
  // The count of block 2 entries is known when the payload is packed from a folder, and empty when
  // an existing archive is copied in.
  EXPECT_EQ(report.block2Entries, std::optional<size_t>(3));

  // Block 1 as the launcher uses it: copied into a file of its own, and the
  // engine expanded from it by name.
  const auto block1 = std::span(setup).subspan(stub.size() + 4, static_cast<size_t>(length1));
  const std::string temp = dir.Write("block1.tmp", block1);
  TKQInstCompress component;
  TMemoryStream engine;
  component.ExpandFile(temp, engine, "Installer\\KQInstall.exe");
  EXPECT_EQ(engine.Bytes(), test::ReadBytes(P("engine.exe")));
  TMemoryStream helper;
  // The helper is looked up in a different letter case than it was stored in, so the lookup
  // ignores case.
  component.ExpandFile(temp, helper, "installer\\HELPER.DLL");
  EXPECT_EQ(helper.Bytes(), Text("helper"));

  const auto verified = RunKqpackWith({"verify", P("setup.exe")});
  EXPECT_EQ(verified.code, 0) << verified.err;
  // verify reports each payload entry on its own line, beginning "ok".
  EXPECT_NE(verified.out.find("ok    bin\\data.bin"), std::string::npos);

  // An existing archive goes into block 2 byte for byte.
  ASSERT_EQ(RunKqpackWith({"a", P("payload.kq"), P("payload/"), "-m", "RLE", "-q"}).code, 0);
  const SetupFileReport report2 = BuildSetupFile(Options("stub.exe", "payload.kq", "setup2.exe"));
  const Bytes archive = test::ReadBytes(P("payload.kq"));
  const Bytes setup2 = test::ReadBytes(P("setup2.exe"));
  ASSERT_GE(setup2.size(), archive.size());
  // The given archive must be the last bytes of the setup file, unchanged.
  EXPECT_TRUE(std::equal(archive.begin(), archive.end(), setup2.end() - archive.size()));
  EXPECT_EQ(report2.block2Length, static_cast<int32_t>(archive.size()));
  EXPECT_FALSE(report2.block2Entries);
  EXPECT_EQ(RunKqpackWith({"verify", P("setup2.exe"), "-q"}).code, 0);
}

// What the build tells as it goes: files left out, then packing, each file
// started and added in block order; or a payload archive's failures.
TEST_F(KqpackSetup, TellsWhatItDoesThroughItsEvents) {
  // Logs each event as one short line, so the whole sequence can be compared at once.
  struct Recorder : SetupFileEvents {
    std::vector<std::string> log;
    void FileLeftOut(const std::string& warning) override {
      // Keeps only the text after the last '/', so the temporary folder's path stays out of the
      // log.
      log.push_back("left out " + warning.substr(warning.rfind('/') + 1));
    }
    void PayloadArchiveFailure(const ListedEntry* entry, const std::string&) override {
      log.push_back("failure " + (entry != nullptr ? entry->name : std::string("of the archive")));
    }
    void PackingStarts(int64_t totalBytes) override {
      log.push_back("start " + std::to_string(totalBytes));
    }
    void FileStarts(const SourceFile& file) override { log.push_back("+ " + file.name); }
    void FileAdded(const SourceFile& file) override { log.push_back("- " + file.name); }
    void PackingEnds() override { log.push_back("end"); }
  };
  // A broken symbolic link must be left out with a warning rather than stop the build.
  fs::create_symlink("nowhere", P("payload/broken"));
  Recorder packed;
  BuildSetupFile(Options("stub.exe", "payload"), packed);
  EXPECT_EQ(packed.log, (std::vector<std::string>{
                            "left out broken: a symbolic link to nothing; left out",
                            "start 21042",  // engine 1024, helper 6, payload 20012
                            "+ Installer\\KQInstall.exe",
                            "- Installer\\KQInstall.exe",
                            "+ Installer\\helper.dll",
                            "- Installer\\helper.dll",
                            "+ bin\\data.bin",
                            "- bin\\data.bin",
                            "+ bin\\empty.dat",
                            "- bin\\empty.dat",
                            "+ readme.txt",
                            "- readme.txt",
                            "end",
                        }));

  // An archive whose last entry's data is damaged, with bytes no reader
  // reaches behind it: both failures are told, and the build refused.
  fs::remove(P("payload/broken"));
  ASSERT_EQ(RunKqpackWith({"a", P("payload.kq"), P("payload/"), "-m", "RLE", "-q"}).code, 0);
  Bytes archive = test::ReadBytes(P("payload.kq"));
  // Flips a bit in the last data byte, which belongs to the last entry, readme.txt.
  archive.back() ^= 0x01;
  // Three bytes after the last entry that no reader reaches.
  archive.insert(archive.end(), {1, 2, 3});
  dir.Write("damaged.kq", archive);
  Recorder tested;
  try {
    BuildSetupFile(Options("stub.exe", "damaged.kq", "damaged.exe"), tested);
    // Reached only if BuildSetupFile returned instead of throwing.
    ADD_FAILURE() << "built";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("2 failures in the payload archive"), std::string::npos)
        << e.Message();
  }
  // The entry failure is reported first, then the archive-wide one with a null entry.
  EXPECT_EQ(tested.log, (std::vector<std::string>{"failure readme.txt", "failure of the archive"}));
  EXPECT_FALSE(fs::exists(P("damaged.exe")));
}

TEST_F(KqpackSetup, RefusesFaultyStubsAndWritesNothing) {
  // Every faulty stub must be refused with its own message, and no setup.exe may be left.
  for (const test::FaultyStub& c : test::FaultyStubs()) {
    dir.Write("bad-stub.exe", test::MakePeStub(c.options));
    const std::string refusal = test::BuildRefusal(Options("bad-stub.exe", "payload"));
    EXPECT_NE(refusal.find(c.message), std::string::npos) << c.what << ": " << refusal;
    EXPECT_FALSE(fs::exists(P("setup.exe"))) << c.what;
  }
  // A payload file that is no archive.
  test::WriteText(P("not-an-archive.bin"), std::string(100, 'n'));
  // A payload file given instead of a folder must be a valid archive, or the build is refused with
  // the reader's message.
  const std::string refusal = test::BuildRefusal(Options("stub.exe", "not-an-archive.bin"));
  EXPECT_NE(refusal.find("Can't recognize compressed file header"), std::string::npos) << refusal;
  EXPECT_FALSE(fs::exists(P("setup.exe")));
}

TEST_F(KqpackSetup, VerifyFindsWhatTheLauncherWouldMisread) {
  // A good setup file from which every case below derives one fault.
  BuildSetupFile(Options("stub.exe", "payload"));
  const Bytes setup = test::ReadBytes(P("setup.exe"));
  const size_t slot = CheckStub(test::ReadBytes(P("stub.exe")));
  struct Case {
    const char* what;
    Bytes file;
    const char* message;
  } cases[] = {
      {"unbuilt stub", test::ReadBytes(P("stub.exe")), "\"X\" placeholder"},
      {"cut short", Bytes(setup.begin(), setup.end() - 10), "does not fit the file"},
      {"cut into the stub", Bytes(setup.begin(), setup.begin() + 0x300), "not below the file size"},
      {"trailing bytes",
       [&] {
         // One byte past block 2's end.
         Bytes b = setup;
         b.push_back(0);
         return b;
       }(),
       "neither payload nor a signature"},
      {"slot inside the image",
       [&] {
         Bytes b = setup;
         // A stub size of 0x300, smaller than the real stub, points the payload into the launcher
         // image.
         detail::StoreLE32(&b[slot], 0x300);
         return b;
       }(),
       "inside the launcher image"},
      {"payload byte",
       [&] {
         Bytes b = setup;
         // The third-last byte lies in block 2's entry data, so only the checksum can catch it.
         b[b.size() - 3] ^= 0x20;
         return b;
       }(),
       "Bad checksum"},
  };
  // Each damaged file must give exit 1 and name what the launcher would misread.
  for (const Case& c : cases) {
    const std::string path = dir.Write("check.exe", c.file);
    const auto r = RunKqpackWith({"verify", path, "-q"});
    EXPECT_EQ(r.code, 1) << c.what;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
  }
}

}  // namespace
}  // namespace kq
