#include "layout/MarkerSearch.h"

#include <algorithm>
#include <memory>

#include "layout/SetupLayout.h"
#include "runtime/LittleEndian.h"

namespace kq {
namespace {

// Reads the slot at `slotAt`, behind a marker at `markerAt`, and judges it;
// false when its value is zero and the search goes on.
bool JudgeSlot(TStream& file, int64_t markerAt, int64_t slotAt, MarkerSearch& result) {
  result.markerAt = markerAt;
  // The slot is read from the file, so a marker at a chunk's end still gets
  // its four bytes. A slot cut off by the end of the file holds no defined
  // value and announces nothing.
  uint8_t slot[kSlotLength] = {};
  file.SetPosition(slotAt);
  if (file.Read(slot, kSlotLength) < kSlotLength) {
    result.verdict = MarkerVerdict::kSlotCutOff;
    return true;
  }
  if (slot[0] == kSlotPlaceholder) {
    result.verdict = MarkerVerdict::kPlaceholder;
    return true;
  }
  result.slotValue = detail::LoadLE32(slot);
  if (result.slotValue >= result.fileSize) {
    result.verdict = MarkerVerdict::kPastTheEnd;
    return true;
  }
  if (result.slotValue == 0) return false;
  result.verdict = result.slotValue > 0 ? MarkerVerdict::kPayload : MarkerVerdict::kNegativeSlot;
  return true;
}

}  // namespace

MarkerSearch SearchForMarker(TStream& file, std::string_view marker) {
  const auto markerLength = static_cast<int32_t>(marker.size());
  MarkerSearch result;
  result.fileSize = file.Size();
  auto chunk = std::make_unique<char[]>(kSearchChunkSize);

  int64_t chunkStart = 0;
  file.SetPosition(chunkStart);
  int32_t n = file.Read(chunk.get(), kSearchChunkSize);
  while (n > markerLength) {
    const char* begin = chunk.get();
    const char* end = begin + n;
    const char* hit = std::search(begin, end, marker.begin(), marker.end());
    if (hit != end) {
      const int64_t markerAt = chunkStart + (hit - begin);
      if (JudgeSlot(file, markerAt, markerAt + markerLength, result)) return result;
    }
    chunkStart += n - markerLength;
    file.SetPosition(chunkStart);
    n = file.Read(chunk.get(), kSearchChunkSize);
  }
  result.verdict = MarkerVerdict::kNoMarker;
  result.markerAt = -1;
  result.slotValue = 0;
  return result;
}

}  // namespace kq
