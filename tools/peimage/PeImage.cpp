/*
 * Reads and rebuilds a PE image's resource section. ReplaceImageResources keeps the headers and
 * every section before the resources byte for byte. It writes the new resource section at the next
 * aligned address and moves any trailing base-relocation sections behind it. It then updates the
 * section count, SizeOfImage, SizeOfInitializedData, both directories and, where one was set, the
 * checksum. EditableHeaders gates both reading and rebuilding. The checksum is the folded 16-bit
 * sum of the file's little-endian words, with the checksum field counted as zero, plus the file
 * length. It can be computed over a buffer or streamed over a file.
 */
#include "tools/peimage/PeImage.h"

#include <algorithm>
#include <cstring>

#include "tools/peimage/PeBytes.h"
#include "tools/peimage/PeHeaders.h"

namespace kq {
namespace {

constexpr uint32_t kInitializedData = 0x00000040;
constexpr uint32_t kReadable = 0x40000000;

uint64_t AlignUp(uint64_t value, uint32_t alignment) {
  // The alignment must be nonzero. Example: 0x1234 aligned to 0x1000 gives 0x2000.
  return (value + alignment - 1) / alignment * alignment;
}

// The headers of an image whose resources are read or rebuilt: besides being
// an image, it must hold every data directory up to the base relocations in
// its optional header, and alignments that a rebuilt layout can follow.
PeHeaders EditableHeaders(std::span<const uint8_t> image) {
  PeHeaders h = RequirePeHeaders(image);
  // Every announced directory must lie inside the optional header, and there must be more than 5,
  // so that the base relocation directory exists.
  if (h.directories.size() != h.directoryCount || h.directoryCount <= kRelocationDirectory) {
    throw EImageFormatError("the image's data directories do not fit its optional header");
  }
  // v & (v - 1) clears the lowest set bit, which leaves zero only for a power of two. Example:
  // 0x200 passes and 0x300 fails.
  auto powerOfTwo = [](uint32_t v) { return v != 0 && (v & (v - 1)) == 0; };
  // Larger file alignments than 64 KiB are not valid images, and would make
  // the rebuilt image's padding huge.
  if (!powerOfTwo(h.sectionAlignment) || !powerOfTwo(h.fileAlignment) ||
      h.fileAlignment > 0x10000) {
    throw EImageFormatError("the image's alignments are not valid");
  }
  return h;
}

// True when a data directory other than `except` points into the section.
bool OtherDirectoryPointsInto(const PeHeaders& h, const PeSection& s, uint32_t except) {
  for (uint32_t d = 0; d < h.directoryCount; ++d) {
    if (d == except || d == kCertificateDirectory) continue;  // the latter holds a file offset
    const uint32_t rva = h.Directory(d).rva;
    // An rva of 0 marks an unused directory and never matches.
    if (rva != 0 && rva >= s.rva && rva < s.VirtualEnd()) return true;
  }
  return false;
}

}  // namespace

std::vector<Resource> ReadImageResources(std::span<const uint8_t> image) {
  const ByteReader in(image, "the image");
  const PeHeaders h = EditableHeaders(image);
  const uint32_t rva = h.Directory(kResourceDirectory).rva;
  if (rva == 0) return {};
  for (const PeSection& s : h.sections) {
    // The resource directory must fall within a section's raw data. The parser gets the bytes from
    // that rva on, plus the rva, to resolve addresses inside the section.
    if (rva >= s.rva && rva - s.rva < s.rawSize) {
      const auto raw = in.Bytes(s.rawAt, s.rawSize);
      return ParseResourceSection(raw.subspan(rva - s.rva), rva);
    }
  }
  throw EImageFormatError("the image's resource directory lies outside its sections");
}

std::vector<uint8_t> ReplaceImageResources(std::span<const uint8_t> image,
                                           const std::vector<Resource>& resources) {
  const ByteReader in(image, "the image");
  const PeHeaders h = EditableHeaders(image);
  if (h.Directory(kCertificateDirectory).size != 0) {
    throw EImageFormatError("the image is signed already");
  }
  // The file header's pointer to a symbol table sits at offset 8; any nonzero value refuses the
  // rebuild.
  if (in.U32(h.coffAt + 8) != 0) {
    throw EImageFormatError("the image carries a symbol table; strip it first");
  }
  // The file must end exactly at the larger of the header size and the last section's raw end, so
  // there are no trailing bytes to carry over.
  uint64_t fileEnd = h.sizeOfHeaders;
  fileEnd = std::max(fileEnd, h.SectionsEnd());
  if (fileEnd != image.size()) {
    throw EImageFormatError("the image holds data after its last section");
  }

  // Where the resource section is, or goes: before a trailing base
  // relocation section, else at the end.
  const uint32_t resourceRva = h.Directory(kResourceDirectory).rva;
  const uint32_t relocationRva = h.Directory(kRelocationDirectory).rva;
  const size_t count = h.sections.size();
  auto isRelocations = [&](const PeSection& s) {
    // A relocation section can move only if no other directory points into it. Moving it then
    // changes only the relocation directory.
    return relocationRva != 0 && s.rva == relocationRva &&
           !OtherDirectoryPointsInto(h, s, kRelocationDirectory);
  };
  size_t insertAt = count;
  bool hadResources = false;
  if (resourceRva != 0) {
    auto found = std::find_if(h.sections.begin(), h.sections.end(),
                              [&](const PeSection& s) { return s.rva == resourceRva; });
    // The resource section must start exactly at the directory's rva and hold no other directory's
    // data, since it is replaced whole.
    if (found == h.sections.end() || OtherDirectoryPointsInto(h, *found, kResourceDirectory)) {
      throw EImageFormatError("the image's resources share a section with other data");
    }
    insertAt = static_cast<size_t>(found - h.sections.begin());
    hadResources = true;
  } else if (count > 0 && isRelocations(h.sections.back())) {
    insertAt = count - 1;
  }
  // tailAt is the first section after the resources. Only relocation sections may follow, because
  // those are the only ones this rebuild moves.
  const size_t tailAt = hadResources ? insertAt + 1 : insertAt;
  for (size_t i = tailAt; i < count; ++i) {
    if (!isRelocations(h.sections[i])) {
      throw EImageFormatError("a section other than the base relocations follows the resources");
    }
  }
  // Nothing to remove and nothing to add returns a copy of the image unchanged.
  if (!hadResources && resources.empty()) return {image.begin(), image.end()};

  // The sections before stay as they are.
  uint64_t nextRva = AlignUp(h.sizeOfHeaders, h.sectionAlignment);
  uint64_t nextRaw = AlignUp(h.sizeOfHeaders, h.fileAlignment);
  for (size_t i = 0; i < insertAt; ++i) {
    const PeSection& s = h.sections[i];
    nextRva = std::max(nextRva, AlignUp(s.VirtualEnd(), h.sectionAlignment));
    if (s.rawSize != 0)
      nextRaw = std::max(nextRaw, AlignUp(uint64_t{s.rawAt} + s.rawSize, h.fileAlignment));
  }
  // Kept sections, plus one resource section if there are resources, plus the moved tail. Example:
  // 5 sections with resources at index 3 and new resources give 3 + 1 + 1 = 5.
  const size_t newCount = insertAt + (resources.empty() ? 0 : 1) + (count - tailAt);
  const size_t tableEnd = h.sectionTableAt + kSectionHeaderSize * newCount;
  // A grown table takes the 40 bytes after the old one. They must be zero and end within the
  // header size, or the header would overwrite other data.
  if (newCount > count) {
    const size_t oldEnd = h.sectionTableAt + kSectionHeaderSize * count;
    const auto gap = in.Bytes(oldEnd, kSectionHeaderSize);
    if (tableEnd > h.sizeOfHeaders ||
        std::any_of(gap.begin(), gap.end(), [](uint8_t b) { return b != 0; })) {
      throw EImageFormatError("the image's headers have no room for a resource section");
    }
  }

  // The headers and the sections before, padded to the file alignment.
  std::vector<uint8_t> out(
      image.begin(),
      image.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(nextRaw, image.size())));
  // Bytes up to nextRaw are copied, and zero-padded when the image is shorter.
  out.resize(static_cast<size_t>(nextRaw));
  // Appends the data, pads it to the file alignment, and writes the header fields at headerAt. It
  // advances nextRva past at least one byte, so an empty section still takes an aligned slot, and
  // returns the section's rva. Only a new header gets a name, and it is cleared first.
  auto appendSection = [&](size_t headerAt, std::span<const uint8_t> data, uint32_t virtualSize,
                           uint32_t characteristics, const char* name) {
    const auto rva = static_cast<uint32_t>(nextRva);
    const auto rawAt = static_cast<uint32_t>(out.size());
    out.insert(out.end(), data.begin(), data.end());
    out.resize(static_cast<size_t>(AlignUp(out.size(), h.fileAlignment)));
    const auto rawSize = static_cast<uint32_t>(out.size() - rawAt);
    if (name != nullptr) {
      std::fill(out.begin() + static_cast<std::ptrdiff_t>(headerAt),
                out.begin() + static_cast<std::ptrdiff_t>(headerAt + kSectionHeaderSize), 0);
      std::memcpy(&out[headerAt], name, std::strlen(name));
    }
    Store32(out, headerAt + 8, virtualSize);
    Store32(out, headerAt + 12, rva);
    // An empty section records no raw size and no raw offset.
    Store32(out, headerAt + 16, data.empty() ? 0 : rawSize);
    Store32(out, headerAt + 20, data.empty() ? 0 : rawAt);
    Store32(out, headerAt + 36, characteristics);
    nextRva = AlignUp(uint64_t{rva} + std::max<uint64_t>(virtualSize, 1), h.sectionAlignment);
    return rva;
  };

