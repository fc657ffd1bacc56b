// The languages: every table whole and true to English's placeholders, and
// the choice of language.
#include <gtest/gtest.h>

#include <set>

#include "installer/lang/Language.h"
#include "installer/text/Text.h"

namespace kq {
namespace {

constexpr const char* kTextNames[] = {
#define KQ_TEXT_NAME(name) #name,
    KQ_LANGUAGE_TEXTS(KQ_TEXT_NAME)
#undef KQ_TEXT_NAME
};

std::multiset<std::string> Placeholders(std::string_view text) {
  std::multiset<std::string> found;
  for (size_t open; (open = text.find('{')) != std::string_view::npos;) {
    const size_t close = text.find('}', open);
    if (close == std::string_view::npos) {
      found.insert(std::string(text.substr(open)));
      break;
    }
    found.insert(std::string(text.substr(open, close - open + 1)));
    text.remove_prefix(close + 1);
  }
  return found;
}

TEST(Language, EveryTableHasEveryTextWithEnglishsPlaceholders) {
  // Every text there exactly once: the build refuses a table otherwise.
  const Language& english = English();
  ASSERT_EQ(KnownLanguages().front().code, "en");
  std::set<std::string_view> codes;
  for (const LanguageInfo& language : KnownLanguages()) {
    SCOPED_TRACE(std::string(language.code));
    EXPECT_TRUE(codes.insert(language.code).second) << "listed twice";
    EXPECT_FALSE(language.name.empty());
    EXPECT_NE(language.primary, 0);
    EXPECT_TRUE(IsAvailable(language));
    const Language table(language);
    for (size_t id = 0; id < kTextCount; ++id) {
      SCOPED_TRACE(kTextNames[id]);
      const std::string_view view = table.Text(static_cast<TextId>(id));
      EXPECT_FALSE(view.empty());
      EXPECT_EQ(FindInvalidUtf8(view), std::string_view::npos);
      EXPECT_FALSE(HoldsControlCharacter(view)) << view;
      EXPECT_EQ(Placeholders(view), Placeholders(english.Text(static_cast<TextId>(id)))) << view;
      // An access key is one "&" before a letter; "&&" would show as "&".
      EXPECT_EQ(view.find("&&"), std::string_view::npos) << view;
    }
  }
  EXPECT_EQ(FindLanguage("PT-br"), &KnownLanguages()[4]);
  EXPECT_EQ(FindLanguage("xx"), nullptr);
  EXPECT_TRUE(FindLanguage("ar")->rightToLeft);
}

TEST(Language, SayFillsThePlaceholders) {
  EXPECT_EQ(Say(English(), TextId::Installed,
                {{"{name}", "Sample"}, {"{version}", "1.0"}, {"{folder}", "C:\\Apps"}}),
            "Sample 1.0 is installed in C:\\Apps.");
  const Language german(*FindLanguage("de"));
  EXPECT_EQ(Say(german, TextId::Removed, {{"{name}", "Beispiel"}}), "Beispiel wurde entfernt.");
}

TEST(Language, ChoiceFollowsLangThenDisplayLanguageElseAsks) {
  const auto info = [](const char* code) { return FindLanguage(code); };
  const LanguageInfo* const all[] = {info("en"), info("de"), info("pt-BR"), info("zh-CN"),
                                     info("ar")};
  const LanguageInfo* const germanFrench[] = {info("de"), info("fr")};
  const LanguageInfo* const germanOnly[] = {info("de")};
  // Windows' language numbers: primary | sublanguage << 10.
  constexpr uint16_t kGermanGermany = 0x0407, kGermanSwiss = 0x0807, kEnglishUs = 0x0409,
                     kPortugueseBrazil = 0x0416, kPortuguesePortugal = 0x0816,
                     kChineseTaiwan = 0x0404, kJapanese = 0x0411;
  struct Case {
    std::span<const LanguageInfo* const> offered;
    const char* requested;
    uint16_t display;
    const char* chosen;
    bool ask;
  };
  const Case cases[] = {
      {all, "", kGermanGermany, "de", false},
      {all, "", kGermanSwiss, "de", false},  // any German
      {all, "", kPortugueseBrazil, "pt-BR", false},
      {all, "", kPortuguesePortugal, "pt-BR", false},  // the nearest there is
      {all, "", kChineseTaiwan, "zh-CN", false},
      {all, "", kEnglishUs, "en", false},
      {all, "", kJapanese, "en", true},  // not offered: asked, English proposed
      {all, "", 0, "en", true},
      {all, "AR", kGermanGermany, "ar", false},  // /LANG= wins
      {all, "fr", kGermanGermany, "de", false},  // /LANG= of one not offered: as without
      {germanFrench, "", kJapanese, "de", true},  // no English: the first proposed
      {germanFrench, "", kEnglishUs, "de", true},
      {germanOnly, "", kJapanese, "de", false},  // one offered: no question
      {germanOnly, "en", kEnglishUs, "de", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offered.size() << " offered, /LANG=" << c.requested
                                    << ", display " << std::hex << c.display);
    const LanguageChoice choice = ChooseLanguage(c.offered, c.requested, c.display);
    ASSERT_LT(choice.index, c.offered.size());
    EXPECT_EQ(c.offered[choice.index]->code, c.chosen);
    EXPECT_EQ(choice.ask, c.ask);
  }
}

}  // namespace
}  // namespace kq
