// Every read of the archive and every write of the output fails once, in
// turn, for N = 1, 2, ... until the walk no longer reaches an Nth call. Each
// time the failure must surface as the exception that fits where it struck,
// and the output must hold only what was complete: whole entries before it
// and whole blocks of the entry under way.
#include <gtest/gtest.h>

#include <span>

#include "archive/InstCompress.h"
#include "codecs/lh5/Lh5Encode.h"
#include "codecs/lzh1/Lzh1Encode.h"
#include "codecs/rle/RleEncode.h"
#include "tests/common/ArchiveBuilder.h"
#include "tests/common/TestStreams.h"

namespace kq {
namespace {

using test::RawEntry;

constexpr int32_t kKey = 0x2468ACE1;
constexpr int64_t kEngineBlock = 8192;
constexpr int64_t kCopyPiece = TStream::kCopyPieceSize;

// Text-like content that the LZ methods compress well but not trivially.
std::vector<uint8_t> Content(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"setup ", "archive ",     "entry ",    "block ",
                                       "key ",   "checksum\r\n", "launcher ", "engine "};
  std::vector<uint8_t> out;
  while (out.size() < size) {
    seed = seed * 1103515245u + 12345u;
    const char* word = kWords[(seed >> 16) % std::size(kWords)];
    while (*word != '\0' && out.size() < size) out.push_back(static_cast<uint8_t>(*word++));
  }
  return out;
}

// Bytes with no pattern to find; LZH5 keeps them in blocks of their own.
std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
  std::vector<uint8_t> out(size);
  for (uint8_t& b : out) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return out;
}

struct PlannedEntry {
  const char* name;
  uint8_t method;
  size_t size;
  bool scrambled = false;
  size_t noise = 0;  // bytes of noise in the middle of the content
};

// Where an entry lies in the archive and in the expected output.
struct EntryPlace {
  PlannedEntry plan;
  int64_t recordAt, dataAt, dataEnd;
  int64_t outputAt, outputEnd;  // for the entries the walk expands
};

class FaultInjection : public ::testing::Test {
 protected:
  void SetUp() override {
    const PlannedEntry plan[] = {
        {"a", kMethodStored, 70000},  // two pieces of the stream copy
        {"a", kMethodRle, 20000},
        {"b", kMethodLh5, 3000},  // another name: stepped over, never
                                  // read
        {"a", kMethodLzh1, 20000},
        {"a", kMethodLh5, 30000},
        // Several input blocks and code tables: faults in the middle of an entry.
        {"a", kMethodLh5, 16384, false, 20000},
        {"a", kMethodLh5, 20000, true},
    };
    test::ArchiveBuilder builder("LH5");
    int64_t at = ArchiveHeader::kSize;
    for (const PlannedEntry& p : plan) {
      auto content = Content(p.size, static_cast<uint32_t>(places_.size()));
      const auto noise = Noise(p.noise, static_cast<uint32_t>(places_.size()));
      content.insert(content.begin() + static_cast<std::ptrdiff_t>(p.size / 2), noise.begin(),
                     noise.end());
      std::vector<uint8_t> data = p.method == kMethodRle    ? RleEncode(content)
                                  : p.method == kMethodLzh1 ? Lzh1Encode(content)
                                  : p.method == kMethodLh5  ? Lh5Encode(content)
                                                            : content;
      if (p.scrambled) ScrambleWithKey(data, kKey);
      builder.Entry({p.name, data, p.method, static_cast<int32_t>(content.size()),
                     EntryChecksum(ByteSum(content), p.scrambled, kKey),
                     p.scrambled ? kLockScrambled : kLockNone});
      EntryPlace place{p, at, at + EntryHeader::kSize + 1, 0, -1, -1};
      place.dataEnd = place.dataAt + static_cast<int64_t>(data.size());
      at = place.dataEnd;
      if (std::string(p.name) == "a") {
        place.outputAt = static_cast<int64_t>(expected_.size());
        expected_.insert(expected_.end(), content.begin(), content.end());
        place.outputEnd = static_cast<int64_t>(expected_.size());
      }
      places_.push_back(place);
    }
    archive_ = builder.Build();
    ASSERT_EQ(static_cast<int64_t>(archive_.size()), at);
  }

  // Expands "a"; returns the class name of what was raised, or nullptr.
  const char* Expand(TStream& archive, TStream& output) {
    TKQInstCompress component;
    component.Key = kKey;
    try {
      component.ExpandStream(archive, output, "a");
    } catch (const Exception& e) {
      return e.ClassName();
    }
    return nullptr;
  }

  // True when the failing call was never reached: the walk must then have
  // expanded everything.
  bool RanWithoutFault(bool failed, const char* raised, const std::vector<uint8_t>& output) const {
    if (failed) return false;
    EXPECT_EQ(raised, nullptr);
    EXPECT_EQ(output, expected_);
    return true;
  }

