// The product file: an INI file written by the setup author that names the
// product and says how and where to install it. kqpack checks it and stores it
// in block 1 as "Installer\Setup.ini"; the engine reads it from there.
//
//   [Product]
//   Name=Sample App            ; required
//   Version=1.2.3              ; required, starts with a digit
//   Publisher=Example Ltd      ; required
//   URL=https://example.org    ; optional, http:// or https://
//   License=License.txt        ; optional, a text file beside the product file
//   Id=SampleApp               ; optional, the Uninstall key's name (default: Name)
//   Languages=en,de,fr         ; optional, the languages offered (default: all)
//   Name[de]=Beispiel          ; a value in one language: Name, Publisher, URL,
//   License[de]=Lizenz.txt     ; License, and [Wizard] WelcomeText and FinishText
//   [Install]
//   Scope=user                 ; user (default) or machine
//   Folder={userprograms}\Sample App   ; {userprograms}, {programfiles}, {programfiles32}
//                                      ; or a drive path
//   Architecture=x86           ; x86 (default) or x64: a 64-bit program
//   MinWindows=6.1             ; optional: the oldest Windows version it runs on
//   Run=bin\app.exe            ; optional, offered after install
//   Readme=readme.txt          ; optional, offered to open after install
//   PathFolder=bin             ; the folder the path task adds to PATH
//   [Wizard]                   ; optional, the author's look of the wizard
//   Image=side.bmp             ; Welcome and Completed pages' side image (BMP or PNG)
//   HeaderImage=top.png        ; the other pages' image at the top right
//   WelcomeText=Hello.\nBye.   ; the Welcome page's text; {name}, {version}, {publisher}
//   FinishText=Done.           ; the Completed page's text, the same way
//   [Shortcuts]
//   Sample App=bin\app.exe     ; Start-menu shortcut name = installed file
//   [Registry]
//   HKA\Software\Example\Sample App\Path = sz:{app}   ; HKA: the scope's own hive
//   [FileTypes]
//   .sample = Sample Document | bin\app.exe | bin\doc.ico,0   ; opens with the program
//   [Tasks]                    ; check boxes on the Install Folder page
//   desktop = Create a &desktop shortcut | checked   ; the shortcuts on the desktop too
//   path = Add the tools to &PATH | unchecked        ; PathFolder added to PATH
//   desktop[de] = Desktop-&Verknüpfung erstellen     ; a label in one language
//   path = unchecked           ; no label: the wizard's language's own
//   [Run]
//   bin\setup-data.exe /dir "{app}\data" | ignore-exit   ; run at the end of the install
//   [UninstallRun]
//   bin\setup-data.exe /remove                            ; run before the uninstall
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/CodePages.h"
#include "installer/lang/Language.h"
#include "runtime/Exception.h"

