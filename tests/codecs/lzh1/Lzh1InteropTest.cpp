// Interoperability with the LHA tools: our streams wrapped as -lh1- entries
// must expand byte-exact with lhasa, whose decoder shares no code with ours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/lzh1/Lzh1Encode.h"
#include "tests/codecs/lzh1/Lzh1TestData.h"
#include "tests/common/TempDir.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/LhaFile.h"

namespace kq {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace lzh1test;

// Local to this file and separate from kq::test::Sample.
struct Sample {
  std::string name;
  Bytes data;
};

std::vector<Sample> Samples() {
  std::vector<Sample> samples = {
      {"empty", {}},
      {"one byte", {0x5A}},
      {"runs", RunBytes(60000, 31)},
      {"random", RandomBytes(30000, 32)},
      {"text", TextBytes(80000, 33)},
      // Over 32,454 symbols: the tree is rebuilt many times.
      {"long enough to rebuild the tree", RandomBytes(200000, 34)},
  };
  // WindowsDll here returns an optional, and the DLL sample is added only when it is present.
  if (auto dll = WindowsDll()) samples.push_back({"windows dll", *dll});
  return samples;
}

TEST(Lzh1InteropTest, LhasaExpandsOurStreams) {
  if (!test::HaveTool("lhasa")) GTEST_SKIP() << "lhasa is not installed";
  test::TempDir dir;
  for (const Sample& s : Samples()) {
    // Header levels 0 and 2, written to one archive path that each pass overwrites.
    for (int headerLevel : {0, 2}) {
      const auto archive = dir.Path() / "test.lzh";
      // The plain data goes to MakeLhaArchive with the stream, so the header can carry its size
      // and CRC.
      test::WriteFileBytes(archive, test::MakeLhaArchive("-lh1-", "data.bin", s.data,
                                                         Lzh1Encode(s.data), headerLevel));
      Bytes printed;
      // "pq" prints the member to stdout, which is captured into printed.
      EXPECT_EQ(test::RunCommand("lhasa pq " + test::ShellQuote(archive), &printed), 0) << s.name;
      EXPECT_TRUE(printed == s.data) << s.name << ", header level " << headerLevel;
      // lhasa's test mode checks the CRC-16 as well.
      EXPECT_EQ(test::RunCommand("lhasa tq " + test::ShellQuote(archive)), 0) << s.name;
    }
  }
}

TEST(Lzh1InteropTest, LhasaExpandsEveryLevel) {
  if (!test::HaveTool("lhasa")) GTEST_SKIP() << "lhasa is not installed";
  test::TempDir dir;
  for (const Sample& s : Samples()) {
    // Every encoder level with the default header level; only test mode is run here.
    for (int level = kFastestLevel; level <= kSmallestLevel; ++level) {
      const auto archive = dir.Path() / "level.lzh";
      test::WriteFileBytes(
          archive, test::MakeLhaArchive("-lh1-", "data.bin", s.data, Lzh1Encode(s.data, level)));
      EXPECT_EQ(test::RunCommand("lhasa tq " + test::ShellQuote(archive)), 0)
          << s.name << ", level " << level;
    }
  }
}

}  // namespace
}  // namespace kq
