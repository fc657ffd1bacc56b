// The license a setup file shows: what kqpack accepts as a license file and
// how it stores it (UTF-8 text, or RTF as it is), and what the engine reads
// back.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kq {

// The largest license the engine reads, stored.
inline constexpr int64_t kLargestLicense = int64_t{1} << 20;

// RTF, which the engine shows formatted, starts with this.
inline bool IsRichText(std::string_view text) {
  return text.starts_with("{\\rtf");
}

enum class LicenseEncoding { Utf8, Utf8WithBom, Utf16Le, Utf16Be, Windows1252, Rtf };

// "UTF-8", "UTF-16 LE (with byte order mark)", "Windows-1252", "RTF", ...
const char* LicenseEncodingName(LicenseEncoding encoding);

struct LicenseText {
  std::string text;  // UTF-8 without a byte order mark, or the RTF as it was
  LicenseEncoding encoding = LicenseEncoding::Utf8;
  std::string refusal;  // why the file cannot be a license; empty when it can
};

// Reads a license file: RTF as it is; UTF-16 with its byte order mark; UTF-8
// with or without one; else Windows-1252. Refuses, saying why, a file that is
// none of these (a NUL or another control character that no text holds, an
// unpaired surrogate, a byte that Windows-1252 leaves undefined), that is
// empty, or whose text exceeds kLargestLicense. (No exceptions: the launcher
// compiles the archive's sources without them.)
LicenseText DecodeLicense(std::span<const uint8_t> bytes);

}  // namespace kq
