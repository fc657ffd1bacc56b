// Kept apart from the rest of the layout so that the launcher, which reads
// the marker from its own constant, never links it.
#include <array>

#include "layout/SetupLayout.h"

namespace kq {
namespace {

constexpr uint8_t kMask = 0x5A;

// The marker text XORed with the mask, computed by the compiler: the image
// holds only the masked bytes.
consteval std::array<uint8_t, kMarkerText.size()> MaskedMarker() {
  std::array<uint8_t, kMarkerText.size()> masked{};
  for (size_t i = 0; i < masked.size(); ++i)
    masked[i] = static_cast<uint8_t>(kMarkerText[i] ^ kMask);
  return masked;
}

}  // namespace

std::string SetupMarker() {
  static constexpr std::array<uint8_t, kMarkerText.size()> kMasked = MaskedMarker();
  // Read through a volatile so the compiler cannot fold the text back.
  static volatile uint8_t mask = kMask;
  std::string marker(kMasked.size(), '\0');
  for (size_t i = 0; i < kMasked.size(); ++i) marker[i] = static_cast<char>(kMasked[i] ^ mask);
  return marker;
}

}  // namespace kq
