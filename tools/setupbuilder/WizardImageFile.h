// The images a product file gives the wizard ([Wizard] Image=, HeaderImage=):
// kqpack stores them as they are, after checking that each is a BMP or PNG
// file the engine can show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kq {

// The largest width and height kqpack takes: room for a side image at
// four times the size of 96 DPI.
inline constexpr uint32_t kLargestImageSide = 2048;

// Why `bytes` is not an image the wizard can show (not a BMP or PNG file,
// cut short, of a size or kind it does not take); empty: it is one.
std::string WizardImageFault(const std::vector<uint8_t>& bytes);

}  // namespace kq
