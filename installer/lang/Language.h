// The words the wizard, the uninstaller and the engine's messages show, in
// the languages the engine speaks. Each language is one table of texts by
// TextId (installer/lang/tables/<code>.cpp), listed in CMakeLists.txt with
// what Windows calls it. The engine carries every table; the uninstall
// record names the language an install spoke.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "installer/text/WindowsPaths.h"

namespace kq {

// Every text by name. A text's placeholders ({name}, {folder}, ...) are
// those of its English text; every table has every text.
#define KQ_LANGUAGE_TEXTS(X)                                                                       \
  X(Back) X(Next) X(Cancel) X(Install) X(Uninstall) X(Close) X(Browse) X(ShowDetails) X(Ok)        \
  X(SetupTitle) X(UninstallTitle) X(TitleWelcome) X(TitleLicense) X(TitleFolder)                   \
  X(TitleInstalling) X(TitleFailed) X(TitleUndoing) X(TitleCompleted) X(TitleConfirm)              \
  X(TitleUninstalling) X(WelcomeHeading) X(WelcomeText) X(ProductLabel) X(VersionLabel)            \
  X(PublisherLabel) X(WebSiteLabel) X(WelcomeHint) X(Interrupted) X(LicenseHeading)                \
  X(LicenseIntro) X(LicenseLabel) X(Accept) X(Decline) X(FolderHeading) X(FolderIntro)             \
  X(FolderLabel) X(Replacing) X(SpaceRequired) X(SpaceAvailable) X(SpaceUnknown) X(SizeByte)       \
  X(SizeBytes) X(SizeKB) X(SizeMB) X(SizeGB) X(SizeTB) X(DecimalPoint) X(FolderNone)               \
  X(FolderDrive) X(FolderShare) X(FolderUnusable) X(NoDrive) X(NoShare) X(NoSpace) X(OthersFiles)  \
  X(InstallAnyway) X(ChooseEmpty) X(ChooseEmptySilent) X(InstallingHeading) X(InstallingStatus)    \
  X(Running) X(FailedHeading) X(NothingChanged) X(FailedHint) X(UndoingHeading)                    \
  X(UndoingStatus) X(FinishedHeading) X(Installed) X(RunProgram) X(ShowReadme) X(FinishedHint)     \
  X(UninstallHeading) X(UninstallText) X(UninstallHint) X(UninstallingHeading)                     \
  X(UninstallingStatus) X(UninstallDoneHeading) X(Removed) X(UninstallDoneHint)                    \
  X(RemoveQuestion) X(NotAllRemoved) X(LeaveQuestion) X(StopQuestion) X(AlreadyRunning)            \
  X(UnexpectedError) X(ChooserTitle) X(ChooserText) X(PathNotFull) X(PathNoShareFolder)            \
  X(PathTooLong) X(PathEmptyPart) X(PathControlCharacter) X(PathColon)                             \
  X(PathForbiddenCharacter) X(PathClimbsOut) X(PathEndsInDotOrSpace) X(PathDeviceName)             \
  X(NeedsAdminInstall) X(NeedsAdminRemove) X(AdminRefused) X(AdminSilent) X(SetupDamaged)          \
  X(TaskDesktop) X(TaskPath) X(InstallFolderUnusable) X(KeyOfAnother) X(Needs64Bit)                \
  X(NeedsWindows) X(FilesStayed) X(RemovedAtRestart) X(NotUndone) X(InstallCancelled)              \
  X(InstallFailed) X(FileNotWritten) X(FileNotMade) X(FileNotOpened) X(FileNotMoved)               \
  X(FolderNotMade) X(PermissionsNotSet) X(ShortcutNotMade) X(UninstallKeyNotWritten)               \
  X(RegistryValueNotWritten) X(RegistryKeyNotMade) X(ProgramNotStarted) X(NotElevated)             \
  X(NotEnoughSpace) X(FolderIsFile) X(FileIsFolder)

enum class TextId : uint16_t {
#define KQ_TEXT_ID(name) name,
  KQ_LANGUAGE_TEXTS(KQ_TEXT_ID)
#undef KQ_TEXT_ID
};
inline constexpr size_t kTextCount = 0
#define KQ_TEXT_COUNT(name) +1
    KQ_LANGUAGE_TEXTS(KQ_TEXT_COUNT)
#undef KQ_TEXT_COUNT
    ;

// A language as Windows knows it: its code ("de", "pt-BR"), its name in
// itself (for the chooser), its primary language and sublanguage numbers
// (LANGID's parts; sublanguage 0: any), and its direction.
struct LanguageInfo {
  std::string_view code;
  std::string_view name;
  uint16_t primary = 0;
  uint16_t sub = 0;
  bool rightToLeft = false;
};

// The languages there are tables for, in the order the build lists them
// (English first).
std::span<const LanguageInfo> KnownLanguages();
// The language of `code` (letter case ignored), or null.
const LanguageInfo* FindLanguage(std::string_view code);

// One table as the sources write it: a text for each TextId.
struct TextEntry {
  TextId id;
  const char* text;
};

// A language's texts as the program carries them, made from its table when
// it is compiled (KQ_LANGUAGE_TABLE): a head that kqpack finds in the
// engine's image (the mark, the code, the size of the texts), then the texts
// in TextId order, each ended by a zero byte. A setup file clears the texts
// of the languages its product does not offer (ClearLanguageTexts); such a
// language is not available.
inline constexpr char kLanguageTextsMark[8] = "KQTEXTS";
template <size_t N>
struct PackedTexts {
  char mark[8];
  char code[8];
  uint32_t size;
  char texts[N];
};

template <size_t Count>
constexpr size_t PackedSize(const TextEntry (&entries)[Count]) {
  size_t size = 0;
  for (const TextEntry& e : entries) size += std::string_view(e.text).size() + 1;
  return size;
}

// Fails to compile for a table without every text exactly once.
template <size_t N, size_t Count>
constexpr PackedTexts<N> PackTexts(std::string_view code, const TextEntry (&entries)[Count]) {
  PackedTexts<N> packed{};
  for (size_t i = 0; i < 8; ++i) packed.mark[i] = kLanguageTextsMark[i];
  if (code.size() >= 8 || N > 0xFFFF) throw "a language code or table too long";
  for (size_t i = 0; i < code.size(); ++i) packed.code[i] = code[i];
  packed.size = static_cast<uint32_t>(N);
  size_t at = 0;
  for (size_t id = 0; id < kTextCount; ++id) {
    const char* text = nullptr;
    for (const TextEntry& e : entries) {
      if (static_cast<size_t>(e.id) != id) continue;
      if (text) throw "a text given twice";
      text = e.text;
    }
    if (!text) throw "a text missing";
    for (const char c : std::string_view(text)) packed.texts[at++] = c;
    packed.texts[at++] = '\0';
  }
  return packed;
}

// A table as the program reads it.
struct LanguageTable {
  const char* texts;  // kTextCount texts, each ended by a zero byte
  uint32_t size;
};

// Defines kTable_<symbol>, the table of `code` made from `entries`.
#define KQ_LANGUAGE_TABLE(symbol, code, entries)                                   \
  constexpr auto kPacked_##symbol = PackTexts<PackedSize(entries)>(code, entries); \
  extern const LanguageTable kTable_##symbol;                                      \
  constexpr LanguageTable kTable_##symbol{kPacked_##symbol.texts, sizeof kPacked_##symbol.texts}

// The table of a known language (an entry of KnownLanguages()).
const LanguageTable& TableOf(const LanguageInfo& language);
// The language's texts are there: a setup file whose product does not offer
// it has them cleared.
bool IsAvailable(const LanguageInfo& language);
// Clears, in a program's image, the texts of every known language but
// English and those of `kept`. Returns the languages it cleared.
size_t ClearLanguageTexts(std::span<uint8_t> image, std::span<const std::string> kept);

// A language as the engine speaks it: its texts by TextId (empty when the
// language is not available).
class Language {
 public:
  explicit Language(const LanguageInfo& info) : Language(info, TableOf(info)) {}
  Language(const LanguageInfo& info, const LanguageTable& table);

