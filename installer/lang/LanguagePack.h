// The tables of the languages a product offers, as kqpack stores them in the
// setup file's block 1 and the engine reads them: UTF-8 text, for each
// language a line "[<code>]" followed by its texts, one a line, in TextId
// order (no text holds a line break).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "installer/lang/Language.h"

namespace kq {

inline constexpr char kLanguagesEntryName[] = "Installer\\Languages.txt";
// The largest pack kqpack writes and the engine reads.
inline constexpr int64_t kLargestLanguagePack = int64_t{1} << 20;

std::string FormatLanguagePack(std::span<const Language> languages);
// Raises Exception for a pack that is not one: an unknown language, a
// language given twice, too few or too many texts.
std::vector<Language> ParseLanguagePack(std::string_view text);

}  // namespace kq
