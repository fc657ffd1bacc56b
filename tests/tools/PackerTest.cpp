// The packer at scale: every level of every method round trips through the
// reader, the archive does not depend on the number of threads, the same
// tree gives the same bytes, and what the format cannot hold is refused
// before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>

#include "KqpackFixture.h"
#include "PeStub.h"
#include "SetupFileFixture.h"
#include "archive/InstCompress.h"
#include "codecs/lzh1/Lzh1Encode.h"
#include "runtime/MemoryStream.h"
#include "tools/archivewriter/ArchiveWriter.h"

namespace kq {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Text-like lines, a stretch of noise and a long zero run across the first
// piece boundary (kEncodePieceSize), so matches, RLE runs and the LZH1 and
// LH5 history all meet the boundary.
Bytes PiecesSample() {
  // The fixed seed makes the sample, and so every archive built from it, the same on each run.
  std::mt19937 rng(7);
  Bytes b;
  // Lines stop within 3000 bytes of kEncodePieceSize, so the 6000-byte zero run that follows
  // always crosses the first piece boundary, with at least 3000 zeros on each side.
  while (b.size() < kEncodePieceSize - 3000) {
    const std::string line = "entry " + std::to_string(rng() % 500) + " of the setup payload\n";
    b.insert(b.end(), line.begin(), line.end());
  }
  // The zero run feeds RLE runs and long matches; the 700 bytes of 0x94 give a run of a byte other
  // than zero right after it.
  b.insert(b.end(), 6000, 0x00);
  b.insert(b.end(), 700, 0x94);
  // Random bytes leave matches little to find, so the encoders must also handle data they cannot
  // shrink.
  for (int i = 0; i < 20000; ++i) b.push_back(static_cast<uint8_t>(rng()));
  // Needs b to hold at least 200000 bytes by now. The copy of the opening stretch at the end gives
  // repeats from far back, across the boundary.
  const Bytes head(b.begin(), b.begin() + 200000);
  b.insert(b.end(), head.begin(), head.end());
  return b;
}

// ExpandFile reads by path, so the archive is first written into the temporary folder, over the
// one written before. The named entry is then expanded into memory.
Bytes Expand(const test::TempDir& dir, const Bytes& archive, const std::string& name) {
  const std::string path = dir.Write("archive.kq", archive);
  TKQInstCompress component;
  TMemoryStream out;
  component.ExpandFile(path, out, name);
  return out.Bytes();
}

// Each entry must come back unchanged through the component that installs archives, not only
// through the writer's own code.
TEST(Packer, EveryLevelOfEveryMethodRoundTripsThroughTheReader) {
  test::TempDir dir;
  const Bytes big = PiecesSample();
  const std::vector<MemoryEntry> entries = {
      {"big.bin", big}, {"small.txt", Bytes(3000, 'a')}, {"one", {0x94}}};
  for (uint8_t method : {kMethodRle, kMethodLzh1, kMethodLh5}) {
    for (int level = kFastestLevel; level <= kSmallestLevel; ++level) {
      // RLE runs once, at kDefaultLevel; the other methods run every level from kFastestLevel to
      // kSmallestLevel.
      if (method == kMethodRle && level != kDefaultLevel) continue;  // RLE has no levels
      SCOPED_TRACE(std::string(kMethodIds[method]) + " -" + std::to_string(level));
      WriterOptions options;
      options.method = method;
      options.level = level;
      const Bytes archive = WriteArchive(entries, options);
      for (const MemoryEntry& e : entries) EXPECT_TRUE(Expand(dir, archive, e.name) == e.content);
    }
  }
}

TEST(Packer, ArchiveIsTheSameForAnyNumberOfThreads) {
  const Bytes sample = PiecesSample();
  std::vector<MemoryEntry> entries = {{"a.txt", Bytes(5000, 'x')}, {"big.bin", sample}};
  // Entry i takes sample bytes from i*7000 up to i*9000+100. For example, i=0 gives 100 bytes and
  // i=5 gives 10100 bytes starting at 35000. The slices overlap, and sizes vary between entries.
  for (int i = 0; i < 6; ++i) {
    entries.push_back({"f" + std::to_string(i),
                       Bytes(sample.begin() + i * 7000, sample.begin() + i * 9000 + 100)});
  }
  // An empty entry makes sure a worker given nothing to encode still yields the same bytes.
  entries.push_back({"empty", {}});
  for (uint8_t method : {kMethodRle, kMethodLzh1, kMethodLh5}) {
    for (int level : {1, 9}) {
      if (method == kMethodRle && level != 1) continue;
      SCOPED_TRACE(std::string(kMethodIds[method]) + " -" + std::to_string(level));
      WriterOptions options;
      options.method = method;
      options.level = level;
      // The single-thread archive is the baseline that every other thread count must match byte
      // for byte.
      options.threads = 1;
      const Bytes one = WriteArchive(entries, options);
      for (unsigned threads : {2u, 3u, 8u}) {
        options.threads = threads;
        EXPECT_TRUE(WriteArchive(entries, options) == one) << threads << " threads";
      }
    }
  }
}

// The writer joins the LZH1 parses of its pieces as the codec does, and the
// seam across a piece boundary costs nothing against one pass over the whole
// entry: no level writes more than its single-pass parse would.
TEST(Packer, Lzh1PiecesJoinAsTheCodecDoesAndCostNothingAtTheSeams) {
  const Bytes sample = PiecesSample();
  for (int level : {1, 5, 9}) {
    SCOPED_TRACE("-" + std::to_string(level));
    WriterOptions options;
    options.method = kMethodLzh1;
    options.level = level;
    options.threads = 2;
    const Bytes archive = WriteArchive({{"big.bin", sample}}, options);
    EntryHeader::Bytes recordBytes;
    // The first entry's record starts 21 bytes into the archive, the same offset the other tests
    // here read.
    std::copy_n(archive.begin() + 21, EntryHeader::kSize, recordBytes.begin());
    const EntryHeader record = EntryHeader::Parse(recordBytes);
    ASSERT_EQ(record.Method, kMethodLzh1);
    // The compressed data follows the fixed-size record and the entry's name.
    const auto data = archive.begin() + 21 + EntryHeader::kSize + record.NameLength;
    const Bytes written(data, data + record.CompressedSize);
    // With two threads, the pieces are encoded apart, yet the joined result must equal the codec's
    // own output for the whole entry.
    EXPECT_TRUE(written == Lzh1Encode(sample, level));
    // Passing the entry's full size as the third argument asks for one pass. The piecewise output
    // may be smaller than that, never larger.
    EXPECT_LE(written.size(), Lzh1Encode(sample, level, sample.size()).size());
  }
}

// Incompressible data of several pieces is stored, and the archive holds no
// trace of the compressed attempt; a locked entry keeps its method.
TEST(Packer, LargeIncompressibleEntriesAreStoredUnlessLocked) {
  test::TempDir dir;
  std::mt19937 rng(3);
  // Two full pieces plus 12345 bytes make three pieces, so the choice to store covers an entry
  // split across workers.
  Bytes noise(2 * kEncodePieceSize + 12345);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
  for (uint8_t method : {kMethodLzh1, kMethodLh5, kMethodRle}) {
    SCOPED_TRACE(kMethodIds[method]);
    WriterOptions options;
    options.method = method;
    options.level = 1;
    const Bytes archive = WriteArchive({{"noise.bin", noise}, {"z", Bytes(10, 'z')}}, options);
    EntryHeader::Bytes recordBytes;
    std::copy_n(archive.begin() + 21, EntryHeader::kSize, recordBytes.begin());
    const EntryHeader record = EntryHeader::Parse(recordBytes);
    EXPECT_EQ(record.Method, kMethodStored);
    // The stored size equals the input size, so none of the compressed attempt's bytes remain.
    EXPECT_EQ(record.CompressedSize, static_cast<int32_t>(noise.size()));
    EXPECT_TRUE(Expand(dir, archive, "noise.bin") == noise);
    // The small entry after it still expands, so the writer's position after the stored entry is
    // right.
    EXPECT_TRUE(Expand(dir, archive, "z") == Bytes(10, 'z'));

    // A key with scramble set locks the entry; then the method must stay as chosen even though the
    // data does not shrink.
    options.key = 77;
    options.scramble = true;
    const Bytes locked = WriteArchive({{"noise.bin", noise}}, options);
    // Byte 16 of the first record is the method byte.
    EXPECT_EQ(locked[21 + 16], method);
    const std::string path = dir.Write("locked.kq", locked);
    TKQInstCompress component;
    // The reader needs the same key, 77, to undo the scramble.
    component.Key = 77;
    TMemoryStream out;
    component.ExpandFile(path, out, "noise.bin");
    EXPECT_TRUE(out.Bytes() == noise);
  }
}

TEST(Packer, LimitsOfTheFormatAreRefusedWithTheLimitAndTheEntryNamed) {
  // The largest int32 value: any entry size, and the sum of all entries, must stay within it.
  const int64_t kMax = 0x7FFFFFFF;
  struct Case {
    const char* what;
    std::vector<EntryPlan> entries;
    const char* message;
  } cases[] = {
      {"entry of 2 GiB",
       {{"huge.bin", kMax + 1}},
       "huge.bin: 2147483648 bytes; an entry holds at most 2147483647"},
      {"entries of 2 GiB in all",
       {{"a.bin", kMax / 2 + 1}, {"b.bin", kMax / 2 + 1}},
       "b.bin: with this file the entries hold 2147483648 bytes"},
      {"name of 32,768 bytes", {{std::string(32768, 'n'), 1}}, "the name is 32768 bytes"},
  };
  // CheckArchiveLimits judges the planned sizes and names alone, before any byte is read or
  // written.
  for (const Case& c : cases) {
    try {
      CheckArchiveLimits(c.entries);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const EArchiveWriteError& e) {
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << c.what << ": " << e.Message();
    }
  }
  // The sizes sum to exactly kMax, and the name is one byte under the refused 32768, so each limit
  // is met exactly without being passed.
  const std::vector<EntryPlan> justFits = {{"a", kMax - 1}, {"b", 1}, {std::string(32767, 'n'), 0}};
  EXPECT_NO_THROW(CheckArchiveLimits(justFits));

  // The archive's own size: detected as it passes the limit.
  TMemoryStream out;
  WriterOptions options;
  options.method = kMethodStored;
  // 900 bytes fit under 1000 and a second 900 do not, so the error must name the second entry.
  options.sizeLimit = 1000;
  ArchiveWriter writer(out, options);
  writer.Add("first.bin", Bytes(900, 'f'));
  writer.Add("second.bin", Bytes(900, 's'));
  try {
    writer.Finish();
    ADD_FAILURE() << "an archive past its limit was finished";
  } catch (const EArchiveWriteError& e) {
    EXPECT_NE(e.Message().find("second.bin: with this entry the archive passes 1000 bytes"),
              std::string::npos)
        << e.Message();
  }
}

class PackerFiles : public ::testing::Test {
 protected:
  // Resolves a name inside the test's temporary folder.
  std::string P(const std::string& name) const { return (dir.Path() / name).string(); }
  test::TempDir dir;
};

// Sparse files make the large inputs cheap: nothing is read before the
// refusal, and no archive is left behind.
TEST_F(PackerFiles, KqpackRefusesFilesPastTheLimitsBeforeWritingAnything) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, int64_t>> files;
    const char* message;
  } cases[] = {
      {"a file of 2 GiB", {{"huge.bin", 0x80000000ll}}, "huge.bin: 2147483648 bytes"},
      {"files of 2 GiB in all",
       {{"a.bin", 0x40000000ll}, {"b.bin", 0x40000000ll}},
       "the entries hold 2147483648 bytes"},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty input folder, so the files of the case before do not add to
    // the sum.
    fs::remove_all(P("in"));
    fs::create_directories(P("in"));
    for (const auto& [name, size] : c.files) {
      std::ofstream(P("in/" + name)).close();
      // Resizing an empty file makes it sparse, so gigabyte inputs cost no disk writes.
      fs::resize_file(P("in/" + name), static_cast<uintmax_t>(size));
    }
    // The refusal must come with exit code 1, and the message must give both the size and the
    // limit 2147483647.
    const auto r = test::RunKqpackWith({"a", P("out.kq"), P("in/"), "-q"});
    EXPECT_EQ(r.code, 1) << c.what;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find("2147483647"), std::string::npos) << c.what << ": " << r.err;
    EXPECT_FALSE(fs::exists(P("out.kq"))) << c.what;
    // Only the "in" folder may remain in the temporary folder, so the count is 1.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1)
        << c.what << ": something was left behind";
  }
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // The previous value is kept so the destructor can put it back. Without one, the destructor
  // unsets the variable. name_ is kept as a pointer, so the name must outlive the object.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Builds the tree with the folders created in the given order and every file
