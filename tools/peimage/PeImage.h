// Changes to a built Windows image that the setup build step makes before the
// payload is appended: its resource section rebuilt, and the header fields
// that depend on it (section table, image size, data directories, checksum).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "runtime/Stream.h"
#include "tools/peimage/PeResources.h"

namespace kq {

// The resources of an image; empty when it has none. Raises
// EImageFormatError when the file is not a Windows image or its resource
// directory cannot be read.
std::vector<Resource> ReadImageResources(std::span<const uint8_t> image);

// A copy of `image` that carries exactly `resources`. The resource section is
// rebuilt where it was, or added after the last section when there was none;
// only the base relocation section may follow it, and it moves along. Raises
// EImageFormatError for images laid out otherwise, signed images, images with
// data after their last section, and headers without room for a new section.
std::vector<uint8_t> ReplaceImageResources(std::span<const uint8_t> image,
                                           const std::vector<Resource>& resources);

// Offset of the checksum field in an image's optional header.
size_t ImageChecksumOffset(std::span<const uint8_t> image);
// The image checksum of a file: 16-bit word sum with end-around carry, the
// checksum field counted as zero, plus the file's length.
uint32_t ImageChecksum(std::span<const uint8_t> file, size_t checksumAt);
// Sets the checksum field of a whole setup file (the image with its payload)
// when the image carries one; a zero field stays zero.
void UpdateImageChecksum(TStream& file);

}  // namespace kq
