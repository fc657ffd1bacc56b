// The payload search: finds the first marker in a setup file whose slot
// decides, and says how it decided. The caller hands in the marker text, so
// that only the launcher's image needs to hold it.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/Stream.h"

namespace kq {

enum class MarkerVerdict : uint8_t {
  kPayload,       // the slot holds an offset inside the file
  kNegativeSlot,  // the slot holds a negative value
  kPastTheEnd,    // the slot value is not below the file's size
  kPlaceholder,   // the slot still holds the placeholder: nothing was appended
  kSlotCutOff,    // the file ends inside the slot
  kNoMarker,      // no marker, or only markers whose slot holds zero
};

struct MarkerSearch {
  MarkerVerdict verdict = MarkerVerdict::kNoMarker;
  int32_t slotValue = 0;  // the deciding slot's value, where one was read in full
  int64_t markerAt = -1;  // where the deciding marker lies
  int64_t fileSize = 0;

  // The launcher's payload offset: the slot value when a slot decided with a
  // nonzero value below the file's size, else 0. Below 1: no payload.
  int32_t Offset() const {
    const bool slotDecided =
        verdict == MarkerVerdict::kPayload || verdict == MarkerVerdict::kNegativeSlot;
    return slotDecided ? slotValue : 0;
  }
};

// Searches `file` from its start in chunks of kSearchChunkSize bytes that
// overlap by the marker's length. Only the first marker in a chunk is looked
// at; a slot of zero counts as no match and the search goes on with the next
// chunk. Every other slot decides.
MarkerSearch SearchForMarker(TStream& file, std::string_view marker);

}  // namespace kq
