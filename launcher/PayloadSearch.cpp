#include "launcher/PayloadSearch.h"

#include "layout/MarkerSearch.h"
#include "layout/SetupLayout.h"
#include "runtime/FileStream.h"

namespace kq {
namespace {

// The marker constant and its slot; the build step writes the stub size into
// the slot. It is read through a volatile object so that the compiler keeps
// exactly this one copy in the image instead of folding the text into code.
[[gnu::used]] volatile const char kMarkerConstant[kMarkerLength + kSlotLength] = {
    kMarkerText[0],   kMarkerText[1],   kMarkerText[2],   kMarkerText[3],
    kMarkerText[4],   kMarkerText[5],   kMarkerText[6],   kMarkerText[7],
    kSlotPlaceholder, kSlotPlaceholder, kSlotPlaceholder, kSlotPlaceholder};
static_assert(kMarkerText.size() == 8, "the constant lists each marker character");

}  // namespace

std::string PayloadMarker() {
  std::string marker(kMarkerLength, '\0');
  for (int32_t i = 0; i < kMarkerLength; ++i) marker[i] = kMarkerConstant[i];
  return marker;
}

int32_t FindPayloadOffset(TStream& file) {
  return SearchForMarker(file, PayloadMarker()).Offset();
}

int32_t FindPayloadOffset(const std::string& path) {
  TFileStream file(path, FileMode::OpenReadShared);
  return FindPayloadOffset(file);
}

}  // namespace kq
