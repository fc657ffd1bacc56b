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
  // Each language ends at the next one's line and at the end.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    const bool heading = line.starts_with('[') && line.ends_with(']');
    if (heading || last) {
      if (info && texts.size() != kTextCount)
        throw Exception(Join({"the texts of language ", info->code, " are incomplete"}));
      if (info) languages.emplace_back(*info, texts);
      texts.clear();
      if (last) break;
      info = FindLanguage(line.substr(1, line.size() - 2));
      if (!info) throw Exception(Join({"unknown language ", line}));
      for (const Language& seen : languages) {
        if (&seen.Info() == info) throw Exception(Join({"language ", line, " given twice"}));
      }
    } else if (info) {
      texts.emplace_back(line);
    } else {
      throw Exception("texts before the first language");
    }
  }
  return languages;
}

}  // namespace kq
