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
#define KQ_LANGUAGE_TEXTS(X)                                                                      \
  X(Back) X(Next) X(Cancel) X(Install) X(Uninstall) X(Close) X(Browse) X(ShowDetails) X(Ok)       \
  X(SetupTitle) X(UninstallTitle) X(TitleWelcome) X(TitleLicense) X(TitleFolder)                  \
  X(TitleInstalling) X(TitleFailed) X(TitleUndoing) X(TitleCompleted) X(TitleConfirm)             \
  X(TitleUninstalling) X(WelcomeHeading) X(WelcomeText) X(ProductLabel) X(VersionLabel)           \
  X(PublisherLabel) X(WebSiteLabel) X(WelcomeHint) X(Interrupted) X(LicenseHeading)               \
  X(LicenseIntro) X(LicenseLabel) X(Accept) X(Decline) X(FolderHeading) X(FolderIntro)            \
  X(FolderLabel) X(Replacing) X(SpaceRequired) X(SpaceAvailable) X(SpaceUnknown) X(SizeByte)      \
  X(SizeBytes) X(SizeKB) X(SizeMB) X(SizeGB) X(SizeTB) X(DecimalPoint) X(FolderNone)              \
  X(FolderDrive) X(FolderShare) X(FolderUnusable) X(NoDrive) X(NoShare) X(NoSpace) X(OthersFiles) \
  X(InstallAnyway) X(ChooseEmpty) X(ChooseEmptySilent) X(InstallingHeading) X(InstallingStatus)   \
  X(Running) X(FailedHeading) X(NothingChanged) X(FailedHint) X(UndoingHeading)                   \
  X(UndoingStatus) X(FinishedHeading) X(Installed) X(RunProgram) X(ShowReadme) X(FinishedHint)    \
  X(UninstallHeading) X(UninstallText) X(UninstallHint) X(UninstallingHeading)                    \
  X(UninstallingStatus) X(UninstallDoneHeading) X(Removed) X(UninstallDoneHint)                   \
  X(RemoveQuestion) X(NotAllRemoved) X(LeaveQuestion) X(StopQuestion) X(AlreadyRunning)           \
  X(UnexpectedError) X(ChooserTitle) X(ChooserText) X(PathNotFull) X(PathNoShareFolder)       \
  X(PathTooLong) X(PathEmptyPart) X(PathControlCharacter) X(PathColon)                          \
  X(PathForbiddenCharacter) X(PathClimbsOut) X(PathEndsInDotOrSpace) X(PathDeviceName)           \
  X(NeedsAdminInstall) X(NeedsAdminRemove) X(AdminRefused) X(AdminSilent) X(SetupDamaged)       \
  X(TaskDesktop) X(TaskPath) X(InstallFolderUnusable) X(KeyOfAnother) X(Needs64Bit)             \
  X(NeedsWindows) X(FilesStayed) X(RemovedAtRestart) X(NotUndone) X(InstallCancelled)           \
  X(InstallFailed) X(FileNotWritten) X(FileNotMade) X(FileNotOpened) X(FileNotMoved)            \
  X(FolderNotMade) X(PermissionsNotSet) X(ShortcutNotMade) X(UninstallKeyNotWritten)            \
  X(RegistryValueNotWritten) X(RegistryKeyNotMade) X(ProgramNotStarted) X(NotElevated) \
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
struct LanguageTable {
  std::array<const char*, kTextCount> texts{};
  bool duplicate = false;  // a TextId given twice (a slip the tests catch)
};
constexpr LanguageTable MakeLanguageTable(std::initializer_list<TextEntry> entries) {
  LanguageTable table;
  for (const TextEntry& e : entries) {
    const auto index = static_cast<size_t>(e.id);
    if (table.texts[index]) table.duplicate = true;
    table.texts[index] = e.text;
  }
  return table;
}

// The table of a known language (an entry of KnownLanguages()).
const LanguageTable& TableOf(const LanguageInfo& language);

// A language as the engine speaks it: its texts by TextId (missing ones are
// empty), read from a table the program carries.
class Language {
 public:
  explicit Language(const LanguageInfo& info) : Language(info, TableOf(info)) {}
  Language(const LanguageInfo& info, const LanguageTable& table) : info_(&info), table_(&table) {}

  const LanguageInfo& Info() const { return *info_; }
  std::string_view Text(TextId id) const {
    const char* text = table_->texts[static_cast<size_t>(id)];
    return text ? std::string_view(text) : std::string_view();
  }

 private:
  const LanguageInfo* info_;
  const LanguageTable* table_;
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
