/*
 * Reads a PE image's headers from a byte span, checking that each structure lies inside the bytes
 * before reading it. The DOS header points to the NT headers. Their file header gives the section
 * count and the optional header's size, and the section table follows the optional header. Parse
 * fills a PeHeaders and returns a reason on failure. ParsePeHeaders turns such a failure into
 * nothing; RequirePeHeaders turns it into an exception.
 */
#include "tools/peimage/PeHeaders.h"

#include <algorithm>

#include "tools/peimage/PeBytes.h"

namespace kq {
namespace {

constexpr const char* kNotAnImage = "not a Windows image";
constexpr const char* kCutShort = "the image is cut short";

// Fills `h` from the bytes; returns why they hold no image headers, or null.
// Every field is read only once the bytes are known to hold it.
const char* Parse(const ByteReader& in, PeHeaders& h) {
  if (in.Size() < 0x40 || in.U16(0) != 0x5A4D) return kNotAnImage;  // "MZ"
  const uint32_t nt = in.U32(0x3C);
  // The four signature bytes and the 20-byte file header must fit: 24 bytes.
  if (!in.Fits(nt, 24)) return kCutShort;
  if (in.U32(nt) != 0x00004550) return kNotAnImage;  // "PE\0\0"
  h.coffAt = size_t{nt} + 4;
  h.machine = in.U16(h.coffAt);
  const uint32_t sectionCount = in.U16(h.coffAt + 2);
  h.optionalSize = in.U16(h.coffAt + 16);
  h.optionalAt = h.coffAt + 20;
  if (h.optionalSize < 2 || !in.Fits(h.optionalAt, h.optionalSize)) return kCutShort;
  h.magic = in.U16(h.optionalAt);
  if (h.magic != kMagicPe32 && h.magic != kMagicPe32Plus) return "unknown optional header";
  // PE32+ widens some fields, so its directories start 112 bytes into the optional header rather
  // than 96.
  h.directoriesAt = h.optionalAt + (h.magic == kMagicPe32 ? 96 : 112);
  const size_t optionalEnd = h.optionalAt + h.optionalSize;
  if (h.directoriesAt > optionalEnd) {
    return "the image's data directories do not fit its optional header";
  }
  h.sectionAlignment = in.U32(h.optionalAt + 32);
  h.fileAlignment = in.U32(h.optionalAt + 36);
  h.sizeOfHeaders = in.U32(h.optionalAt + 60);
  h.subsystem = in.U16(h.optionalAt + 68);
  // The directory count field sits in the four bytes just before the directories.
  h.directoryCount = in.U32(h.directoriesAt - 4);
  // Only directories inside the optional header are read. Example: a PE32 optional header of 224
  // bytes fits (224 - 96) / 8 = 16, whatever count it announces.
  const uint64_t fitting =
      std::min<uint64_t>(h.directoryCount, (optionalEnd - h.directoriesAt) / 8);
  for (uint32_t i = 0; i < fitting; ++i) {
    h.directories.push_back({in.U32(h.DirectoryAt(i)), in.U32(h.DirectoryAt(i) + 4)});
  }
  h.sectionTableAt = optionalEnd;
  if (!in.Fits(h.sectionTableAt, uint64_t{kSectionHeaderSize} * sectionCount)) return kCutShort;
  for (uint32_t i = 0; i < sectionCount; ++i) {
    const size_t at = h.sectionTableAt + kSectionHeaderSize * i;
    h.sections.push_back(
        {at, in.U32(at + 8), in.U32(at + 12), in.U32(at + 16), in.U32(at + 20), in.U32(at + 36)});
  }
  return nullptr;
}

}  // namespace

uint64_t PeSection::VirtualEnd() const {
  // The larger of the two sizes is used, so raw data beyond the virtual size still counts.
  return uint64_t{rva} + std::max(virtualSize, rawSize);
}

PeDirectory PeHeaders::Directory(uint32_t index) const {
  return index < directories.size() ? directories[index] : PeDirectory{};
}

uint64_t PeHeaders::SectionsEnd() const {
  uint64_t end = 0;
  for (const PeSection& s : sections) {
    // Sections without raw data occupy no file bytes and are skipped.
    if (s.rawSize != 0) end = std::max(end, uint64_t{s.rawAt} + s.rawSize);
  }
  return end;
}

std::optional<PeHeaders> ParsePeHeaders(std::span<const uint8_t> head) {
  PeHeaders h;
  if (Parse(ByteReader(head, "the image"), h) != nullptr) return std::nullopt;
  return h;
}

PeHeaders RequirePeHeaders(std::span<const uint8_t> image) {
  PeHeaders h;
  if (const char* why = Parse(ByteReader(image, "the image"), h)) throw EImageFormatError(why);
  return h;
}

}  // namespace kq
