#include "tests/layout/MarkerSearchCases.h"

#include <algorithm>
#include <string_view>

#include "runtime/LittleEndian.h"

namespace kq::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr std::string_view kMarker = "KQI_SIZE";
constexpr size_t kChunk = 16384;

Bytes Le32(int32_t value) {
  Bytes b(4);
  detail::StoreLE32(b.data(), static_cast<uint32_t>(value));
  return b;
}
Bytes Text(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// The marker at `offset`, followed by the given slot bytes.
struct MarkerAt {
  size_t offset;
  Bytes slot;
};

// A file of `size` filler bytes with the markers placed in it; a marker near
// the end is cut off there.
Bytes FileWithMarkers(size_t size, const std::vector<MarkerAt>& markers) {
  Bytes file(size, 'a');
  for (const MarkerAt& m : markers) {
    Bytes text = Text(kMarker);
    text.insert(text.end(), m.slot.begin(), m.slot.end());
    if (m.offset + text.size() > size) text.resize(size - m.offset);
    std::copy(text.begin(), text.end(), file.begin() + static_cast<std::ptrdiff_t>(m.offset));
  }
  return file;
}

}  // namespace

std::vector<MarkerSearchCase> MarkerSearchCases() {
  using enum MarkerVerdict;
  Bytes twoSlotBytes = Text(kMarker);
  twoSlotBytes.insert(twoSlotBytes.end(), {5, 0});
  return {
      {"MarkerNearTheStart", FileWithMarkers(5000, {{100, Le32(3000)}}), 3000, kPayload, 100},
      {"SlotJustBelowTheFileSize", FileWithMarkers(5000, {{100, Le32(4999)}}), 4999, kPayload, 100},
      {"SlotEqualToTheFileSize", FileWithMarkers(5000, {{100, Le32(5000)}}), 0, kPastTheEnd, 100},
      {"SlotPastTheFileSize", FileWithMarkers(5000, {{100, Le32(90000)}}), 0, kPastTheEnd, 100},
      {"NegativeSlotIsReturnedUnchanged", FileWithMarkers(5000, {{100, Le32(-7)}}), -7,
       kNegativeSlot, 100},
      {"Placeholder", FileWithMarkers(5000, {{100, Text("XXXX")}}), 0, kPlaceholder, 100},
      {"PlaceholderDecidesBeforeALaterMarker",
       FileWithMarkers(40000, {{100, Text("XQQQ")}, {30000, Le32(50)}}), 0, kPlaceholder, 100},
      {"NoMarker", Bytes(40000, 'a'), 0, kNoMarker, -1},
      // Starting 3 bytes before the first chunk's end, it lies whole only in
      // the second chunk, which repeats the first chunk's last 8 bytes.
      {"MarkerAcrossTheChunkBoundary", FileWithMarkers(3 * kChunk, {{kChunk - 3, Le32(1234)}}),
       1234, kPayload, kChunk - 3},
      {"MarkerFourBytesBeforeTheChunkEnd", FileWithMarkers(40000, {{kChunk - 4, Le32(999)}}), 999,
       kPayload, kChunk - 4},
      {"MarkerInTheLastSevenBytesOfAChunk", FileWithMarkers(3 * kChunk, {{kChunk - 7, Le32(77)}}),
       77, kPayload, kChunk - 7},
      // Ending exactly at the chunk's end: found in the first chunk, its slot
      // read from beyond it.
      {"SlotBeyondTheChunk", FileWithMarkers(3 * kChunk, {{kChunk - 8, Le32(89)}}), 89, kPayload,
       kChunk - 8},
      {"MarkerInTheThirdChunk", FileWithMarkers(3 * kChunk, {{2 * kChunk + 10, Le32(99)}}), 99,
       kPayload, 2 * kChunk + 10},
      {"ZeroSlotThenAMarkerInALaterChunk",
       FileWithMarkers(3 * kChunk, {{10, Le32(0)}, {kChunk + 100, Le32(55)}}), 55, kPayload,
       kChunk + 100},
      // Only the first occurrence in a chunk is examined.
      {"ZeroSlotHidesALaterMarkerInTheSameChunk",
       FileWithMarkers(3 * kChunk, {{10, Le32(0)}, {5000, Le32(55)}}), 0, kNoMarker, -1},
      {"ZeroSlotHidesTheSameChunkButNotTheNext",
       FileWithMarkers(40000, {{100, Le32(0)}, {200, Le32(1)}, {20000, Le32(777)}}), 777, kPayload,
       20000},
      {"FirstOccurrenceDecidesNotTheFirstWritten",
       FileWithMarkers(40000, {{100, Le32(300)}, {50, Le32(0)}}), 0, kNoMarker, -1},
      {"EmptyFile", Bytes{}, 0, kNoMarker, -1},
      {"FileOfEightBytes", Bytes(8, 'a'), 0, kNoMarker, -1},
      {"EightBytesOfMarker", Text(kMarker), 0, kNoMarker, -1},
      {"IncompleteSlotAtTheEnd", FileWithMarkers(110, {{100, Le32(5)}}), 0, kSlotCutOff, 100},
      {"MarkerWithTwoSlotBytes", twoSlotBytes, 0, kSlotCutOff, 0},
  };
}

}  // namespace kq::test
