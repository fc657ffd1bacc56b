// The code page tables and the case folding, held against glibc's iconv and
// towupper.
#include <gtest/gtest.h>
#include <iconv.h>

#include <clocale>
#include <cwctype>

#include "archive/CodePages.h"

namespace kq {
namespace {

// The character glibc gives for one byte of a code page; 0 when it has none.
char32_t IconvCharacter(const char* page, uint8_t byte) {
  // Converts from the named code page to UTF-32LE, four output bytes per character.
  iconv_t cd = iconv_open("UTF-32LE", page);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << page;
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[4] = {};
  char* inPtr = in;
  char* outPtr = reinterpret_cast<char*>(out);
  size_t inLeft = 1, outLeft = 4;
  const size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  // An iconv result of -1 means the byte has no character in that page, reported here as 0.
  if (result == static_cast<size_t>(-1)) return 0;
  // The little-endian bytes are put together; three bytes hold any Unicode value, so the fourth is
  // left out.
  return char32_t{out[0]} | char32_t{out[1]} << 8 | char32_t{out[2]} << 16;
}

// Pairs each code page under test with the name iconv knows it by.
const struct {
  CodePage page;
  const char* iconvName;
} kPages[] = {
    {CodePage::Windows1252, "CP1252"}, {CodePage::Dos437, "CP437"}, {CodePage::Dos850, "CP850"}};

TEST(CodePages, EveryByteMapsAsIconvMapsItAndBack) {
  for (const auto& p : kPages) {
    for (int byte = 0; byte < 256; ++byte) {
      SCOPED_TRACE(std::string(p.iconvName) + " byte " + std::to_string(byte));
      const char32_t c = CodePageCharacter(p.page, static_cast<uint8_t>(byte));
      EXPECT_EQ(c, IconvCharacter(p.iconvName, static_cast<uint8_t>(byte)));
      // Bytes without a character are skipped in the round trip. Byte 0 maps to U+0000, a real
      // character, so it is still tested.
      if (c == 0 && byte != 0) continue;
      const std::string text(1, static_cast<char>(byte));
      // Every mapped byte must survive the trip to UTF-8 and back unchanged.
      const std::string utf8 = CodePageToUtf8(text, p.page);
      EXPECT_EQ(Utf8ToCodePage(utf8, p.page), text);
    }
  }
}

TEST(CodePages, NamesThatCannotBeRepresentedAreRefused) {
  EXPECT_EQ(Utf8ToCodePage("caf\xC3\xA9.txt", CodePage::Windows1252), "caf\xE9.txt");
  EXPECT_EQ(Utf8ToCodePage("caf\xC3\xA9.txt", CodePage::Dos437), "caf\x82.txt");
  EXPECT_EQ(Utf8ToCodePage("\xE2\x82\xAC", CodePage::Windows1252), "\x80");  // euro sign
  // A result of nullopt means refusal: a character the page lacks, input that is not valid UTF-8,
  // or an overlong encoding.
  EXPECT_EQ(Utf8ToCodePage("\xE2\x82\xAC", CodePage::Dos850), std::nullopt);
  EXPECT_EQ(Utf8ToCodePage("\xE6\x97\xA5", CodePage::Windows1252), std::nullopt);  // CJK
  EXPECT_EQ(Utf8ToCodePage("caf\xE9", CodePage::Windows1252), std::nullopt);       // not UTF-8
  EXPECT_EQ(Utf8ToCodePage("\xC0\xAF", CodePage::Windows1252), std::nullopt);      // overlong
  // A byte with no character in the page becomes U+FFFD, the replacement character.
  EXPECT_EQ(CodePageToUtf8("\x81", CodePage::Windows1252), "\xEF\xBF\xBD");        // undefined byte
  EXPECT_EQ(ParseCodePage("CP437"), CodePage::Dos437);
  EXPECT_EQ(ParseCodePage("windows-1252"), CodePage::Windows1252);
  EXPECT_EQ(ParseCodePage("utf-8"), std::nullopt);
}

// Two characters of a code page that towupper makes equal fold to one.
TEST(CodePages, FoldingMatchesUpperCaseForEveryPairInACodePage) {
  // towupper follows LC_CTYPE. Under C.UTF-8 it maps letters beyond ASCII; the locale is set back
  // to "C" afterwards.
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  for (const auto& p : kPages) {
    for (int a = 0; a < 256; ++a) {
      // Every ordered pair of bytes is compared: 65536 pairs per page, three pages.
      for (int b = 0; b < 256; ++b) {
        const char32_t x = CodePageCharacter(p.page, static_cast<uint8_t>(a));
        const char32_t y = CodePageCharacter(p.page, static_cast<uint8_t>(b));
        const bool upperEqual =
            std::towupper(static_cast<wint_t>(x)) == std::towupper(static_cast<wint_t>(y));
        EXPECT_EQ(FoldCase(x) == FoldCase(y), upperEqual)
            << p.iconvName << " " << std::hex << uint32_t{x} << " " << uint32_t{y};
      }
    }
  }
  std::setlocale(LC_CTYPE, "C");
}

}  // namespace
}  // namespace kq
