// The 8-bit code pages an archive's names may be written in (Windows-1252 by
// default, or the DOS code pages 437 and 850), their conversion from and to
// UTF-8, and the case folding Windows applies when it compares file names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kq {

enum class CodePage { Windows1252, Dos437, Dos850 };

// "1252", "437" or "850", also with a "cp" or "windows-" in front, in any
// letter case.
std::optional<CodePage> ParseCodePage(std::string_view name);
const char* CodePageName(CodePage page);

// The character a byte stands for; 0 for a byte the code page leaves
// undefined. Bytes below 0x80 are ASCII in every one of them.
char32_t CodePageCharacter(CodePage page, uint8_t byte);

// UTF-8 text in the code page, or nothing when the text is not valid UTF-8
// or holds a character the code page cannot represent.
std::optional<std::string> Utf8ToCodePage(std::string_view utf8, CodePage page);
// Code page text as UTF-8; an undefined byte becomes U+FFFD.
std::string CodePageToUtf8(std::string_view text, CodePage page);

// The character in upper case as Windows compares file names: the letters
// of Latin-1, Latin Extended-A and Greek that the code pages hold.
char32_t FoldCase(char32_t c);

// Appends the UTF-8 form of one character.
void AppendUtf8(std::string& out, char32_t c);
// Decodes one UTF-8 character at `at` and advances it; nothing (and `at`
// past the bad byte) for an ill-formed sequence.
std::optional<char32_t> NextUtf8(std::string_view text, size_t& at);

}  // namespace kq
