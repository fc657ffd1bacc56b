// The resources of a Windows image as a flat list, read from and laid out
// into the three-level resource directory (type, name, language) of a
// resource section.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kq {

inline constexpr uint16_t kResourceIcon = 3;
inline constexpr uint16_t kResourceGroupIcon = 14;
inline constexpr uint16_t kResourceVersion = 16;
inline constexpr uint16_t kResourceManifest = 24;
// English (United States), the language of the resources the build step adds.
inline constexpr uint16_t kResourceLanguage = 0x409;

// A resource type or name: a number, or a text when `text` is not empty.
struct ResourceId {
  uint16_t number = 0;
  std::u16string text;

  bool IsText() const { return !text.empty(); }
  bool operator==(const ResourceId&) const = default;
};
// The order of a resource directory: texts first, compared case-blind, then
// numbers ascending.
bool ResourceIdBefore(const ResourceId& a, const ResourceId& b);

struct Resource {
  ResourceId type;
  ResourceId name;
  uint16_t language = kResourceLanguage;
  uint32_t codePage = 0;
  std::vector<uint8_t> data;
};

// Reads every resource of a resource section that is loaded at `sectionRva`.
// Raises EImageFormatError for a directory that leaves the section, nests
// deeper than three levels or points its data outside the section.
std::vector<Resource> ParseResourceSection(std::span<const uint8_t> section, uint32_t sectionRva);

// Lays the resources out as a resource section to be loaded at `sectionRva`.
// Two resources with the same type, name and language raise EImageFormatError.
std::vector<uint8_t> BuildResourceSection(const std::vector<Resource>& resources,
                                          uint32_t sectionRva);

}  // namespace kq
