// License files as kqpack reads them: every encoding a text editor saves,
// RTF left as it is, and files that are no text refused.
#include <gtest/gtest.h>

#include "archive/LicenseText.h"

namespace kq {
namespace {

LicenseText Decode(std::string_view bytes) {
  return DecodeLicense({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

TEST(LicenseText, EachEncodingBecomesUtf8) {
  using std::string_literals::operator""s;
  struct Case {
    const char* what;
    std::string bytes;
    LicenseEncoding encoding;
    std::string text;
  };
  const Case cases[] = {
      {"UTF-8", "Caf\xC3\xA9 \xE2\x82\xAC\r\n", LicenseEncoding::Utf8,
       "Caf\xC3\xA9 \xE2\x82\xAC\r\n"},
      {"UTF-8 with BOM",
       "\xEF\xBB\xBF"
       "Caf\xC3\xA9",
       LicenseEncoding::Utf8WithBom, "Caf\xC3\xA9"},
      {"UTF-16 LE with BOM, a pair of surrogates",
       "\xFF\xFE"
       "C\0\xE9\0\x3D\xD8\x00\xDE\n\0"s,
       LicenseEncoding::Utf16Le, "C\xC3\xA9\xF0\x9F\x98\x80\n"},
      {"UTF-16 BE with BOM", "\xFE\xFF\0C\0\xE9\x20\xAC"s, LicenseEncoding::Utf16Be,
       "C\xC3\xA9\xE2\x82\xAC"},
      {"Windows-1252", "Caf\xE9 \x80 \x93quoted\x94\f", LicenseEncoding::Windows1252,
       "Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cquoted\xE2\x80\x9D\f"},
      {"invalid UTF-8 after a valid start", "\xC3\xA9 then \xE9", LicenseEncoding::Windows1252,
       "\xC3\x83\xC2\xA9 then \xC3\xA9"},
      {"a BOM before invalid UTF-8", "\xEF\xBB\xBF\xE9", LicenseEncoding::Windows1252,
       "\xC3\xAF\xC2\xBB\xC2\xBF\xC3\xA9"},
      {"RTF, kept as it is", "{\\rtf1\\ansi Caf\\'e9 \xE9}", LicenseEncoding::Rtf,
       "{\\rtf1\\ansi Caf\\'e9 \xE9}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LicenseText license = Decode(c.bytes);
    EXPECT_EQ(license.refusal, "");
    EXPECT_EQ(license.encoding, c.encoding) << LicenseEncodingName(license.encoding);
    EXPECT_EQ(license.text, c.text);
  }
}

TEST(LicenseText, WhatIsNoTextIsRefusedWithTheReason) {
  using std::string_literals::operator""s;
  const std::pair<std::string, const char*> cases[] = {
      {"PK\x03\x04\x14\0\0\0"s, "not a text file"},      // a ZIP file
      {"MZ\x90\0\x03\0"s, "not a text file"},            // a program
      {"text\x1B[0m"s, "control character 27"},          // a terminal escape
      {"UTF-16 without BOM\0"s, "control character 0"},  // NUL outside UTF-16
      {"\xFF\xFE"
       "A\0B"s,
       "odd number of bytes"},
      {"\xFF\xFE\x00\xD8"
       "A\0"s,
       "unpaired surrogate"},
      {"\xFE\xFF\0\0"s, "control character 0"},
      {"\x81\xE9"s, "neither UTF-8 nor Windows-1252"},  // 0x81 is undefined in 1252
      {""s, "empty"},
      {"\xEF\xBB\xBF"s, "empty"},
  };
  for (const auto& [bytes, reason] : cases) {
    const std::string refusal = Decode(bytes).refusal;
    EXPECT_NE(refusal.find(reason), std::string::npos)
        << testing::PrintToString(bytes) << ": " << refusal;
  }
}

TEST(LicenseText, TheStoredTextHasALimit) {
  EXPECT_EQ(Decode(std::string(static_cast<size_t>(kLargestLicense), 'a')).refusal, "");
  // Within the limit as Windows-1252, past it as the UTF-8 it becomes ("€": 3 bytes).
  std::string grows(static_cast<size_t>(kLargestLicense / 2), '\x80');
  EXPECT_NE(Decode(grows).refusal.find("larger than 1 MiB"), std::string::npos);
}

}  // namespace
}  // namespace kq
