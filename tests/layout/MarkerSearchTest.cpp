// The payload search over a stream: the offset it finds, why it decided, and
// where the deciding marker lies.
#include <gtest/gtest.h>

#include "layout/MarkerSearch.h"
#include "layout/SetupLayout.h"
#include "runtime/LittleEndian.h"
#include "runtime/MemoryStream.h"
#include "tests/layout/MarkerSearchCases.h"

namespace kq::test {
namespace {

class MarkerSearchTable : public ::testing::TestWithParam<MarkerSearchCase> {};

// Each table case runs one search for the setup marker. The search must also report the size of
// the whole stream it was given.
TEST_P(MarkerSearchTable, DecidesAndSaysWhy) {
  const MarkerSearchCase& c = GetParam();
  TMemoryStream file(c.file);
  const MarkerSearch search = SearchForMarker(file, SetupMarker());
  EXPECT_EQ(search.Offset(), c.offset);
  EXPECT_EQ(search.verdict, c.verdict);
  EXPECT_EQ(search.markerAt, c.markerAt);
  EXPECT_EQ(search.fileSize, static_cast<int64_t>(c.file.size()));
}

// Test names come from the case names, so each name in the table must be unique and a valid gtest
// parameter name.
INSTANTIATE_TEST_SUITE_P(Cases, MarkerSearchTable, ::testing::ValuesIn(MarkerSearchCases()),
                         [](const auto& param) { return std::string(param.param.name); });

// The file is all 'a' except for another eight-byte marker at 500, with 1000 stored little-endian
// after it at 508. Only a search for that marker finds the offset.
TEST(MarkerSearch, UsesTheMarkerItIsGiven) {
  std::vector<uint8_t> file(3000, 'a');
  const std::string other = "OTHERMRK";
  std::copy(other.begin(), other.end(), file.begin() + 500);
  detail::StoreLE32(&file[508], 1000);
  TMemoryStream stream(file);
  EXPECT_EQ(SearchForMarker(stream, other).Offset(), 1000);
  EXPECT_EQ(SearchForMarker(stream, SetupMarker()).verdict, MarkerVerdict::kNoMarker);
}

TEST(SetupLayout, MarkerIsFormedAtRunTime) {
  EXPECT_EQ(SetupMarker(), "KQI_SIZE");
  EXPECT_EQ(SetupMarker().size(), static_cast<size_t>(kMarkerLength));
}

// ReadBlockLength reads four little-endian bytes as a signed value: 10 27 00 00 is 0x2710 = 10000,
// and FF FF FF FF is -1. Bytes missing at the end read as zero and clear complete.
TEST(SetupLayout, BlockLengthReadsMissingBytesAsZero) {
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t value;
    bool complete;
  };
  const Case cases[] = {
      {{0x10, 0x27, 0x00, 0x00, 0xEE}, 10000, true},
      {{0xFF, 0xFF, 0xFF, 0xFF}, -1, true},
      {{0x10, 0x27}, 10000, false},
      {{}, 0, false},
  };
  for (const Case& c : cases) {
    TMemoryStream stream(c.bytes);
    const BlockLength length = ReadBlockLength(stream);
    EXPECT_EQ(length.value, c.value);
    EXPECT_EQ(length.complete, c.complete);
    // The read consumes at most four bytes: 5 bytes leave position 4 with 0xEE unread, 2 bytes
    // leave 2, and none leaves 0.
    EXPECT_EQ(stream.Position(), std::min<int64_t>(4, std::ssize(c.bytes)));
  }
}

}  // namespace
}  // namespace kq::test
