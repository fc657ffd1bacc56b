// Interoperability with independent LHA tools: lh5 data made by `lha` decodes
// through our decoder, and our encoder's output decodes with lhasa and 7-Zip.
#include <gtest/gtest.h>

#include <optional>

#include "Lh5TestData.h"
#include "archive/InstCompress.h"
#include "codecs/lh5/Lh5Encode.h"
#include "runtime/MemoryStream.h"
#include "tests/common/ArchiveBuilder.h"
#include "tests/common/TempDir.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/LhaFile.h"

namespace kq::test {
namespace {

// Parameterised over RoundTripSamples; every TEST_P below runs once for each sample, with the
// sample's name as the test suffix.
class Lh5Interop : public ::testing::TestWithParam<Sample> {};

// The raw lh5 data that `lha` makes for a sample, or nothing when it chose
// another method (it stores data that does not shrink).
std::optional<LhaEntry> CompressWithLha(const TempDir& dir, const std::vector<uint8_t>& input,
                                        int headerLevel = 2) {
  WriteFileBytes(dir.Path() / "sample.bin", input);
  // Starts from a fresh archive on every call, because the tests reuse one TempDir across header
  // levels and the check below expects exactly one member.
  std::filesystem::remove(dir.Path() / "out.lzh");
  // The header level digit joins the option letters directly, so level 2 gives "a2qo5".
  const std::string command = "cd " + ShellQuote(dir.Path()) + " && " + kLhaArchiver + " a" +
                              std::to_string(headerLevel) + "qo5 out.lzh sample.bin";
  if (RunCommand(command) != 0) throw std::runtime_error("lha failed");
  const auto entries = ReadLhaArchive(ReadFileBytes(dir.Path() / "out.lzh"));
  if (entries.size() != 1) throw std::runtime_error("lha made an unexpected archive");
  if (entries[0].method != "-lh5-") return std::nullopt;
  return entries[0];
}

TEST_P(Lh5Interop, LhaDataDecodesWithOurDecoder) {
  if (!HaveTool(kLhaArchiver)) GTEST_SKIP() << kLhaArchiver << " is not installed";
  const auto& input = GetParam().bytes;
  TempDir dir;
  const auto entry = CompressWithLha(dir, input);
  // lha may keep a sample in another method only when it is under 100 bytes or is the Random
  // sample; any other sample must come back as lh5.
  if (!entry) {
    EXPECT_TRUE(input.size() < 100 || GetParam().name == "Random")
        << "lha stored " << GetParam().name;
    return;
  }
  EXPECT_EQ(entry->originalSize, input.size());
  EXPECT_EQ(entry->crc, LhaCrc16(input));
  // DecodeLh5 gets the expected size from the test, not from the entry, so a wrong originalSize
  // above is caught separately.
  const auto r = DecodeLh5(entry->data, static_cast<int32_t>(input.size()));
  ASSERT_EQ(r.output.size(), input.size());
  EXPECT_TRUE(r.output == input);
  // The decoder must consume exactly lha's packed bytes, no fewer and no more.
  EXPECT_EQ(r.bytesConsumed, entry->data.size());
}

TEST_P(Lh5Interop, OurDataDecodesWithLhasaAnd7z) {
  const auto& input = GetParam().bytes;
  TempDir dir;
  // Our archive writer is tried with header levels 0 and 2, and each level gets its own file name.
  for (int level : {0, 2}) {
    SCOPED_TRACE("header level " + std::to_string(level));
    const auto archive = dir.Path() / ("ours" + std::to_string(level) + ".lzh");
    WriteFileBytes(archive, MakeLhaArchive("-lh5-", "sample.bin", input, Lh5Encode(input), level));
    std::vector<uint8_t> out;
    if (HaveTool("lhasa")) {
      // "t" tests the archive; "pq" prints the member to stdout, which is captured into out.
      EXPECT_EQ(RunCommand("lhasa t " + ShellQuote(archive)), 0);
      EXPECT_EQ(RunCommand("lhasa pq " + ShellQuote(archive), &out), 0);
      EXPECT_TRUE(out == input) << "lhasa gave " << out.size() << " bytes";
    }
    if (HaveTool("7z")) {
      EXPECT_EQ(RunCommand("7z x -so " + ShellQuote(archive), &out), 0);
      EXPECT_TRUE(out == input) << "7z gave " << out.size() << " bytes";
    }
    // GTEST_SKIP returns from the test, so with neither tool installed the test stops at the first
    // header level.
    if (!HaveTool("lhasa") && !HaveTool("7z")) GTEST_SKIP() << "neither lhasa nor 7z is installed";
  }
}

// Every level writes streams the independent decoders read.
TEST_P(Lh5Interop, EveryLevelDecodesWithLhasaAnd7z) {
  if (!HaveTool("lhasa") && !HaveTool("7z")) GTEST_SKIP() << "neither lhasa nor 7z is installed";
  const auto& input = GetParam().bytes;
  TempDir dir;
  // Every encoder level from kFastestLevel to kSmallestLevel inclusive, written with
  // MakeLhaArchive's default header level into one file that each pass overwrites.
  for (int level = kFastestLevel; level <= kSmallestLevel; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    const auto archive = dir.Path() / "level.lzh";
    WriteFileBytes(archive, MakeLhaArchive("-lh5-", "sample.bin", input, Lh5Encode(input, level)));
    std::vector<uint8_t> out;
    if (HaveTool("lhasa")) {
      EXPECT_EQ(RunCommand("lhasa pq " + ShellQuote(archive), &out), 0);
      EXPECT_TRUE(out == input) << "lhasa gave " << out.size() << " bytes";
    }
    if (HaveTool("7z")) {
      EXPECT_EQ(RunCommand("7z x -so " + ShellQuote(archive), &out), 0);
      EXPECT_TRUE(out == input) << "7z gave " << out.size() << " bytes";
    }
  }
}

// Test names come from Sample::name, so each new sample needs a unique name made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Samples, Lh5Interop, ::testing::ValuesIn(RoundTripSamples()),
                         [](const auto& p) { return p.param.name; });

TEST(Lh5Interop, LhaArchivesOfEveryHeaderLevelAreRead) {
  if (!HaveTool(kLhaArchiver)) GTEST_SKIP() << kLhaArchiver << " is not installed";
  TempDir dir;
  const auto text = TextBytes();
  for (int level : {0, 1, 2}) {
    SCOPED_TRACE("header level " + std::to_string(level));
    // The same TempDir serves all three levels; CompressWithLha clears out.lzh before each one.
    const auto entry = CompressWithLha(dir, text, level);
    // The text sample always compresses, so lha must choose lh5 here.
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->headerLevel, level);
    EXPECT_EQ(entry->name, "sample.bin");
    EXPECT_EQ(entry->originalSize, text.size());
    EXPECT_EQ(entry->crc, LhaCrc16(text));
    EXPECT_TRUE(DecodeLh5(entry->data, static_cast<int32_t>(text.size())).output == text);
  }
}

