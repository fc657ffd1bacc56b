#include "tools/setupbuilder/WizardImageFile.h"

#include <algorithm>
#include <cstring>

#include "runtime/LittleEndian.h"

namespace kq {
namespace {

uint32_t U16(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8;
}
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(detail::LoadLE32(&b[at]));
}
uint32_t BigEndian32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

std::string SideFault(uint64_t width, uint64_t height) {
  if (width == 0 || height == 0) return "the image has no pixels";
  if (width > kLargestImageSide || height > kLargestImageSide)
    return "the image is " + std::to_string(width) + "x" + std::to_string(height) +
           " pixels; at most " + std::to_string(kLargestImageSide) + " on each side";
  return {};
}

std::string BitmapFault(const std::vector<uint8_t>& b) {
  constexpr size_t kFileHeader = 14;
  if (b.size() < kFileHeader + 12) return "the BMP file is cut short";
  const uint32_t header = U32(b, 14);
  uint64_t width = 0, height = 0;
  uint32_t planes = 0, bits = 0, compression = 0;
  if (header == 12) {  // the OS/2 header
    width = U16(b, 18);
    height = U16(b, 20);
    planes = U16(b, 22);
    bits = U16(b, 24);
  } else if (header >= 40 && header <= 124 && b.size() >= kFileHeader + 40) {
    const auto w = static_cast<int32_t>(U32(b, 18));
    const auto h = static_cast<int32_t>(U32(b, 22));
    width = w < 0 ? 0 : static_cast<uint64_t>(w);
    // A negative height is a picture stored top row first.
    height = h < 0 ? 0 - static_cast<int64_t>(h) : static_cast<uint64_t>(h);
    planes = U16(b, 26);
    bits = U16(b, 28);
    compression = U32(b, 30);
  } else {
    return "the BMP file has a header of a kind Windows does not show";
  }
  if (std::string why = SideFault(width, height); !why.empty()) return why;
  constexpr uint32_t kDepths[] = {1, 4, 8, 16, 24, 32};
  if (planes != 1 || std::find(std::begin(kDepths), std::end(kDepths), bits) == std::end(kDepths))
    return "the BMP file has " + std::to_string(bits) + " bits a pixel, not 1, 4, 8, 16, 24 or 32";
  // Plain rows or bit fields; RLE and embedded JPEG or PNG are refused.
  if (compression != 0 && compression != 3) return "the BMP file is compressed; save it uncompressed";
  const uint64_t pixels = U32(b, 10);
  const uint64_t rows = (width * bits + 31) / 32 * 4 * height;
  if (pixels < kFileHeader + header || pixels + rows > b.size()) return "the BMP file is cut short";
  return {};
}

std::string PngFault(const std::vector<uint8_t>& b) {
  // The signature, the IHDR chunk (length, type, 13 bytes, CRC), the IEND chunk.
  static constexpr uint8_t kEnd[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  if (b.size() < 8 + 25 + sizeof kEnd || BigEndian32(b, 8) != 13 ||
      std::memcmp(&b[12], "IHDR", 4) != 0)
    return "the PNG file is cut short or damaged";
  if (!std::equal(std::begin(kEnd), std::end(kEnd), b.end() - sizeof kEnd))
    return "the PNG file is cut short (it does not end with its IEND chunk)";
  if (std::string why = SideFault(BigEndian32(b, 16), BigEndian32(b, 20)); !why.empty())
    return why;
  const uint32_t depth = b[24], colour = b[25];
  const bool valid = (colour == 0 && (depth == 1 || depth == 2 || depth == 4 || depth == 8 ||
                                      depth == 16)) ||
                     (colour == 3 && (depth == 1 || depth == 2 || depth == 4 || depth == 8)) ||
                     ((colour == 2 || colour == 4 || colour == 6) && (depth == 8 || depth == 16));
  if (!valid || b[26] != 0 || b[27] != 0 || b[28] > 1) return "the PNG file's header is damaged";
  return {};
}

}  // namespace

std::string WizardImageFault(const std::vector<uint8_t>& bytes) {
  static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() >= 8 && std::equal(std::begin(kPng), std::end(kPng), bytes.begin()))
    return PngFault(bytes);
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return BitmapFault(bytes);
  return "not a BMP or PNG file";
}

}  // namespace kq