  // The output holds the expected bytes up to `length`.
  bool OutputIsExpectedUpTo(const std::vector<uint8_t>& output, int64_t length) const {
    return static_cast<int64_t>(output.size()) >= length && length <= std::ssize(expected_) &&
           std::equal(expected_.begin(), expected_.begin() + length, output.begin());
  }

  // The first entry whose record, name or data holds `position`; places_.size()
  // for the position after the last entry.
  size_t EntryAt(int64_t position) const {
    size_t i = 0;
    while (i < places_.size() && places_[i].dataEnd <= position) ++i;
    return i;
  }
  // Output of the entries that the walk completes before entry `i`.
  int64_t OutputBefore(size_t i) const {
    int64_t end = 0;
    for (size_t k = 0; k < i; ++k) end = std::max(end, places_[k].outputEnd);
    return end;
  }

  std::vector<uint8_t> archive_;
  std::vector<uint8_t> expected_;
  std::vector<EntryPlace> places_;
};

TEST_F(FaultInjection, EveryFailedReadOfTheArchive) {
  int failures = 0;
  for (int n = 1;; ++n) {
    ASSERT_LT(n, 500) << "the walk never stops reading";
    test::FailingStream archive(archive_);
    archive.failReadAt = n;
    TMemoryStream out;
    const char* raised = Expand(archive, out);
    const std::vector<uint8_t>& output = out.Bytes();
    if (RanWithoutFault(archive.Failed(), raised, output)) break;
    ++failures;
    SCOPED_TRACE("read " + std::to_string(n) + " at " + std::to_string(archive.failedAt));
    if (archive.failedAt == 0) {  // the header
      EXPECT_STREQ(raised, "EReadError");
      EXPECT_TRUE(output.empty());
      continue;
    }
    const size_t i = EntryAt(archive.failedAt);
    const int64_t before = OutputBefore(i);
    if (i == places_.size() || archive.failedAt < places_[i].dataAt) {
      // A record or name that cannot be read ends the walk quietly.
      EXPECT_EQ(raised, nullptr);
      EXPECT_EQ(static_cast<int64_t>(output.size()), before);
      EXPECT_TRUE(OutputIsExpectedUpTo(output, before));
      continue;
    }
    const EntryPlace& place = places_[i];
    ASSERT_GE(place.outputAt, 0) << "the data of a skipped entry was read";
    EXPECT_TRUE(OutputIsExpectedUpTo(output, before));
    const int64_t ofEntry = static_cast<int64_t>(output.size()) - before;
    if (place.plan.method == kMethodStored) {
      // The stream copy fails on the piece that came short.
      EXPECT_STREQ(raised, "EReadError");
      EXPECT_TRUE(OutputIsExpectedUpTo(output, std::ssize(output)));
      EXPECT_EQ(ofEntry % kCopyPiece, 0);
    } else if (place.plan.scrambled) {
      // Garbled input from a locked entry blames the key.
      EXPECT_STREQ(raised, "EInvalidKey");
    } else if (raised != nullptr && std::string(raised) == "ELZHBadDecodeTable") {
      // Raised inside the run: the pending block is not written.
      EXPECT_EQ(place.plan.method, kMethodLh5);
      EXPECT_EQ(ofEntry % kEngineBlock, 0);
    } else {
      // Missing input reads as the end or as zero bits; the run ends and the
      // checksum rule judges what it wrote.
      EXPECT_STREQ(raised, "EBadChecksum");
    }
  }
  EXPECT_GT(failures, 20);
}

TEST_F(FaultInjection, EveryFailedWriteOfTheOutput) {
  int failures = 0;
  for (int n = 1;; ++n) {
    ASSERT_LT(n, 500) << "the walk never stops writing";
    TMemoryStream archive(archive_);
    test::FailingStream out;
    out.failWriteAt = n;
    const char* raised = Expand(archive, out);
    const std::vector<uint8_t>& output = out.Bytes();
    if (RanWithoutFault(out.Failed(), raised, output)) break;
    ++failures;
    SCOPED_TRACE("write " + std::to_string(n));
    EXPECT_STREQ(raised, "EWriteError");
    EXPECT_EQ(out.writes, n) << "written after the failure";
    const auto length = std::ssize(output);
    EXPECT_TRUE(OutputIsExpectedUpTo(output, length));
    // The entry that was being written: whole blocks of it, or none.
    auto place = std::find_if(places_.begin(), places_.end(),
                              [&](const EntryPlace& p) { return length < p.outputEnd; });
    ASSERT_NE(place, places_.end());
    const int64_t block = place->plan.method == kMethodStored ? kCopyPiece : kEngineBlock;
    EXPECT_EQ((length - place->outputAt) % block, 0)
        << place->plan.name << " " << +place->plan.method;
  }
  EXPECT_GT(failures, 10);
}

}  // namespace
}  // namespace kq
