// Writes archives and self-extracting setup files for the tests and the demo:
// the launcher image with its marker slot filled, then length-prefixed blocks.
// Archive entries are stored, run-length coded (literals only) or LZH5 coded.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/ArchiveFormat.h"

namespace kq::testing {

using Bytes = std::vector<uint8_t>;

struct EntrySpec {
  std::string Name;
  Bytes Content;
  uint8_t Method = kMethodStored;
  // The stored checksum; the content's byte sum when absent.
  std::optional<int32_t> Checksum;
};

// An archive of the given entries, in order.
Bytes BuildArchive(const std::vector<EntrySpec>& entries);

// The entry of block 1 that lists the payload's files with their digests, as
// the installer engine requires it.
EntrySpec FileListEntry(const std::vector<EntrySpec>& payload);

// A copy of `image` whose first "KQI_SIZE" slot holds `value`. Raises
// std::runtime_error when the image has no marker.
Bytes WithSlot(std::span<const uint8_t> image, int32_t value);
// A 4-byte little-endian length followed by the block.
Bytes LengthPrefixed(std::span<const uint8_t> block);
// The self-extracting layout: the launcher image with its slot set to the
// image's size, then block 1 and block 2, each length-prefixed.
Bytes BuildSetupFile(std::span<const uint8_t> image, std::span<const uint8_t> block1,
                     std::span<const uint8_t> block2);

Bytes Concat(std::initializer_list<std::span<const uint8_t>> parts);
Bytes ToBytes(std::string_view text);
Bytes ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace kq::testing