namespace kq {

inline constexpr char kProductEntryName[] = "Installer\\Setup.ini";
inline constexpr char kLicenseEntryName[] = "Installer\\License.txt";
// The license of License[<code>]=: "Installer\License.<code>.txt".
std::string LicenseEntryName(std::string_view languageCode);
// The [Wizard] images as the author gave them (BMP or PNG).
inline constexpr char kWizardImageEntryName[] = "Installer\\WizardImage";
inline constexpr char kHeaderImageEntryName[] = "Installer\\HeaderImage";
// The largest image file kqpack stores and the engine reads.
inline constexpr int64_t kLargestWizardImage = int64_t{2} << 20;
// The largest product file kqpack stores and the engine reads.
inline constexpr int64_t kLargestProductFile = int64_t{1} << 20;
// The code page of the payload's entry names, for the engine and for the
// checks of kqpack sfx --product.
inline constexpr CodePage kPayloadCodePage = CodePage::Windows1252;

enum class InstallScope { User, Machine };

// Where the install folder starts: a per-user or per-machine known folder
// (ProgramFiles is the one of the product's architecture, ProgramFiles32
// the 32-bit one), or nowhere (the folder is a whole drive or share path).
enum class FolderBase { UserPrograms, ProgramFiles, ProgramFiles32, Absolute };

// A Windows version, as Windows numbers it (6.1 is Windows 7, 10.0 Windows 10
// and 11).
struct WindowsVersion {
  uint32_t major = 0;
  uint32_t minor = 0;
  auto operator<=>(const WindowsVersion&) const = default;
};

// The registry hives a product may write to.
enum class RegistryHive { CurrentUser, LocalMachine };

// The registry's value types, with Windows' numbers (REG_SZ and so on).
inline constexpr uint32_t kRegSz = 1;
inline constexpr uint32_t kRegExpandSz = 2;
inline constexpr uint32_t kRegDword = 4;
inline constexpr uint32_t kRegMultiSz = 7;
inline constexpr uint32_t kRegQword = 11;
// REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ hold text.
constexpr bool IsRegistryText(uint32_t type) {
  return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz;
}

// A line of [Registry]: one value the install writes.
struct RegistrySpec {
  RegistryHive hive = RegistryHive::CurrentUser;  // HKA resolved to the scope's hive
  std::string key;                                // below the hive, backslashes
  std::string name;                               // empty: the key's default value
  uint32_t type = kRegSz;
  // Text types: UTF-8 with the placeholders {app}, {version} and {name}
  // unresolved, REG_MULTI_SZ's parts each ended by a NUL; numbers: their
  // bytes, little-endian.
  std::string data;
  int line = 0;
  // Written only where the value is missing or empty (an extension's default
  // program belongs to whoever set it first).
  bool onlyWhereUnset = false;
};

// A line of [FileTypes]: an extension the product's program opens.
struct FileTypeSpec {
  std::string extension;    // with its dot, lower case
  std::string description;  // shown by Explorer as the type's name
  std::string program;      // installed file, relative to the install folder
  std::string icon;         // the same; the program when none is given
  int iconIndex = 0;
  int line = 0;
};

// The options the person chooses on the Install Folder page ([Tasks]), or
// with /TASKS= in a silent run.
enum class Task { Desktop, Path };
inline constexpr std::string_view kTaskNames[] = {"desktop", "path"};

// A line of [Tasks]: the check box's label (with & before its access key;
// empty: the language's own, which InLanguage fills in) and whether it
// starts checked.
struct TaskSpec {
  Task task = Task::Desktop;
  std::string label;
  bool checked = false;
  int line = 0;
};

// The tasks a run carries out.
struct TaskChoice {
  bool desktop = false;
  bool path = false;
  bool Has(Task task) const { return task == Task::Desktop ? desktop : path; }
  void Set(Task task, bool on) { (task == Task::Desktop ? desktop : path) = on; }
  bool operator==(const TaskChoice&) const = default;
};

// The task of that name (letter case ignored); nothing when there is none.
std::optional<Task> TaskNamed(std::string_view name);
// Reads a list of task names separated by commas (blanks around them and
// empty names are ignored: "" is none); returns the first unknown name in
// `unknown` and false.
bool ParseTaskList(std::string_view text, TaskChoice& tasks, std::string& unknown);
// The names of the chosen tasks, separated by commas ("" for none).
std::string TaskListText(const TaskChoice& tasks);

struct InstallFolderSpec {
  FolderBase base = FolderBase::UserPrograms;
  // Below the base, or the whole path for FolderBase::Absolute; backslashes.
  std::string path;
};

struct ShortcutSpec {
  std::string name;    // relative path below the Start menu's Programs folder, without ".lnk"
  std::string target;  // installed file, relative to the install folder
  int line = 0;
};

// A line of [Run] or [UninstallRun]: a program the install (or the uninstall)
// runs and waits for.
//
//   <installed file> [arguments] [| show] [| ignore-exit]
//
// The file and the arguments are words of a Windows command line (quoted
// where they hold blanks); the arguments may hold {app}, {tmp}, {version} and
// {name}.
struct RunSpec {
  std::string program;                 // installed file, relative to the install folder
  std::vector<std::string> arguments;  // placeholders unresolved
  bool show = false;                   // its window is shown (else hidden)
  bool ignoreExit = false;             // a non-zero exit code does not fail the install
  int line = 0;
  bool operator==(const RunSpec&) const = default;
};

struct ProductDescription {
  std::string name;
  std::string version;
  std::string publisher;
  std::string url;
  std::string license;  // as written, relative to the product file; empty: none
  std::string id;
  InstallScope scope = InstallScope::User;
  InstallFolderSpec folder;
  std::string run;     // relative to the install folder; empty: none
  std::string readme;  // the same; offered to open after install
  std::vector<ShortcutSpec> shortcuts;
  // [Registry], then the values that register [FileTypes].
  std::vector<RegistrySpec> registry;
  std::vector<FileTypeSpec> fileTypes;
  std::vector<RunSpec> runs;           // [Run], in order
  std::vector<RunSpec> uninstallRuns;  // [UninstallRun], in order
  std::vector<TaskSpec> tasks;         // [Tasks], in order
  // [Install] PathFolder: relative to the install folder; empty: none.
  std::string pathFolder;
  bool x64 = false;                    // Architecture=x64
  WindowsVersion minWindows;           // 0.0: any
  // [Wizard]: the image files relative to the product file, and the pages'
  // texts with their placeholders filled and "\n" made line breaks (LF);
  // empty: none, or the wizard's own text.
  std::string wizardImage;
  std::string headerImage;
  std::string welcomeText;
  std::string finishText;
  // [Product] Languages=: the codes, in their order; empty: every language.
  std::vector<std::string> languages;
  // The values given for one language (Name[de]=...), the texts with their
  // placeholders filled from that language's values.
  struct LanguageValue {
    std::string language;  // its code as KnownLanguages() spells it
    // NAME, PUBLISHER, URL, LICENSE, WELCOMETEXT, FINISHTEXT, or a task's
    // label: DESKTOP, PATH (kTaskNames)
    std::string key;
    std::string value;
    int line = 0;
  };
  std::vector<LanguageValue> languageValues;
  // The language the engine speaks to the person; null: English. Not read
  // from the file.
  const Language* language = nullptr;
  int licenseLine = 0;
  int runLine = 0;
  int readmeLine = 0;
  int wizardImageLine = 0;
  int headerImageLine = 0;
};

// A product file that cannot be used, with the line it stumbled on.
class EProductFile : public Exception {
 public:
  EProductFile(int line, std::string_view reason);
  const char* ClassName() const noexcept override { return "EProductFile"; }
  int Line() const { return line_; }
  const std::string& Reason() const { return reason_; }

