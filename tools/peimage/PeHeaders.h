// The headers of a Windows (PE) image: the file header, the optional header
// with its data directories, and the section table. Everything that reads or
// changes an image's layout reads it through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kq {

inline constexpr uint16_t kMachineI386 = 0x14C;
inline constexpr uint16_t kMachineX64 = 0x8664;
inline constexpr uint16_t kMagicPe32 = 0x10B;
inline constexpr uint16_t kMagicPe32Plus = 0x20B;
inline constexpr uint16_t kSubsystemWindowsGui = 2;

// Data directories by index.
inline constexpr uint32_t kResourceDirectory = 2;
inline constexpr uint32_t kCertificateDirectory = 4;  // holds a file offset, not an address
inline constexpr uint32_t kRelocationDirectory = 5;

inline constexpr size_t kSectionHeaderSize = 40;

struct PeSection {
  size_t headerAt = 0;  // the section header's offset in the file
  uint32_t virtualSize = 0, rva = 0, rawSize = 0, rawAt = 0, characteristics = 0;

  uint64_t VirtualEnd() const;
};

struct PeDirectory {
  uint32_t rva = 0;  // a file offset for the certificate table
  uint32_t size = 0;
};

struct PeHeaders {
  size_t coffAt = 0;      // the file header, behind the "PE\0\0" signature
  size_t optionalAt = 0;  // the optional header
  size_t optionalSize = 0;
  size_t directoriesAt = 0;
  size_t sectionTableAt = 0;
  uint16_t machine = 0;    // kMachineI386, kMachineX64, ...
  uint16_t magic = 0;      // kMagicPe32 or kMagicPe32Plus
  uint16_t subsystem = 0;  // kSubsystemWindowsGui, ...
  uint32_t sectionAlignment = 0, fileAlignment = 0, sizeOfHeaders = 0;
  // The number of data directories the optional header announces, and those
  // of them that lie inside it.
  uint32_t directoryCount = 0;
  std::vector<PeDirectory> directories;
  std::vector<PeSection> sections;

  size_t DirectoryAt(uint32_t index) const { return directoriesAt + 8 * size_t{index}; }
  // A data directory; empty when the optional header holds none at `index`.
  PeDirectory Directory(uint32_t index) const;
  // The offset of the checksum field.
  size_t ChecksumAt() const { return optionalAt + 64; }
  // The end of the last section's raw data.
  uint64_t SectionsEnd() const;
};

// Reads the headers at the start of an image (the first few KiB suffice);
// nothing when the bytes hold no PE image headers.
std::optional<PeHeaders> ParsePeHeaders(std::span<const uint8_t> head);
// The same for bytes that must be an image: raises EImageFormatError naming
// what is wrong instead.
PeHeaders RequirePeHeaders(std::span<const uint8_t> image);

}  // namespace kq
