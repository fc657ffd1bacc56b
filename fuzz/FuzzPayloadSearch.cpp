// The payload search over an arbitrary file image.
#include "layout/MarkerSearch.h"
#include "layout/SetupLayout.h"
#include "runtime/MemoryStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kq;
  TMemoryStream file(std::span<const uint8_t>(data, size));
  const MarkerSearch search = SearchForMarker(file, SetupMarker());
  const int32_t offset = search.Offset();
  // A usable offset always lies inside the file, behind a marker that does.
  if (offset > 0 && offset >= static_cast<int64_t>(size)) __builtin_trap();
  if (offset > 0 && (search.markerAt < 0 ||
                     search.markerAt + kMarkerLength + kSlotLength > static_cast<int64_t>(size)))
    __builtin_trap();
  if ((offset != 0) !=
      (search.verdict == MarkerVerdict::kPayload || search.verdict == MarkerVerdict::kNegativeSlot))
    __builtin_trap();
  return 0;
}