  size_t headerAt = h.sectionTableAt + kSectionHeaderSize * insertAt;
  // Used with newResourceRaw to adjust SizeOfInitializedData by the change in raw size.
  uint32_t oldResourceRaw = hadResources ? h.sections[insertAt].rawSize : 0;
  uint32_t newResourceRaw = 0;
  if (!resources.empty()) {
    // The rva is fixed before the section is built, because the section's contents hold addresses
    // relative to it.
    const auto rva = static_cast<uint32_t>(nextRva);
    const std::vector<uint8_t> section = BuildResourceSection(resources, rva);
    // An existing resource section keeps its flags; a new one is marked as readable initialized
    // data.
    const uint32_t characteristics =
        hadResources ? h.sections[insertAt].characteristics : kInitializedData | kReadable;
    appendSection(headerAt, section, static_cast<uint32_t>(section.size()), characteristics,
                  hadResources ? nullptr : ".rsrc");
    newResourceRaw = static_cast<uint32_t>(AlignUp(section.size(), h.fileAlignment));
    Store32(out, h.DirectoryAt(kResourceDirectory), rva);
    Store32(out, h.DirectoryAt(kResourceDirectory) + 4, static_cast<uint32_t>(section.size()));
    headerAt += kSectionHeaderSize;
  } else {
    // With no resources, the directory is cleared and the old resource section is dropped by the
    // table's new count.
    Store32(out, h.DirectoryAt(kResourceDirectory), 0);
    Store32(out, h.DirectoryAt(kResourceDirectory) + 4, 0);
  }
  for (size_t i = tailAt; i < count; ++i) {
    const PeSection& s = h.sections[i];
    // The header moves as a whole, then gets its new place.
    std::memmove(&out[headerAt], &image[s.headerAt], kSectionHeaderSize);
    const uint32_t rva = appendSection(headerAt, in.Bytes(s.rawAt, s.rawSize), s.virtualSize,
                                       s.characteristics, nullptr);
    // The relocation directory follows the moved section's new rva; its size stays as it was.
    Store32(out, h.DirectoryAt(kRelocationDirectory), rva);
    headerAt += kSectionHeaderSize;
  }
  // A section header no longer used is cleared.
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(tableEnd),
            out.begin() + static_cast<std::ptrdiff_t>(
                              h.sectionTableAt + kSectionHeaderSize * std::max(count, newCount)),
            0);

  Store16(out, h.coffAt + 2, static_cast<uint32_t>(newCount));
  // After the last appended section, nextRva is the aligned end of the image.
  Store32(out, h.optionalAt + 56, static_cast<uint32_t>(nextRva));  // SizeOfImage
  const uint32_t initialized = in.U32(h.optionalAt + 8);
  Store32(out, h.optionalAt + 8, initialized - oldResourceRaw + newResourceRaw);
  const size_t checksumAt = h.ChecksumAt();
  // A zero checksum stays zero; a set one is recomputed over the rebuilt bytes.
  if (in.U32(checksumAt) != 0) Store32(out, checksumAt, ImageChecksum(out, checksumAt));
  return out;
}

