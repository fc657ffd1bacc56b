#include "installer/lang/LanguagePack.h"

#include "installer/text/Text.h"
#include "runtime/Exception.h"

namespace kq {

std::string FormatLanguagePack(std::span<const Language> languages) {
  std::string text;
  for (const Language& language : languages) {
    text += Join({"[", language.Info().code, "]\n"});
    for (const std::string& line : language.Texts()) text += Join({line, "\n"});
  }
  return text;
}

std::vector<Language> ParseLanguagePack(std::string_view text) {
  std::vector<Language> languages;
  const LanguageInfo* info = nullptr;
  std::vector<std::string> texts;
  const auto finish = [&] {
    if (!info) return;
    if (texts.size() != kTextCount)
      throw Exception(Join({"the texts of language ", info->code, " are incomplete"}));
    languages.emplace_back(*info, std::move(texts));
    texts.clear();
  };
  ForEachLine(text, [&](std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with('[') && line.ends_with(']')) {
      finish();
      info = FindLanguage(line.substr(1, line.size() - 2));
      if (!info) throw Exception(Join({"unknown language ", line}));
      for (const Language& seen : languages) {
        if (&seen.Info() == info) throw Exception(Join({"language ", line, " given twice"}));
      }
    } else if (info) {
      texts.emplace_back(line);
    } else if (!line.empty()) {
      throw Exception("texts before the first language");
    }
  });
  // The text ends with a line feed: ForEachLine's last, empty line is none.
  if (!texts.empty() && texts.back().empty()) texts.pop_back();
  finish();
  return languages;
}

}  // namespace kq