// stamped `when`.
void MakeTree(const fs::path& root, const std::vector<std::string>& order,
              fs::file_time_type when) {
  // Folders are made in the order given, so directory order on disk can differ between two trees
  // with the same contents.
  for (const std::string& folder : order) {
    fs::create_directories(root / folder);
    test::WriteText(root / folder / "readme.txt", "Folder " + folder + "\n");
    test::WriteText(root / folder / ("data-" + folder + ".bin"), std::string(5000, folder[0]));
  }
  // Every entry is restamped after all writes, folders included, because adding files would change
  // a folder's time.
  for (const auto& e : fs::recursive_directory_iterator(root)) fs::last_write_time(e.path(), when);
}

TEST_F(PackerFiles, SameTreeGivesTheSameArchiveAndSetupFile) {
  // 2001-09-09 01:46:40 UTC: earlier than both trees' file times.
  const ScopedEnv epoch("SOURCE_DATE_EPOCH", "1000000000");
  // A zone other than UTC shows that the stamp does not follow the local zone.
  const ScopedEnv zone("TZ", "America/New_York");
  const auto now = fs::file_time_type::clock::now();
  // The two trees differ in folder creation order, file times and thread count (1 against 3). Only
  // their contents match.
  MakeTree(P("one"), {"b", "a", "c/d", "c"}, now - std::chrono::hours(30));
  MakeTree(P("two"), {"c", "c/d", "a", "b"}, now - std::chrono::hours(2000));
  dir.Write("stub.exe", test::MakePeStub());
  dir.Write("engine.exe", test::MakePeProgram());
  fs::last_write_time(P("engine.exe"), now);
  for (const char* tree : {"one", "two"}) {
    ASSERT_EQ(test::RunKqpackWith({"a", P(std::string(tree) + ".kq"), P(std::string(tree) + "/"),
                                   "-q", "--threads", tree[0] == 'o' ? "1" : "3"})
                  .code,
              0);
    SetupFileOptions options =
        test::SetupOptions(dir, "stub.exe", tree, std::string(tree) + ".exe");
    // The setup file is built with default writer options for both trees.
    options.writer = {};
    BuildSetupFile(options);
  }
  EXPECT_TRUE(test::ReadBytes(P("one.kq")) == test::ReadBytes(P("two.kq")));
  EXPECT_TRUE(test::ReadBytes(P("one.exe")) == test::ReadBytes(P("two.exe")));
  // The stamps are the epoch in UTC, whatever the time zone: 2001-09-09 01:46:40.
  const Bytes archive = test::ReadBytes(P("one.kq"));
  const uint32_t stamp = static_cast<uint32_t>(detail::LoadLE32(&archive[21 + 2]));
  // The stamp uses the DOS layout: date in the high half, time in the low half. Year 2001 is
  // stored as 21 years since 1980, month 9 and day 9. The time 01:46:40 is stored as hour 1,
  // minute 46 and seconds halved to 20.
  EXPECT_EQ(stamp, (21u << 9 | 9u << 5 | 9u) << 16 | (1u << 11 | 46u << 5 | 20u));

  // Without the variable, the dates are the files' own, and the archives differ.
  ::unsetenv("SOURCE_DATE_EPOCH");
  ASSERT_EQ(test::RunKqpackWith({"a", P("three.kq"), P("one/"), "-q"}).code, 0);
  EXPECT_FALSE(test::ReadBytes(P("three.kq")) == test::ReadBytes(P("one.kq")));
}

TEST_F(PackerFiles, KqpackTakesLevelsAndThreads) {
  test::WriteText(P("in/text.txt"), std::string(200000, 'q') + "end");
  for (const char* level : {"-1", "-5", "-9"}) {
    const auto r = test::RunKqpackWith({"a", P("out.kq"), P("in/"), level, "--threads", "2", "-q"});
    EXPECT_EQ(r.code, 0) << level << ": " << r.err;
    // The "t" command reads the archive back and must succeed at each level.
    EXPECT_EQ(test::RunKqpackWith({"t", P("out.kq"), "-q"}).code, 0) << level;
  }
  struct Case {
    std::vector<std::string> options;
    const char* message;
  } cases[] = {
      {{"-1", "-9"}, "give one compression level"},
      {{"--threads", "0"}, "not a number of threads"},
      {{"--threads", "x"}, "not a number of threads"},
      {{"-0"}, "unknown option '-0'"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"a", P("bad.kq"), P("in/")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto r = test::RunKqpackWith(args);
    // Bad options exit with code 2, apart from the 1 given for refused input, and leave no archive
    // behind.
    EXPECT_EQ(r.code, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(P("bad.kq")));
  }
}

}  // namespace
}  // namespace kq
