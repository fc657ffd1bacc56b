// The launcher's payload search over an arbitrary file image.
#include "launcher/PayloadSearch.h"
#include "runtime/MemoryStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kq::TMemoryStream file(std::span<const uint8_t>(data, size));
  const int32_t offset = kq::FindPayloadOffset(file);
  // A usable offset always lies inside the file.
  if (offset > 0 && offset >= static_cast<int64_t>(size)) __builtin_trap();
  return 0;
}
