/*
 * Parses .ico files into images and writes images back into a resource list. Parsing checks the
 * file's size and image count. It also checks that each image lies inside the file behind the
 * directory and is a bitmap or a PNG. Writing drops the old numbered icons and icon groups. It
 * then adds one icon resource per image and one group whose entries refer to those resources by
 * number.
 */
#include "tools/peimage/IconFile.h"

#include <algorithm>
#include <array>
#include <string>

#include "tools/peimage/PeBytes.h"

namespace kq {
namespace {

constexpr size_t kDirectorySize = 6;
constexpr size_t kFileEntrySize = 16;
constexpr uint32_t kBitmapHeaderSize = 40;
// The eight bytes every PNG file starts with.
constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool IsPng(std::span<const uint8_t> data) {
  return data.size() >= kPngSignature.size() &&
         std::equal(kPngSignature.begin(), kPngSignature.end(), data.begin());
}

}  // namespace

std::vector<IconImage> ParseIconFile(std::span<const uint8_t> file) {
  if (file.size() > kLargestIconFile) {
    throw EImageFormatError("the icon file is larger than " +
                            std::to_string(kLargestIconFile / (1024 * 1024)) + " MiB");
  }
  const ByteReader in(file, "the icon file");
  // The directory header holds a reserved zero, the type 1 for icons, and the image count at
  // offset 4.
  if (file.size() < kDirectorySize || in.U16(0) != 0 || in.U16(2) != 1) {
    throw EImageFormatError("not an icon file (.ico)");
  }
  const uint16_t count = in.U16(4);
  if (count == 0) throw EImageFormatError("the icon file holds no image");
  if (count > kMostIconImages) {
    throw EImageFormatError("the icon file holds " + std::to_string(count) + " images, more than " +
                            std::to_string(kMostIconImages));
  }
  // The count's 16-byte entries follow the 6-byte header. For 3 images they span bytes 6 to 53.
  in.Require(kDirectorySize, kFileEntrySize * count);

  std::vector<IconImage> images;
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = kDirectorySize + kFileEntrySize * i;
    const uint32_t size = in.U32(entry + 8);
    const uint32_t offset = in.U32(entry + 12);
    const std::string which = "image " + std::to_string(i + 1) + " of the icon file";
    if (size == 0) throw EImageFormatError(which + " is empty");
    if (!in.Fits(offset, size)) throw EImageFormatError(which + " is cut short");
    // Image data must start after the directory. For 3 images the offset must be at least 54.
    if (offset < kDirectorySize + kFileEntrySize * count) {
      throw EImageFormatError(which + " overlaps the icon file's directory");
    }
    IconImage image;
    image.width = in.U8(entry);
    image.height = in.U8(entry + 1);
    image.colorCount = in.U8(entry + 2);
    image.planes = in.U16(entry + 4);
    image.bitCount = in.U16(entry + 6);
    const auto data = in.Bytes(offset, size);
    image.data.assign(data.begin(), data.end());
    if (IsPng(data)) {
      // A PNG image whose entry gives no bit depth is taken as 32 bits.
      if (image.bitCount == 0) image.bitCount = 32;
    } else {
      const ByteReader bitmap(data, which);
      // A bitmap must start with a header that gives its own size as 40 bytes; its bit count sits
      // at offset 14.
      if (data.size() < kBitmapHeaderSize || bitmap.U32(0) != kBitmapHeaderSize) {
        throw EImageFormatError(which + " is neither a bitmap nor a PNG image");
      }
      // Some icon files leave these to the bitmap header; the group needs them.
      if (image.bitCount == 0) image.bitCount = bitmap.U16(14);
    }
    // Zero planes is written as 1.
    if (image.planes == 0) image.planes = 1;
    images.push_back(std::move(image));
  }
  return images;
}

void SetIconResources(std::vector<Resource>& resources, const std::vector<IconImage>& images) {
  // Only icons and groups with numeric types are removed; resources with text types stay.
  std::erase_if(resources, [](const Resource& r) {
    return !r.type.IsText() &&
           (r.type.number == kResourceIcon || r.type.number == kResourceGroupIcon);
  });
  ByteWriter group;
  // The group starts with the same layout as the file's directory header: reserved 0, type, count.
  group.U16(0);
  group.U16(1);  // icons
  group.U16(static_cast<uint32_t>(images.size()));
  uint16_t number = 1;
  for (const IconImage& image : images) {
    // A group entry copies the file entry's first fields. Its last field is the resource number
    // instead of a file offset.
    group.Bytes().insert(group.Bytes().end(), {image.width, image.height, image.colorCount, 0});
    group.U16(image.planes);
    group.U16(image.bitCount);
    group.U32(static_cast<uint32_t>(image.data.size()));
    // This number ties the group's entry to the icon resource added with the same number just
    // below.
    group.U16(number);
    resources.push_back({{kResourceIcon, {}}, {number, {}}, kResourceLanguage, 0, image.data});
    ++number;
  }
  resources.push_back(
      {{kResourceGroupIcon, {}}, {1, {}}, kResourceLanguage, 0, std::move(group.Bytes())});
}

}  // namespace kq