size_t ImageChecksumOffset(std::span<const uint8_t> image) {
  return EditableHeaders(image).ChecksumAt();
}

namespace {

// Adds a piece that starts at an even file offset `at` to a running sum.
uint32_t AddChecksumWords(uint32_t sum, std::span<const uint8_t> piece, uint64_t at,
                          size_t checksumAt) {
  // Bytes pair up little-endian, and an odd last byte counts as a low byte alone. The checksum
  // field's four bytes count as zero. Folding after each add keeps the sum within 17 bits.
  for (size_t i = 0; i < piece.size(); i += 2) {
    uint32_t word = piece[i];
    if (i + 1 < piece.size()) word |= uint32_t{piece[i + 1]} << 8;
    if (at + i >= checksumAt && at + i < checksumAt + 4) word = 0;
    sum += word;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return sum;
}

}  // namespace

uint32_t ImageChecksum(std::span<const uint8_t> file, size_t checksumAt) {
  const uint32_t sum = AddChecksumWords(0, file, 0, checksumAt);
  // A last fold, then the file length is added. Example: a sum of 0x1FFFF folds to 0x10000, plus a
  // 0x400-byte length gives 0x10400.
  return ((sum & 0xFFFF) + (sum >> 16)) + static_cast<uint32_t>(file.size());
}

void UpdateImageChecksum(TStream& file) {
  const int64_t end = file.Size();
  std::vector<uint8_t> piece(1 << 16);
  file.SetPosition(0);
  // The first 64 KiB are read to find the checksum field; EditableHeaders raises when they hold no
  // editable image.
  const int32_t headLength = file.Read(piece.data(), static_cast<int32_t>(piece.size()));
  piece.resize(static_cast<size_t>(headLength));
  const size_t checksumAt = ImageChecksumOffset(piece);
  // An image whose checksum is zero keeps it unset, as ReplaceImageResources does.
  if (ByteReader(piece, "the image").U32(checksumAt) == 0) return;

  uint32_t sum = 0;
  uint64_t at = 0;
  piece.resize(1 << 16);
  file.SetPosition(0);
  // Full 64 KiB pieces keep each piece starting at an even offset, as AddChecksumWords requires.
  while (const int32_t n = file.Read(piece.data(), static_cast<int32_t>(piece.size()))) {
    sum = AddChecksumWords(sum, std::span(piece).first(static_cast<size_t>(n)), at, checksumAt);
    at += static_cast<uint64_t>(n);
  }
  uint8_t field[4];
  const uint32_t checksum = ((sum & 0xFFFF) + (sum >> 16)) + static_cast<uint32_t>(at);
  for (int i = 0; i < 4; ++i) field[i] = static_cast<uint8_t>(checksum >> (8 * i));
  file.SetPosition(static_cast<int64_t>(checksumAt));
  file.WriteBuffer(field, 4);
  // The position is restored to the end, where it was before the checksum was written.
  file.SetPosition(end);
}

}  // namespace kq
