// The version information resource (VS_VERSIONINFO) that Explorer shows as a
// file's details: fixed numbers plus English (United States) strings.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kq {

// What the setup author says about the product. Texts are UTF-8; empty ones
// are left out of the resource.
struct VersionDetails {
  std::string productName;
  std::string version;  // "1", "1.2", "1.2.3" or "1.2.3.4"
  std::string publisher;
  std::string description;
  std::string copyright;

  bool Empty() const {
    return productName.empty() && version.empty() && publisher.empty() && description.empty() &&
           copyright.empty();
  }
};

// Up to four numbers 0 to 65535 separated by dots; missing ones are 0.
// Raises EImageFormatError for anything else.
std::array<uint16_t, 4> ParseVersionNumber(const std::string& text);

// UTF-8 to UTF-16; raises EImageFormatError for malformed input.
std::u16string Utf8ToUtf16(const std::string& text);

// The resource's bytes. Without a description, the product name followed by
// " Setup" describes the file. Raises EImageFormatError when the texts make
// the resource larger than its 16-bit length fields allow.
std::vector<uint8_t> BuildVersionResource(const VersionDetails& details);

}  // namespace kq