  const LanguageInfo& Info() const { return *info_; }
  std::string_view Text(TextId id) const {
    const auto i = static_cast<size_t>(id);
    return {texts_ + starts_[i], starts_[i + 1] - starts_[i] - 1u};
  }

 private:
  const LanguageInfo* info_;
  const char* texts_;
  std::array<uint16_t, kTextCount + 1> starts_{};  // text i is starts_[i] to its zero byte
};

// English, the language of last resort.
const LanguageTable& EnglishTable();
const Language& English();

// The text with its placeholders filled: Say(language, TextId::Removed,
// {{"{name}", name}}).
std::string Say(const Language& language, TextId id,
                std::initializer_list<std::pair<std::string_view, std::string_view>> values = {});

// Which language a run speaks. `offered` are the product's languages (its
// Languages=, or every known one), `requested` the /LANG= code (empty:
// none), `display` the person's Windows display language (a LANGID; 0:
// unknown). A requested language that is offered wins; then the display
// language (its exact sublanguage first, then any of its primary
// language); otherwise, with more than one offered, the person is asked,
// English (or the first offered) proposed.
struct LanguageChoice {
  size_t index = 0;  // into `offered`: the language, or the one proposed
  bool ask = false;
};
LanguageChoice ChooseLanguage(std::span<const LanguageInfo* const> offered,
                              std::string_view requested, uint16_t display);

// The text that says what is wrong with a folder (the reason after "This
// folder cannot be used:").
TextId FolderFaultTextId(FolderFault fault);

}  // namespace kq
