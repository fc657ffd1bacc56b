/*
 * Classifies a license file's bytes and converts them to UTF-8. RTF is kept as it is, a UTF-16
 * byte order mark selects a decoder, valid UTF-8 is taken with or without its mark, and anything
 * else is read as Windows-1252. Each decoder checks every character and stops at the first one
 * that is not text, recording why in the refusal. DecodeLicense then refuses an empty result or
 * one larger than kLargestLicense.
 */
#include "archive/LicenseText.h"

#include <optional>

#include "archive/CodePages.h"

namespace kq {
namespace {

// Text holds no control characters besides tab, the line ends and the form
// feed (which license texts use between pages).
bool IsTextCharacter(char32_t c) {
  // Everything at or above space passes, DEL and C1 controls included; only C0 controls other than
  // these five are rejected.
  return c >= 0x20 || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string ControlCharacter(const char* encoding, char32_t c, size_t at) {
  return std::string("not a text file: read as ") + encoding + ", it holds the control character " +
         std::to_string(static_cast<uint32_t>(c)) + " at byte " + std::to_string(at);
}

// The text after the byte order mark, or why it is no UTF-16.
LicenseText FromUtf16(std::span<const uint8_t> bytes, LicenseEncoding encoding) {
  const bool bigEndian = encoding == LicenseEncoding::Utf16Be;
  const char* name = bigEndian ? "UTF-16 BE" : "UTF-16 LE";
  LicenseText license{{}, encoding, {}};
  // An odd byte count is refused before any decoding. A file holding only the two-byte mark
  // decodes to empty text and is refused later as empty.
  if (bytes.size() % 2 != 0) {
    license.refusal = std::string("not ") + name + ": an odd number of bytes";
    return license;
  }
  const auto unit = [&](size_t i) -> char32_t {
    return bigEndian ? char32_t(bytes[i]) << 8 | bytes[i + 1]
                     : char32_t(bytes[i + 1]) << 8 | bytes[i];
  };
  license.text.reserve(bytes.size());
  // Starting at byte 2 drops the byte order mark; the offsets in messages count from the start of
  // the file, mark included.
  for (size_t i = 2; i < bytes.size(); i += 2) {
    char32_t c = unit(i);
    // A high surrogate combines only when a whole next unit follows: units D83D DE00 give 0x10000
    // + (0x3D << 10) + 0x200 = 0x1F600, and i skips the low unit.
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    // A high surrogate left without a low partner, or a lone low surrogate, is still in this range
    // here.
    if (c >= 0xD800 && c <= 0xDFFF) {
      license.refusal =
          std::string("not ") + name + ": an unpaired surrogate at byte " + std::to_string(i);
      return license;
    }
    if (!IsTextCharacter(c)) {
      license.refusal = ControlCharacter(name, c, i);
      return license;
    }
    AppendUtf8(license.text, c);
  }
  return license;
}

// Valid UTF-8 of text characters.
bool IsUtf8Text(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const std::optional<char32_t> c = NextUtf8(text, at);
    if (!c || !IsTextCharacter(*c)) return false;
  }
  return true;
}

LicenseText FromWindows1252(std::string_view raw) {
  LicenseText license{{}, LicenseEncoding::Windows1252, {}};
  // Any byte is a Windows-1252 character, but five that it leaves undefined.
  for (size_t at = 0; at < raw.size(); ++at) {
    const char32_t c = CodePageCharacter(CodePage::Windows1252, static_cast<uint8_t>(raw[at]));
    // A result of 0 from a nonzero byte marks an undefined byte. A NUL byte also maps to 0, but it
    // is refused by the control character check instead.
    if (c == 0 && raw[at] != 0) {
      license.refusal = "not a text file: neither UTF-8 nor Windows-1252 (byte " +
                        std::to_string(static_cast<uint8_t>(raw[at])) + " at " +
                        std::to_string(at) + ")";
      return license;
    }
    if (!IsTextCharacter(c)) {
      license.refusal = ControlCharacter("Windows-1252", c, at);
      return license;
    }
  }
  // The whole string is converted only after every byte has passed the checks.
  license.text = CodePageToUtf8(raw, CodePage::Windows1252);
  return license;
}

}  // namespace

const char* LicenseEncodingName(LicenseEncoding encoding) {
  switch (encoding) {
    case LicenseEncoding::Utf8:
      return "UTF-8";
    case LicenseEncoding::Utf8WithBom:
      return "UTF-8 (with byte order mark)";
    case LicenseEncoding::Utf16Le:
      return "UTF-16 LE (with byte order mark)";
    case LicenseEncoding::Utf16Be:
      return "UTF-16 BE (with byte order mark)";
    case LicenseEncoding::Windows1252:
      return "Windows-1252";
    case LicenseEncoding::Rtf:
      return "RTF";
  }
  // Reached only by a value outside the six enumerators.
  return "";
}

LicenseText DecodeLicense(std::span<const uint8_t> bytes) {
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  LicenseText license;
  // Order matters. RTF is recognized before any byte order mark, and a UTF-8 mark is stripped only
  // when the rest is valid UTF-8 text. Otherwise the whole file, mark included, fails the plain
  // UTF-8 check too and is read as Windows-1252.
  if (IsRichText(raw)) {
    license = {std::string(raw), LicenseEncoding::Rtf, {}};
  } else if (raw.starts_with("\xFF\xFE")) {
    license = FromUtf16(bytes, LicenseEncoding::Utf16Le);
  } else if (raw.starts_with("\xFE\xFF")) {
    license = FromUtf16(bytes, LicenseEncoding::Utf16Be);
  } else if (raw.starts_with("\xEF\xBB\xBF") && IsUtf8Text(raw.substr(3))) {
    license = {std::string(raw.substr(3)), LicenseEncoding::Utf8WithBom, {}};
  } else if (IsUtf8Text(raw)) {
    license = {std::string(raw), LicenseEncoding::Utf8, {}};
  } else {
    license = FromWindows1252(raw);
  }
  // A decoder's refusal is returned unchanged, so the empty and size checks apply only to accepted
  // text.
  if (!license.refusal.empty()) return license;
  if (license.text.empty()) license.refusal = "the license is empty";
  // The limit applies to the converted text; shifting by 20 turns 1 << 20 bytes into the 1 that
  // the message shows.
  if (static_cast<int64_t>(license.text.size()) > kLargestLicense)
    license.refusal = "the license is larger than " + std::to_string(kLargestLicense >> 20) +
                      " MiB as the setup file stores it";
  return license;
}

}  // namespace kq