TEST(Lh5Interop, LhaDataExpandsThroughTheReader) {
  if (!HaveTool(kLhaArchiver)) GTEST_SKIP() << kLhaArchiver << " is not installed";
  TempDir dir;
  // The DLL is empty when none is installed, and that input is then skipped.
  for (const auto& input : {TextBytes(), WindowsDll()}) {
    if (input.empty()) continue;
    const auto entry = CompressWithLha(dir, input);
    ASSERT_TRUE(entry);
    // lha's raw lh5 data is rewrapped as an entry of our own archive format, with the byte-sum
    // checksum that this format checks.
    RawEntry e{"Installer\\KQInstall.exe", entry->data, kMethodLh5};
    e.expandedSize = static_cast<int32_t>(input.size());
    e.checksum = static_cast<int32_t>(ByteSum(input));
    // The same entry twice: the second is found only if the first was read to its end.
    const auto path = dir.Write("setup.spi", ArchiveBuilder("LH5").Entry(e).Entry(e).Build());
    TKQInstCompress reader;
    TMemoryStream output;
    // The name is asked in lower case while the entry is stored in mixed case, so the lookup must
    // ignore case.
    reader.ExpandFile(path, output, "installer\\kqinstall.exe");
    std::vector<uint8_t> expected = input;
    // Both entries match the name, so the expected output is the input written twice.
    expected.insert(expected.end(), input.begin(), input.end());
    EXPECT_TRUE(output.Bytes() == expected);
  }
}

}  // namespace
}  // namespace kq::test
