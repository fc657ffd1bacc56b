// Icon files (.ico): read and checked, then carried into an image as one
// icon resource per image and an icon group that lists them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tools/peimage/PeResources.h"

namespace kq {

// Larger than any icon a setup file needs (several 256-pixel images
// uncompressed come to about 1 MiB).
inline constexpr size_t kLargestIconFile = 4 * 1024 * 1024;
inline constexpr size_t kMostIconImages = 64;

struct IconImage {
  uint8_t width = 0;  // 0 stands for 256
  uint8_t height = 0;
  uint8_t colorCount = 0;
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  std::vector<uint8_t> data;  // a bitmap (header, colours, masks) or a PNG file
};

// Reads an icon file. Raises EImageFormatError, naming the fault, for a file
// that is not an icon, is cut short, holds no image or more than
// kMostIconImages, has an image that is neither a bitmap nor a PNG, or is
// larger than kLargestIconFile.
std::vector<IconImage> ParseIconFile(std::span<const uint8_t> file);

// Replaces every icon and icon group in `resources` by the images, numbered
// from 1, and one icon group numbered 1 (the group Windows shows for the file).
void SetIconResources(std::vector<Resource>& resources, const std::vector<IconImage>& images);

}  // namespace kq
