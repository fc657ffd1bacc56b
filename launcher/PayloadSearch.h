// The launcher's payload search: finds the marker constant in the launcher's
// own file and reads the payload offset from the slot behind it.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/Stream.h"

namespace kq {

// The marker text: the first eight characters of the image's one marker
// constant, read from it at run time so the image holds no second copy.
std::string PayloadMarker();

// Searches `file` from its start; returns the slot value behind the first
// usable marker, or 0 when the file announces no payload. A negative slot
// value is returned unchanged (callers treat it as no payload).
int32_t FindPayloadOffset(TStream& file);
// Opens the file at `path` with read and write sharing and searches it.
// Raises EFOpenError when it cannot be opened.
int32_t FindPayloadOffset(const std::string& path);

}  // namespace kq
