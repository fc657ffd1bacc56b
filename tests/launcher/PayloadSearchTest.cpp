#include <gtest/gtest.h>

#include "launcher/PayloadSearch.h"
#include "runtime/Exception.h"
#include "tests/launcher/CaseName.h"
#include "tests/launcher/ScratchDir.h"
#include "tests/launcher/SetupLayout.h"

namespace kq::testing {
namespace {

// A file of `size` filler bytes with the marker placed at each given offset,
// followed by the given slot bytes.
struct MarkerAt {
  size_t offset;
  Bytes slot;
};

Bytes Le32(int32_t value) {
  Bytes b(4);
  detail::StoreLE32(b.data(), static_cast<uint32_t>(value));
  return b;
}

Bytes FileWithMarkers(size_t size, const std::vector<MarkerAt>& markers) {
  Bytes file(size, 'a');
  for (const MarkerAt& m : markers) {
    Bytes text = Concat({ToBytes("KQI_SIZE"), m.slot});
    if (m.offset + text.size() > size) text.resize(size - m.offset);
    std::copy(text.begin(), text.end(), file.begin() + static_cast<std::ptrdiff_t>(m.offset));
  }
  return file;
}

struct SearchCase {
  const char* name;
  Bytes file;
  int32_t expected;
};
void PrintTo(const SearchCase& c, std::ostream* os) {
  *os << c.name;
}

class PayloadSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(PayloadSearch, FindsTheAnnouncedOffset) {
  ScratchDir dir;
  const std::string path = dir / "setup.exe";
  WriteFileBytes(path, GetParam().file);
  EXPECT_EQ(FindPayloadOffset(path), GetParam().expected);
}

constexpr size_t kChunk = kSearchChunkSize;

INSTANTIATE_TEST_SUITE_P(
    Cases, PayloadSearch,
    ::testing::Values(
        SearchCase{"MarkerNearTheStart", FileWithMarkers(5000, {{100, Le32(3000)}}), 3000},
        SearchCase{"SlotJustBelowTheFileSize", FileWithMarkers(5000, {{100, Le32(4999)}}), 4999},
        SearchCase{"SlotEqualToTheFileSize", FileWithMarkers(5000, {{100, Le32(5000)}}), 0},
        SearchCase{"SlotPastTheFileSize", FileWithMarkers(5000, {{100, Le32(90000)}}), 0},
        SearchCase{"NegativeSlotIsReturnedUnchanged", FileWithMarkers(5000, {{100, Le32(-7)}}), -7},
        SearchCase{"Placeholder", FileWithMarkers(5000, {{100, ToBytes("XXXX")}}), 0},
        SearchCase{"PlaceholderDecidesBeforeALaterMarker",
                   FileWithMarkers(40000, {{100, ToBytes("XQQQ")}, {30000, Le32(50)}}), 0},
        SearchCase{"NoMarker", Bytes(40000, 'a'), 0},
        // Starting 3 bytes before the first chunk's end, it lies whole only in
        // the second chunk, which repeats the first chunk's last 8 bytes.
        SearchCase{"MarkerAcrossTheChunkBoundary",
                   FileWithMarkers(3 * kChunk, {{kChunk - 3, Le32(1234)}}), 1234},
        SearchCase{"MarkerInTheLastSevenBytesOfAChunk",
                   FileWithMarkers(3 * kChunk, {{kChunk - 7, Le32(77)}}), 77},
        // Ending exactly at the chunk's end: found in the first chunk, its
        // slot read from beyond it.
        SearchCase{"SlotBeyondTheChunk", FileWithMarkers(3 * kChunk, {{kChunk - 8, Le32(89)}}), 89},
        SearchCase{"MarkerInTheThirdChunk",
                   FileWithMarkers(3 * kChunk, {{2 * kChunk + 10, Le32(99)}}), 99},
        SearchCase{"ZeroSlotThenAMarkerInALaterChunk",
                   FileWithMarkers(3 * kChunk, {{10, Le32(0)}, {kChunk + 100, Le32(55)}}), 55},
        // Only the first occurrence in a chunk is examined.
        SearchCase{"ZeroSlotHidesALaterMarkerInTheSameChunk",
                   FileWithMarkers(3 * kChunk, {{10, Le32(0)}, {5000, Le32(55)}}), 0},
        SearchCase{"EmptyFile", Bytes{}, 0},
        SearchCase{"EightBytesOfMarker", ToBytes("KQI_SIZE"), 0},
        SearchCase{"IncompleteSlotAtTheEnd", FileWithMarkers(110, {{100, Le32(5)}}), 0},
        SearchCase{"MarkerWithTwoSlotBytes", Concat({ToBytes("KQI_SIZE"), Bytes{5, 0}}), 0}),
    CaseName());

TEST(PayloadSearchMarker, IsFormedFromTheMarkerConstant) {
  EXPECT_EQ(PayloadMarker(), "KQI_SIZE");
}

TEST(PayloadSearchFile, MissingFileRaisesOpenError) {
  ScratchDir dir;
  const std::string path = dir / "absent.exe";
  try {
    FindPayloadOffset(path);
    FAIL() << "no error raised";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file " + path);
  }
}

}  // namespace
}  // namespace kq::testing
