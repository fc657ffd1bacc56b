// Work bounded by input: an entry whose decoder needs input the entry does
// not have is damaged data, reported at once by t, x, p and verify, however
// large the expanded size it declares.
#include <gtest/gtest.h>

#include <random>

#include "../common/ArchiveBuilder.h"
#include "KqpackFixture.h"
#include "PeStub.h"
#include "archive/ExpansionEngine.h"
#include "archive/InstCompress.h"
#include "codecs/lh5/Lh5Encode.h"
#include "codecs/lzh1/Lzh1Encode.h"
#include "runtime/MemoryStream.h"
#include "tools/setupbuilder/SetupImage.h"

namespace kq {
namespace {

using test::ArchiveBuilder;
using test::Bytes;
using test::Case;
using test::Scene;
using test::Text;

constexpr int32_t kGiB = 1 << 30;
constexpr int32_t kLargest = 0x7FFFFFFF;

// An archive of one compressed entry with the data given and the sizes and
// checksum it claims.
Bytes OneEntry(const std::string& id, uint8_t method, const Bytes& data, int32_t expanded,
               int32_t checksum = 0) {
  return ArchiveBuilder(id).Entry({"bomb.bin", data, method, expanded, checksum}).Build();
}

// A valid LH5 archive of three files whose last entry claims 1 MiB more than
// it holds (one bit of its ExpandedSize flipped).
Bytes GrownArchive() {
  Bytes text(79082);
  std::mt19937 random(5);
  for (uint8_t& b : text) b = "abc de\n"[random() % 7];
  Bytes archive = WriteArchive(
      {{"a.txt", Bytes(300, 'a')}, {"b.txt", Bytes(500, 'b')}, {"c.txt", text}}, {kMethodLh5});
  size_t at = ArchiveHeader::kSize;
  for (int i = 0; i < 2; ++i) {
    const auto record = EntryHeader::Parse(*reinterpret_cast<EntryHeader::Bytes*>(&archive[at]));
    at += EntryHeader::kSize + record.NameLength + record.CompressedSize;
  }
  archive[at + 8 + 2] ^= 0x10;  // ExpandedSize, bit 20
  return archive;
}

TEST(KqpackBombs, EntriesThatNeedInputTheyDoNotHaveAreDamagedDataAndCostNothing) {
  test::TempDir dir;
  const auto common = [](Scene& s) {
    s.Raw("lh5.kqa", OneEntry("LH5", kMethodLh5, {}, kGiB));
    ArchiveBuilder many("LH5");
    for (int i = 0; i < 1000; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "bomb%04d.bin", i);
      many.Entry({name, {}, kMethodLh5, kGiB, 0});
    }
    s.Raw("many.kqa", many.TotalSize(kLargest).Build());
    s.Raw("lzh1.kqa", OneEntry("LZH", kMethodLzh1, {0x12, 0x34}, kLargest));
    s.Raw("grown.kqa", GrownArchive());
  };
  const std::string lh5Message =
      "bomb.bin: Damaged data: the decoder needs more input than the entry's 0 data bytes, "
      "after 0 of 1073741824 bytes";
  test::RunSceneCases(
      dir,
      {
          {"t of 1 GiB from no data", {}, {"t", "%/lh5.kqa", "-q"}, 1, lh5Message},
          {"x of 1 GiB from no data",
           {},
           {"x", "%/lh5.kqa", "-C", "%/out", "-q"},
           1,
           lh5Message,
           {"out"}},
          {"p of 1 GiB from no data", {}, {"p", "%/lh5.kqa", "bomb.bin"}, 1, lh5Message},
          {"t of a thousand of them",
           {},
           {"t", "%/many.kqa", "-q"},
           1,
           "bomb0999.bin: Damaged data"},
          {"x of a thousand of them",
           {},
           {"x", "%/many.kqa", "-C", "%/out", "-q"},
           1,
           "bomb0999.bin: Damaged data",
           {"out"}},
          {"t of 2 GiB from 2 LZH1 bytes",
           {},
           {"t", "%/lzh1.kqa", "-q"},
           1,
           "the decoder needs more input than the entry's 2 data bytes"},
          {"t of an entry grown by one bit",
           {},
           {"t", "%/grown.kqa", "-q"},
           1,
           "c.txt: Damaged data"},
          {"x of an entry grown by one bit",
           {},
           {"x", "%/grown.kqa", "-C", "%/out", "-q"},
           1,
           "c.txt: Damaged data",
           {"out", "out/a.txt", "out/b.txt"}},
      },
      common);
}

// The launcher's path is unchanged: only a component asked to stop does.
TEST(KqpackBombs, TheComponentDecodesZeroBitsUnlessAskedToStop) {
  for (const uint8_t method : {kMethodLzh1, kMethodLh5}) {
    SCOPED_TRACE(static_cast<int>(method));
    const Bytes archive = OneEntry(std::string(kMethodIds[method]), method, {}, 100);
    TKQInstCompress component;
    TMemoryStream in(archive);
    TMemoryStream out;
    try {
      component.ExpandStream(in, out, "bomb.bin");  // the checksum judges what zeros decode to
    } catch (const EInputOverrun&) {
      ADD_FAILURE() << "stopped without being asked";
    } catch (const Exception&) {
    }
    EXPECT_GE(out.Bytes().size(), 100u);
    component.StopAtInputOverrun = true;
    TMemoryStream again(archive);
    EXPECT_THROW(component.ExpandStream(again, out, "bomb.bin"), EInputOverrun);
  }
}

TEST(KqpackBombs, VerifyRefusesAnEngineThatClaimsMoreThanItHolds) {
  test::TempDir dir;
  const Bytes engine(3000, 'E');
  const Bytes block1 = ArchiveBuilder("LH5")
                           .Entry({kEngineEntryName, Lh5Encode(engine), kMethodLh5, kLargest,
                                   static_cast<int32_t>(ByteSum(engine))})
                           .Build();
  const Bytes block2 = WriteArchive({{"p.txt", Bytes(10, 'p')}}, {kMethodLh5});
  const std::string setup =
      dir.Write("setup.exe", BuildSetupImage(test::MakePeStub(), block1, block2));
  const test::RunResult r = test::RunKqpackWith({"verify", setup, "-q"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Installer\\KQInstall.exe: Damaged data"), std::string::npos) << r.err;
}

// The decoders read a little past the end of valid streams (LH5 two bytes,
// LZH1 one); the check must leave every valid stream alone.
TEST(KqpackBombs, ValidStreamsOfEverySizePass) {
  test::TempDir dir;
  std::mt19937 random(11);
  for (const uint8_t method : {kMethodLzh1, kMethodLh5}) {
    std::vector<MemoryEntry> entries;
    for (int n = 0; n < 400; ++n) {
      const size_t size = n < 300 ? static_cast<size_t>(n) : random() % 40000;
      Bytes content(size);
      const int kind = n % 3;
      for (uint8_t& b : content) {
        b = kind == 0   ? static_cast<uint8_t>(random())
            : kind == 1 ? static_cast<uint8_t>("aab c\n"[random() % 6])
                        : 0;
      }
      entries.push_back({"f" + std::to_string(n), content});
    }
    const std::string archive = dir.Write("valid.kqa", WriteArchive(entries, {method}));
    const test::RunResult r = test::RunKqpackWith({"t", archive, "-q"});
    EXPECT_EQ(r.code, 0) << kMethodIds[method] << ": " << r.err.substr(0, 500);
  }
}

}  // namespace
}  // namespace kq
