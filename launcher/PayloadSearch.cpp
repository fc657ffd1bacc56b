#include "launcher/PayloadSearch.h"

#include <algorithm>
#include <memory>

#include "archive/ArchiveFormat.h"
#include "runtime/FileStream.h"

namespace kq {
namespace {

// The marker constant and its slot; the build step writes the stub size into
// the slot. It is read through a volatile object so that the compiler keeps
// exactly this one copy in the image instead of folding the text into code.
[[gnu::used]] volatile const char kMarkerConstant[kMarkerLength + kSlotLength] = {
    'K', 'Q', 'I', '_', 'S', 'I', 'Z', 'E', 'X', 'X', 'X', 'X'};

}  // namespace

std::string PayloadMarker() {
  std::string marker(kMarkerLength, '\0');
  for (int32_t i = 0; i < kMarkerLength; ++i) marker[i] = kMarkerConstant[i];
  return marker;
}

int32_t FindPayloadOffset(TStream& file) {
  const std::string marker = PayloadMarker();
  const int64_t fileSize = file.Size();
  auto chunk = std::make_unique<char[]>(kSearchChunkSize);

  int64_t chunkStart = 0;
  file.SetPosition(chunkStart);
  int32_t n = file.Read(chunk.get(), kSearchChunkSize);
  while (n > kMarkerLength) {
    const char* begin = chunk.get();
    const char* end = begin + n;
    const char* hit = std::search(begin, end, marker.begin(), marker.end());
    if (hit != end) {
      // The slot is read from the file, so a marker at the chunk's end still
      // gets its four bytes. A slot cut off by the end of the file holds no
      // defined value and announces nothing.
      uint8_t slot[kSlotLength] = {};
      file.SetPosition(chunkStart + (hit - begin) + kMarkerLength);
      const int32_t slotBytes = file.Read(slot, kSlotLength);
      if (slotBytes < kSlotLength) return 0;
      if (slot[0] == static_cast<uint8_t>(kSlotPlaceholder)) return 0;
      const int32_t value = detail::LoadLE32(slot);
      if (value >= fileSize) return 0;
      if (value != 0) return value;
    }
    chunkStart += n - kMarkerLength;
    file.SetPosition(chunkStart);
    n = file.Read(chunk.get(), kSearchChunkSize);
  }
  return 0;
}

int32_t FindPayloadOffset(const std::string& path) {
  TFileStream file(path, FileMode::OpenReadShared);
  return FindPayloadOffset(file);
}

}  // namespace kq
