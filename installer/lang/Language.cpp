#include "installer/lang/Language.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "installer/text/Text.h"

namespace kq {

Language::Language(const LanguageInfo& info, const LanguageTable& table)
    : info_(&info), texts_(table.texts) {
  // Read as memory holds them: a setup file may have cleared them since
  // the compiler saw them.
  const volatile char* bytes = table.texts;
  uint32_t at = 0;
  for (size_t i = 0; i < kTextCount; ++i) {
    starts_[i] = static_cast<uint16_t>(at);
    while (at < table.size && bytes[at] != '\0') ++at;
    if (at < table.size) ++at;
  }
  starts_[kTextCount] = static_cast<uint16_t>(at);
}

bool IsAvailable(const LanguageInfo& language) {
  const volatile char* first = TableOf(language).texts;
  return *first != '\0';
}

constexpr size_t kTextsAt = offsetof(PackedTexts<1>, texts);
static_assert(offsetof(PackedTexts<1>, size) == 16 && kTextsAt == 20);

size_t ClearLanguageTexts(std::span<uint8_t> image, std::span<const std::string> kept) {
  size_t cleared = 0;
  for (const LanguageInfo& language : KnownLanguages()) {
    if (&language == &KnownLanguages().front() ||
        std::any_of(kept.begin(), kept.end(), [&](const std::string& code) {
          return EqualsIgnoringAsciiCase(code, language.code);
        }))
      continue;
    uint8_t head[16] = {};
    std::memcpy(head, kLanguageTextsMark, 8);
    std::memcpy(head + 8, language.code.data(), language.code.size());
    const auto found = std::search(image.begin(), image.end(), std::begin(head), std::end(head));
    if (found == image.end()) continue;
    // The head as PackedTexts lays it out, little-endian as the engine's
    // processors are.
    const size_t start = static_cast<size_t>(found - image.begin()) + kTextsAt;
    if (start > image.size()) continue;
    const uint8_t* size = image.data() + start - sizeof(uint32_t);
    const size_t length =
        size[0] | size[1] << 8 | size[2] << 16 | static_cast<size_t>(size[3]) << 24;
    std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(start),
                std::min(length, image.size() - start), uint8_t{0});
    ++cleared;
  }
  return cleared;
}

const LanguageInfo* FindLanguage(std::string_view code) {
  for (const LanguageInfo& language : KnownLanguages()) {
    if (EqualsIgnoringAsciiCase(language.code, code)) return &language;
  }
  return nullptr;
}

const Language& English() {
  static const Language english(KnownLanguages().front(), EnglishTable());
  return english;
}

std::string Say(const Language& language, TextId id,
                std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  return FillPlaceholders(language.Text(id), values);
}

LanguageChoice ChooseLanguage(std::span<const LanguageInfo* const> offered,
                              std::string_view requested, uint16_t display) {
  const auto find = [&](auto matches) -> std::optional<size_t> {
    for (size_t i = 0; i < offered.size(); ++i) {
      if (matches(*offered[i])) return i;
    }
    return std::nullopt;
  };
  if (!requested.empty()) {
    if (const auto i = find([&](const LanguageInfo& l) {
          return EqualsIgnoringAsciiCase(l.code, requested);
        }))
      return {*i, false};
  }
  const uint16_t primary = display & 0x3FF;
  const uint16_t sub = display >> 10;
  if (display != 0) {
    if (const auto i = find([&](const LanguageInfo& l) {
          return l.primary == primary && (l.sub == 0 || l.sub == sub);
        }))
      return {*i, false};
    if (const auto i = find([&](const LanguageInfo& l) { return l.primary == primary; }))
      return {*i, false};
  }
  const size_t proposed =
      find([](const LanguageInfo& l) { return l.code == KnownLanguages().front().code; })
          .value_or(0);
  return {proposed, offered.size() > 1};
}

TextId FolderFaultTextId(FolderFault fault) {
  using enum NameFault;
  switch (fault.kind) {
    case FolderFault::Kind::None:
    case FolderFault::Kind::NotFullPath:
      return TextId::PathNotFull;
    case FolderFault::Kind::NoFolderOnShare:
      return TextId::PathNoShareFolder;
    case FolderFault::Kind::TooLong:
      return TextId::PathTooLong;
    case FolderFault::Kind::Name:
      break;
  }
  switch (fault.name) {
    // Below a drive or share, a leading backslash is an empty part.
    case None:
    case Empty:
    case Absolute:
    case EmptyPart:
      return TextId::PathEmptyPart;
    case ZeroByte:
    case ControlCharacter:
      return TextId::PathControlCharacter;
    case DriveOrStream:
      return TextId::PathColon;
    // A folder's name is not read in a code page; a byte it cannot show is
    // a character the name cannot hold.
    case ForbiddenCharacter:
    case UndefinedByte:
      return TextId::PathForbiddenCharacter;
    case ClimbsOut:
      return TextId::PathClimbsOut;
    case EndsInDotOrSpace:
      return TextId::PathEndsInDotOrSpace;
    case DeviceName:
      return TextId::PathDeviceName;
  }
  return TextId::PathForbiddenCharacter;
}

}  // namespace kq