 private:
  int line_;
  std::string reason_;
};

// Parses and checks a product file; raises EProductFile at the first fault:
// text that is not UTF-8, a line that is neither a section, a key=value pair
// nor a comment, an unknown section or key, a section or key given twice, a
// missing required key or a value that cannot be used.
ProductDescription ParseProductFile(std::string_view text);

// The product as shown in a language: its values for that language in place
// of the others (License names that language's file), `language` set.
ProductDescription InLanguage(const ProductDescription& product, const Language& language);
// The entry of block 1 that holds the license shown in `code`'s language.
std::string LicenseEntryFor(const ProductDescription& product, std::string_view code);

// Why `path` cannot be a registry key below a hive (an empty part, a part
// longer than Windows takes, a control character), or nullptr.
const char* BadRegistryKeyReason(std::string_view path);

// The ProgID a file type registers: "<Id><ext>", as in "SampleApp.sample".
std::string FileTypeProgId(const ProductDescription& product, const FileTypeSpec& type);

// Reads one [Run] or [UninstallRun] line (without its comment); raises
// EProductFile with `line`.
RunSpec ParseRunLine(std::string_view text, int line);
// The line ParseRunLine reads back as `entry`.
std::string FormatRunLine(const RunSpec& entry);

// The task of the product, or nullptr when it does not offer it.
const TaskSpec* FindTask(const ProductDescription& product, Task task);
// The tasks checked at the start: the author's defaults.
TaskChoice DefaultTasks(const ProductDescription& product);

// Checks that the installed files the product names (Run=, Readme=, the
// shortcuts' targets, the programs of [Run] and [UninstallRun]) are among the
// payload's entry names (8-bit names, compared as the engine will: read as
// Windows-1252, ASCII letter case ignored). Raises EProductFile at the line
// of the first one missing.
void CheckProductTargets(const ProductDescription& product,
                         const std::vector<std::string>& entryNames);

}  // namespace kq
