#include "installer/lang/Language.h"

#include "installer/text/Text.h"

namespace kq {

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
