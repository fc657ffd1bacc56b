// The product file: the author's example, defaults, and a table of files that
// are refused at the right line.
#include <gtest/gtest.h>

#include "installer/product/ProductFile.h"
#include "installer/text/WindowsPaths.h"
#include "tests/launcher/CaseName.h"

namespace kq {
namespace {

#define KQ_PRODUCT_LINES "[Product]\nName=A\nVersion=1\nPublisher=P\n"

// The example docs/product-file.md documents, comments and all.
constexpr char kExample[] =
    "[Product]\r\n"
    "Name=Sample App            ; required\r\n"
    "Version=1.2.3              ; required\r\n"
    "Publisher=Example Ltd      ; required\r\n"
    "URL=https://example.org    ; optional\r\n"
    "License=License.txt        ; optional, a text file beside the product file\r\n"
    "[Install]\r\n"
    "Scope=user                 ; user (default, needs no administrator) or machine\r\n"
    "Folder={userprograms}\\Sample App   ; {userprograms} = the per-user Programs folder, "
    "{programfiles}\r\n"
    "Run=bin\\app.exe            ; optional: offered after install\r\n"
    "[Shortcuts]\r\n"
    "Sample App=bin\\app.exe     ; Start-menu shortcut name = installed file\r\n";

// Lines end in CRLF and each value carries a trailing ';' comment after blanks; the expectations
// show that the comment and the blanks before it are dropped, while the "//" inside the URL is
// kept.
TEST(ProductFile, ReadsTheAuthorsExample) {
  const ProductDescription p = ParseProductFile(kExample);
  EXPECT_EQ(p.name, "Sample App");
  EXPECT_EQ(p.version, "1.2.3");
  EXPECT_EQ(p.publisher, "Example Ltd");
  EXPECT_EQ(p.url, "https://example.org");
  EXPECT_EQ(p.license, "License.txt");
  // License= is the sixth line of kExample, so lines are counted from 1 with each CRLF ending one
  // line.
  EXPECT_EQ(p.licenseLine, 6);
  // No Id= is given, so the id takes the product name.
  EXPECT_EQ(p.id, "Sample App");
  EXPECT_EQ(p.scope, InstallScope::User);
  // The {userprograms} placeholder becomes the base, and only the text after its backslash stays
  // as the path, with the blanks before the comment trimmed.
  EXPECT_EQ(p.folder.base, FolderBase::UserPrograms);
  EXPECT_EQ(p.folder.path, "Sample App");
  EXPECT_EQ(p.run, "bin\\app.exe");
  // ASSERT rather than EXPECT, so that shortcuts[0] below is never read from an empty vector.
  ASSERT_EQ(p.shortcuts.size(), 1u);
  EXPECT_EQ(p.shortcuts[0].name, "Sample App");
  EXPECT_EQ(p.shortcuts[0].target, "bin\\app.exe");
  EXPECT_EQ(p.shortcuts[0].line, 12);
}

TEST(ProductFile, FillsDefaultsAndAcceptsLooseSpelling) {
  // A byte-order mark, LF line ends, any letter case in names, blanks around
  // '=', slashes for backslashes, an empty optional value, # comments.
  const ProductDescription p = ParseProductFile(
      "\xEF\xBB\xBF# made by hand\n[product]\nname = Caf\xC3\xA9\nVERSION=2.0-rc1\n"
      "publisher=Me\nURL=\n[INSTALL]\nscope=Machine\n[shortcuts]\nTools/Caf\xC3\xA9=bin/"
      "cafe.exe\n");
  // The name's non-ASCII bytes pass through unchanged, and as in the first test the id copies the
  // name.
  EXPECT_EQ(p.name, "Caf\xC3\xA9");
  EXPECT_EQ(p.id, "Caf\xC3\xA9");
  // An optional key given with nothing after '=' is accepted and stays empty.
  EXPECT_EQ(p.url, "");
  // "Machine" matches the scope in any letter case, as the section and key names in this text do.
  EXPECT_EQ(p.scope, InstallScope::Machine);
  // With machine scope and no Folder=, the folder defaults to the ProgramFiles base with the
  // product name as its path.
  EXPECT_EQ(p.folder.base, FolderBase::ProgramFiles);
  EXPECT_EQ(p.folder.path, "Caf\xC3\xA9");
  ASSERT_EQ(p.shortcuts.size(), 1u);
  // The '/' in both the shortcut's name and its target becomes '\', and the name may hold a
  // subfolder.
  EXPECT_EQ(p.shortcuts[0].name, "Tools\\Caf\xC3\xA9");
  EXPECT_EQ(p.shortcuts[0].target, "bin\\cafe.exe");

  // A folder starting with a drive letter gets the Absolute base and keeps the drive in its path,
  // with '/' turned into '\'; an explicit Id= replaces the name as id.
  const ProductDescription absolute = ParseProductFile(
      "[Product]\nName=A\nVersion=1\nPublisher=P\nId=A.1\n[Install]\nFolder=D:/Tools/A\n");
  EXPECT_EQ(absolute.folder.base, FolderBase::Absolute);
  EXPECT_EQ(absolute.folder.path, "D:\\Tools\\A");
  EXPECT_EQ(absolute.id, "A.1");
}

// The second example of docs/product-file.md, with its [Product].
TEST(ProductFile, ReadsTheArchitectureTheOldestWindowsAndRegistryValues) {
  // Without Architecture= or MinWindows= the product is not x64, and minWindows equals a
  // value-initialized WindowsVersion.
  const ProductDescription x86 = ParseProductFile("[Product]\nName=A\nVersion=1\nPublisher=P\n");
  EXPECT_FALSE(x86.x64);
  EXPECT_EQ(x86.minWindows, WindowsVersion{});
  // The HKA lines follow the scope, here machine, while the HKLM line names its hive outright.
  const ProductDescription p = ParseProductFile(
      "[Product]\nName=Sample App\nVersion=1.2.3\nPublisher=Example Ltd\n"
      "[Install]\n"
      "Scope=machine\n"
      "Architecture=x64           ; the 64-bit Program Files and registry view\n"
      "MinWindows=10.0            ; Windows 10 or later\n"
      "[Registry]\n"
      "HKA\\Software\\Example\\Sample App\\InstallDir = sz:{app}\n"
      "HKA\\Software\\Example\\Sample App\\@ = sz:{name} {version}\n"
      "HKLM\\Software\\Example\\Sample App\\Plugins = multisz:core\\0extras\n");
  EXPECT_TRUE(p.x64);
  EXPECT_EQ(p.minWindows, (WindowsVersion{10, 0}));
  ASSERT_EQ(p.registry.size(), 3u);
  // The second line uses HKA under Scope=machine, so it lands in LocalMachine.
  EXPECT_EQ(p.registry[1].hive, RegistryHive::LocalMachine);
  // "@" as the last key part names the key's default value, which is stored as an empty name.
  EXPECT_EQ(p.registry[1].name, "");
  // In a multisz value the two characters backslash and zero separate the strings, and each string
  // is stored with its own NUL: "core" (4) + 1 + "extras" (6) + 1 gives 12 bytes. The length
  // argument keeps the embedded NULs, which a plain C string would cut off.
  EXPECT_EQ(p.registry[2].data, std::string("core\0extras\0", 12));
  // {programfiles32} is a base of its own, accepted here because the scope is machine.
  EXPECT_EQ(ParseProductFile("[Product]\nName=A\nVersion=1\nPublisher=P\n[Install]\n"
                             "Scope=machine\nFolder={programfiles32}\\A\n")
                .folder.base,
            FolderBase::ProgramFiles32);
}

// One [Registry] line each, read for a per-user or a per-machine product.
struct RegistryLineCase {
  // The case's label, printed by PrintTo and used by CaseName as the test name.
  const char* name;
  // Put after Scope= in the generated text, so it decides which hive an HKA line maps to.
  const char* scope;
  const char* line;
  RegistryHive hive;
  // The key without its root and without its last part, which is the value name.
  const char* key;
  std::string valueName;
  uint32_t type;
  // A std::string so that dword, qword and multisz data may hold NUL bytes.
  std::string data;
};
// gtest calls this to show a parameter in its output; printing the name alone avoids dumping the
// binary data.
void PrintTo(const RegistryLineCase& c, std::ostream* os) {
  *os << c.name;
}

class ProductFileRegistry : public ::testing::TestWithParam<RegistryLineCase> {};

TEST_P(ProductFileRegistry, ReadsTheLine) {
  const RegistryLineCase& c = GetParam();
  // The generated text puts the registry line ninth: four [Product] lines, [Install], Scope=,
  // [Registry] and the "; values" comment line.
  const ProductDescription p =
      ParseProductFile(std::string("[Product]\nName=A\nVersion=1\nPublisher=P\n[Install]\nScope=") +
                       c.scope + "\n[Registry]\n; values\n" + c.line + "\n");
  ASSERT_EQ(p.registry.size(), 1u);
  const RegistrySpec& r = p.registry[0];
  EXPECT_EQ(r.hive, c.hive);
  EXPECT_EQ(r.key, c.key);
  EXPECT_EQ(r.name, c.valueName);
  EXPECT_EQ(r.type, c.type);
  EXPECT_EQ(r.data, c.data);
  EXPECT_EQ(r.line, 9);
}

using std::string_literals::operator""s;
// Worked cases: "dword:4294967295" gives four 0xFF bytes; "dword: 0x0102" accepts a blank and hex,
// and stores the bytes little-endian as 02 01 00 00; the largest qword gives eight 0xFF bytes.
// Root and type names match in any case ("hka", "SZ"), the trailing " ; where" is dropped,
// placeholders such as {app} stay unexpanded in the data, "sz:" gives empty text, and an empty
// multisz gives no bytes at all rather than a lone NUL.
INSTANTIATE_TEST_SUITE_P(
    Lines, ProductFileRegistry,
    ::testing::Values(
        RegistryLineCase{
            "TextWithPlaceholders", "user", "HKCU\\Software\\Example\\Path = sz:{app}\\bin ; where",
            RegistryHive::CurrentUser, "Software\\Example", "Path", kRegSz, "{app}\\bin"},
        RegistryLineCase{"DefaultValueInTheScopesHive", "machine",
                         "hka\\Software\\Example\\@=SZ:{name}", RegistryHive::LocalMachine,
                         "Software\\Example", "", kRegSz, "{name}"},
        RegistryLineCase{"ScopesHiveForAUser", "user", "HKA\\Software\\E\\v=expandsz:%TEMP%\\x",
                         RegistryHive::CurrentUser, "Software\\E", "v", kRegExpandSz, "%TEMP%\\x"},
        RegistryLineCase{"MachineHive", "machine", "HKLM\\Software\\E\\v=sz:",
                         RegistryHive::LocalMachine, "Software\\E", "v", kRegSz, ""},
        RegistryLineCase{"DwordDecimal", "user", "HKCU\\S\\v=dword:4294967295",
                         RegistryHive::CurrentUser, "S", "v", kRegDword, "\xFF\xFF\xFF\xFF"},
        RegistryLineCase{"DwordHex", "user", "HKCU\\S\\v=dword: 0x0102", RegistryHive::CurrentUser,
                         "S", "v", kRegDword, "\x02\x01\0\0"s},
        RegistryLineCase{"QwordLargest", "user", "HKCU\\S\\v=qword:0xFFFFFFFFFFFFFFFF",
                         RegistryHive::CurrentUser, "S", "v", kRegQword, std::string(8, '\xFF')},
        RegistryLineCase{"MultiText", "user", "HKCU\\S\\v=multisz:a\\0{app}\\0c d",
                         RegistryHive::CurrentUser, "S", "v", kRegMultiSz, "a\0{app}\0c d\0"s},
        RegistryLineCase{"EmptyMultiText", "user", "HKCU\\S\\v=multisz:", RegistryHive::CurrentUser,
                         "S", "v", kRegMultiSz, ""}),
    testing::CaseName());

// Every section once, the one added last at the end: each has its own
// place among those the parser keeps the lines of.
TEST(ProductFile, ReadsEverySectionOnce) {
  // One line per section, with [Wizard] last.
  const ProductDescription p = ParseProductFile(
      "[Product]\nName=A\nVersion=1\nPublisher=P\n[Install]\nRun=a.exe\n"
      "[Shortcuts]\nA=a.exe\n[Registry]\nHKA\\Software\\A\\v=sz:{app}\n"
      "[FileTypes]\n.a=A file|a.exe\n"
      "[Run]\na.exe /i\n[UninstallRun]\na.exe /u\n[Wizard]\nWelcomeText=Hi\n");
  // Six values: the one [Registry] line plus the five that the single [FileTypes] line expands
  // into, as the file-type test below lists them.
  ASSERT_EQ(p.registry.size(), 6u);
  EXPECT_EQ(p.fileTypes.size(), 1u);
  // The [Registry] line comes first, ahead of the file-type values, and its HKA maps to
  // CurrentUser under the default user scope.
  EXPECT_EQ(p.registry[0].hive, RegistryHive::CurrentUser);
  EXPECT_EQ(p.welcomeText, "Hi");
  EXPECT_EQ(p.runs.size(), 1u);
  EXPECT_EQ(p.uninstallRuns.size(), 1u);
  // A section named twice is refused even when both copies are empty.
  EXPECT_THROW(ParseProductFile("[Product]\nName=A\nVersion=1\nPublisher=P\n[Wizard]\n[Wizard]\n"),
               EProductFile);
}

TEST(ProductFile, ReadsTheTasksAndTheirDefaults) {
  const ProductDescription p = ParseProductFile(KQ_PRODUCT_LINES
                                                "[Install]\nPathFolder=tools/bin\n"
                                                "[Shortcuts]\nA=a.exe\n[Tasks]\n"
                                                "Path = Add &tools to PATH | unchecked\n"
                                                "desktop=Create a &desktop shortcut|CHECKED\n");
  ASSERT_EQ(p.tasks.size(), 2u);
  // The task key "Path" matches in any case, the label is trimmed on both sides of '|', and the
  // states "unchecked" and "CHECKED" match in any case.
  EXPECT_EQ(p.tasks[0].task, Task::Path);
  EXPECT_EQ(p.tasks[0].label, "Add &tools to PATH");
  EXPECT_FALSE(p.tasks[0].checked);
  EXPECT_EQ(p.tasks[0].line, 10);
  EXPECT_EQ(p.tasks[1].task, Task::Desktop);
  EXPECT_TRUE(p.tasks[1].checked);
  // PathFolder turns '/' into '\'.
  EXPECT_EQ(p.pathFolder, "tools\\bin");
  // Desktop is checked and path is not, and the expected value puts desktop's checked state first
  // and path's second.
  EXPECT_EQ(DefaultTasks(p), (TaskChoice{true, false}));
  // With no [Tasks] at all, nothing is chosen.
  EXPECT_EQ(DefaultTasks(ParseProductFile(KQ_PRODUCT_LINES)), TaskChoice{});

  TaskChoice tasks;
  std::string unknown;
  // Blanks around names are trimmed, the empty item between the commas is skipped, and names match
  // in any case.
  EXPECT_TRUE(ParseTaskList(" path ,,Desktop", tasks, unknown));
  EXPECT_EQ(tasks, (TaskChoice{true, true}));
  // The text lists lower-case names joined by commas without blanks, desktop before path.
  EXPECT_EQ(TaskListText(tasks), "desktop,path");
  // An empty list succeeds and resets the choice to nothing, so the earlier selection is not kept.
  EXPECT_TRUE(ParseTaskList("", tasks, unknown));
  EXPECT_EQ(tasks, TaskChoice{});
  // An unknown name makes the call fail, and that name is reported through unknown.
  EXPECT_FALSE(ParseTaskList("path,quicklaunch", tasks, unknown));
  EXPECT_EQ(unknown, "quicklaunch");

  // The folder PATH gets must hold some of the files to install.
  EXPECT_NO_THROW(CheckProductTargets(p, {"a.exe", "Tools\\Bin\\t.exe"}));
  // "tools\binary.exe" begins with the same characters but is not inside the tools\bin folder, so
  // the check throws.
  EXPECT_THROW(CheckProductTargets(p, {"a.exe", "tools\\binary.exe"}), EProductFile);
}

// The PATH edit: appended once, taken out exactly, every other entry kept
// as it was (empty ones, %VAR% ones, the order, a ';' at the end).
TEST(PathEntries, AreAddedOnceAndRemovedExactly) {
  // The folder that every case adds and removes.
  constexpr char kBin[] = "C:\\Apps\\Tool\\bin";
  // In the cases below, a ';' that ended PATH still ends it after the new entry. An entry already
  // there in other letter case or with a trailing backslash counts as present, so nothing is
  // added. "bin2" is a different folder, so the entry is still appended.
  const struct {
    const char* name;
    const char* before;
    const char* added;  // after AddPathEntry
  } cases[] = {
      {"Empty", "", kBin},
      {"OneEntry", "C:\\Windows", "C:\\Windows;C:\\Apps\\Tool\\bin"},
      {"TrailingSeparatorStaysAtTheEnd", "C:\\Windows;", "C:\\Windows;C:\\Apps\\Tool\\bin;"},
      {"OnlyASeparator", ";", ";C:\\Apps\\Tool\\bin;"},
      {"EmptyEntriesKept", "a;;b", "a;;b;C:\\Apps\\Tool\\bin"},
      {"VariablesKept", "%SystemRoot%\\system32;%USERPROFILE%\\bin",
       "%SystemRoot%\\system32;%USERPROFILE%\\bin;C:\\Apps\\Tool\\bin"},
      {"PresentAlready", "a;C:\\Apps\\Tool\\bin;b", "a;C:\\Apps\\Tool\\bin;b"},
      {"PresentInOtherCase", "c:\\apps\\TOOL\\Bin", "c:\\apps\\TOOL\\Bin"},
      {"PresentWithABackslash", "C:\\Apps\\Tool\\bin\\;x", "C:\\Apps\\Tool\\bin\\;x"},
      {"ALongerFolderIsAnother", "C:\\Apps\\Tool\\bin2",
       "C:\\Apps\\Tool\\bin2;C:\\Apps\\Tool\\bin"},
  };
  // Each case checks the add, then checks that removal undoes it.
  for (const auto& c : cases) {
    EXPECT_EQ(AddPathEntry(c.before, kBin), c.added) << c.name;
    // What the install added goes; what was there stays.
    const bool added = std::string_view(c.before) != c.added;
    // Where the entry was appended, removal must give back the original text byte for byte. For
    // example, "C:\Windows;C:\Apps\Tool\bin;" returns to "C:\Windows;" with its trailing ';'.
    EXPECT_EQ(RemovePathEntry(c.added, kBin), added ? c.before : RemovePathEntry(c.before, kBin))
        << c.name;
  }
  // Removal takes the last entry that names the folder and nothing else.
  EXPECT_EQ(RemovePathEntry("C:\\Apps\\Tool\\bin;x;c:\\apps\\tool\\BIN\\;y", kBin),
            "C:\\Apps\\Tool\\bin;x;y");
  // With no entry naming the folder, the text is left as it was, its empty entry and trailing ';'
  // included.
  EXPECT_EQ(RemovePathEntry("x;;y;", kBin), "x;;y;");
  // Removing the only entry leaves an empty PATH, not a lone ';'.
  EXPECT_EQ(RemovePathEntry(kBin, kBin), "");
}

// A file type is registered through registry values of the scope's hive:
// the ProgID <Id><ext> with its name, icon and open command, the ProgID among
// the extension's programs, and the extension's default only where unset.
TEST(ProductFile, ReadsFileTypesAsTheValuesThatRegisterThem) {
  // Id=Sample differs from the name, so the ProgIDs use the id, and Scope=machine sends every
  // value to LocalMachine.
  const ProductDescription p = ParseProductFile(
      "[Product]\nName=Sample App\nVersion=1\nPublisher=P\nId=Sample\n[Install]\n"
      "Scope=machine\n[FileTypes]\n.SDoc = Sample Document | bin/app.exe ; a comment\n"
      ".sx=Sample Extra|bin\\app.exe|share\\doc.ico , -3\n");
  ASSERT_EQ(p.fileTypes.size(), 2u);
  // The extension is stored in lower case.
  EXPECT_EQ(p.fileTypes[0].extension, ".sdoc");
  // The program's '/' becomes '\' and the " ; a comment" tail is dropped.
  EXPECT_EQ(p.fileTypes[0].program, "bin\\app.exe");
  // Without a third part, the icon is the program itself.
  EXPECT_EQ(p.fileTypes[0].icon, "bin\\app.exe");
  EXPECT_EQ(p.fileTypes[1].icon, "share\\doc.ico");
  // The third part is split at the comma with blanks trimmed, giving the icon file and index -3.
  EXPECT_EQ(p.fileTypes[1].iconIndex, -3);
  // The ProgID is the id followed by the extension: "Sample" + ".sdoc".
  EXPECT_EQ(FileTypeProgId(p, p.fileTypes[0]), "Sample.sdoc");

  std::vector<std::string> values;
  // Each value is flattened into "key\name=data", with "@" standing for the default value's empty
  // name and a marker for values written only where unset.
  for (const RegistrySpec& r : p.registry) {
    EXPECT_EQ(r.hive, RegistryHive::LocalMachine);
    EXPECT_EQ(r.type, kRegSz);
    values.push_back(r.key + "\\" + (r.name.empty() ? "@" : r.name) + "=" + r.data +
                     (r.onlyWhereUnset ? " (where unset)" : ""));
  }
  EXPECT_EQ(values, (std::vector<std::string>{
                        "Software\\Classes\\Sample.sdoc\\@=Sample Document",
                        "Software\\Classes\\Sample.sdoc\\DefaultIcon\\@={app}\\bin\\app.exe,0",
                        "Software\\Classes\\Sample.sdoc\\shell\\open\\command\\@="
                        "\"{app}\\bin\\app.exe\" \"%1\"",
                        "Software\\Classes\\.sdoc\\OpenWithProgids\\Sample.sdoc=",
                        "Software\\Classes\\.sdoc\\@=Sample.sdoc (where unset)",
                        "Software\\Classes\\Sample.sx\\@=Sample Extra",
                        "Software\\Classes\\Sample.sx\\DefaultIcon\\@={app}\\share\\doc.ico,-3",
                        "Software\\Classes\\Sample.sx\\shell\\open\\command\\@="
                        "\"{app}\\bin\\app.exe\" \"%1\"",
                        "Software\\Classes\\.sx\\OpenWithProgids\\Sample.sx=",
                        "Software\\Classes\\.sx\\@=Sample.sx (where unset)"}));
}

// The author's look: the images as written, the texts with their
// placeholders filled and "\n" as line breaks; Readme beside Run.
TEST(ProductFile, ReadsTheWizardSectionAndTheReadme) {
  // [Wizard] comes before [Product], yet its texts get the Name given later in the file.
  const ProductDescription p = ParseProductFile(
      "[Wizard]\nImage=art/side.png\nheaderimage = top.bmp\n"
      "WelcomeText=Hello & welcome to {Name} {version}.\\nBy {publisher}; {name}.\n"
      "FinishText=Done.\\n\\nEnjoy C:\\Temp\n"
      "[Product]\nName=A & B\nVersion=1\nPublisher=P\n[Install]\nReadme=docs/read me.txt\n");
  // Images keep their '/' as written, unlike Readme below.
  EXPECT_EQ(p.wizardImage, "art/side.png");
  // Image= is the second line, right after [Wizard].
  EXPECT_EQ(p.wizardImageLine, 2);
  EXPECT_EQ(p.headerImage, "top.bmp");
  // Placeholder names match in any case ({Name}), the two characters backslash and n become a line
  // break, and the ';' that directly follows {publisher} stays part of the text.
  EXPECT_EQ(p.welcomeText, "Hello & welcome to A & B 1.\nBy P; A & B.");
  // Two "\n" pairs give an empty line, while a backslash before any other letter, as in C:\Temp,
  // stays.
  EXPECT_EQ(p.finishText, "Done.\n\nEnjoy C:\\Temp");
  // Readme turns '/' into '\' and keeps the blank inside the name.
  EXPECT_EQ(p.readme, "docs\\read me.txt");
  // Readme= is the eleventh line: five wizard lines, four product lines, then [Install].
  EXPECT_EQ(p.readmeLine, 11);
  // Without [Wizard], the texts and images are empty.
  const ProductDescription plain = ParseProductFile("[Product]\nName=A\nVersion=1\nPublisher=P\n");
  EXPECT_EQ(plain.welcomeText, "");
  EXPECT_EQ(plain.wizardImage, "");
}

// Languages= limits what is offered; Key[code]= gives a value in one
// language, its texts filled with that language's name, and a language with
// a name of its own gets the common texts with it.
TEST(ProductFile, ReadsTheLanguagesAndTheirOwnValues) {
  // No Name[ja] is given, and URL= appears only for ja, with no common URL.
  const ProductDescription p = ParseProductFile(
      "[Product]\nName=Sample\nVersion=2\nPublisher=P\nLicense=license.txt\n"
      "Languages = en, DE ,ja\nName[de]=Beispiel\nLicense[de]=lizenz.txt\nURL[ja]=https://e.jp\n"
      "[Wizard]\nWelcomeText=Hi {name} {version}\nFinishText[ja]={name} ok\n");
  // Codes are trimmed, lower-cased and kept in their written order.
  EXPECT_EQ(p.languages, (std::vector<std::string>{"en", "de", "ja"}));
  // Gives the product as shown in one language, passing InLanguage the Language built from the
  // found LanguageInfo and EnglishTable().
  const auto in = [&](const char* code) {
    return InLanguage(p, Language(*FindLanguage(code), EnglishTable()));
  };
  const ProductDescription german = in("de");
  EXPECT_EQ(german.name, "Beispiel");
  EXPECT_EQ(german.license, "lizenz.txt");
  // The common WelcomeText is filled with the German name, so placeholders take the language's own
  // values.
  EXPECT_EQ(german.welcomeText, "Hi Beispiel 2");
  // Only a Japanese FinishText exists, so German gets none.
  EXPECT_EQ(german.finishText, "");
  // The URL exists only for ja, and there is no common URL to fall back on.
  EXPECT_EQ(german.url, "");
  const ProductDescription japanese = in("ja");
  EXPECT_EQ(japanese.name, "Sample");
  EXPECT_EQ(japanese.url, "https://e.jp");
  // FinishText[ja] is filled with the common name, as no Japanese name exists.
  EXPECT_EQ(japanese.finishText, "Sample ok");
  EXPECT_EQ(japanese.welcomeText, "Hi Sample 2");
  EXPECT_EQ(in("en").name, "Sample");
  // A language with its own License gets its own entry named with its code; one without gets the
  // common entry.
  EXPECT_EQ(LicenseEntryFor(p, "de"), "Installer\\License.de.txt");
  EXPECT_EQ(LicenseEntryFor(p, "ja"), kLicenseEntryName);
  const ProductDescription unlicensed = ParseProductFile(KQ_PRODUCT_LINES "License[de]=l.txt\n");
  // With no common License, a language without its own has no license entry at all.
  EXPECT_EQ(LicenseEntryFor(unlicensed, "en"), "");
  EXPECT_EQ(LicenseEntryFor(unlicensed, "de"), "Installer\\License.de.txt");
  // Without Languages=, the list stays empty.
  EXPECT_TRUE(ParseProductFile(KQ_PRODUCT_LINES).languages.empty());
}

// A task's label: the author's in that language, else the author's common
// one, else (a line with no label) the language's own words, with the
// product's name in that language.
TEST(ProductFile, TaskLabelsFollowTheLanguage) {
  // Four [Tasks] lines give two tasks, because a line with a language code attaches its label to
  // the task of the same name. "desktop = Checked" is a lone state with no label, and PATH[fr] is
  // accepted with no Languages= given.
  const ProductDescription p = ParseProductFile(
      "[Product]\nName=Sample\nVersion=2\nPublisher=P\nName[de]=Beispiel\n"
      "[Install]\nPathFolder=bin\n[Shortcuts]\nA=a.exe\n[Tasks]\n"
      "desktop[de] = Verkn\xC3\xBCpfung auf dem &Desktop\n"
      "desktop = Checked\n"
      "path = Add the &tools | unchecked\n"
      "PATH[fr] = Ajouter les &outils\n");
  ASSERT_EQ(p.tasks.size(), 2u);
  // The desktop line has no label of its own, so the common label is empty.
  EXPECT_EQ(p.tasks[0].label, "");
  EXPECT_TRUE(p.tasks[0].checked);
  EXPECT_FALSE(p.tasks[1].checked);
  // Per language: en has no author label for desktop and so gets the language's own words, de uses
  // desktop[de], and fr uses the language's words for desktop and PATH[fr] for path. The French
  // literal is split in two because 'e' is a hex digit and would otherwise extend the \xA9 escape.
  const struct {
    const char* code;
    const char* desktop;
    const char* path;
  } cases[] = {
      {"en", "Create a &desktop shortcut", "Add the &tools"},
      {"de", "Verkn\xC3\xBCpfung auf dem &Desktop", "Add the &tools"},
      {"fr", "Cr\xC3\xA9" "er un raccourci sur le &Bureau", "Ajouter les &outils"},
  };
  for (const auto& c : cases) {
    const LanguageInfo& info = *FindLanguage(c.code);
    // Language is built from the LanguageInfo alone here.
    const ProductDescription shown = InLanguage(p, Language(info));
    EXPECT_EQ(shown.tasks[0].label, c.desktop) << c.code;
    EXPECT_EQ(shown.tasks[1].label, c.path) << c.code;
  }
  // A path task with only its state, so every language supplies its own words.
  const ProductDescription unlabelled = ParseProductFile(
      "[Product]\nName=Sample\nVersion=2\nPublisher=P\nName[de]=Beispiel\n"
      "[Install]\nPathFolder=bin\n[Tasks]\npath = unchecked\n");
  const LanguageInfo& german = *FindLanguage("de");
  // The German words carry Beispiel, the product's German name.
  EXPECT_EQ(InLanguage(unlabelled, Language(german)).tasks[0].label,
            "Beispiel zu &PATH hinzuf\xC3\xBCgen");
  // In English, the common name Sample is used.
  EXPECT_EQ(InLanguage(unlabelled, English()).tasks[0].label, "Add Sample to &PATH");
}

// One run line and the RunSpec fields it is expected to yield.
struct RunLineCase {
  const char* name;
  const char* line;
  const char* program;
  // The arguments as split, with quotes removed.
  std::vector<std::string> arguments;
  // Set by the "show" option after '|'.
  bool show;
  // Set by the "ignore-exit" option after '|'.
  bool ignoreExit;
};
// Prints only the case name in gtest output.
void PrintTo(const RunLineCase& c, std::ostream* os) {
  *os << c.name;
}

class ProductFileRun : public ::testing::TestWithParam<RunLineCase> {};

// Each line read in both sections, and read back from the line the uninstall
// record keeps.
TEST_P(ProductFileRun, ReadsTheLine) {
  const RunLineCase& c = GetParam();
  const ProductDescription p = ParseProductFile(std::string(KQ_PRODUCT_LINES "[Run]\n") + c.line +
                                                "\n[UninstallRun]\n" + c.line + "\n");
  ASSERT_EQ(p.runs.size(), 1u);
  ASSERT_EQ(p.uninstallRuns.size(), 1u);
  // RunSpec's last field is the line, 6 for the [Run] copy.
  const RunSpec expected{c.program, c.arguments, c.show, c.ignoreExit, 6};
  EXPECT_EQ(p.runs[0], expected);
  // The uninstall copy differs only by its line, 8.
  EXPECT_EQ(p.uninstallRuns[0],
            (RunSpec{expected.program, expected.arguments, c.show, c.ignoreExit, 8}));
  EXPECT_EQ(ParseRunLine(FormatRunLine(expected), 6), expected) << FormatRunLine(expected);
}

// Worked cases: '/' in the program becomes '\', " ; the comment goes" is dropped, a quoted program
// may hold blanks, "" gives an empty argument and x"y"z joins into xyz. In the escaped case the
// file holds a\\b, \"q\", "c:\dir\\" and "x | y". Backslashes not before a quote stay as they are,
// \" gives a literal quote, a doubled backslash before the closing quote gives one, and a quoted
// '|' separates no option. Options after '|' match in any case and may be chained.
INSTANTIATE_TEST_SUITE_P(
    Lines, ProductFileRun,
    ::testing::Values(
        RunLineCase{"ProgramAlone", "bin/setup.exe", "bin\\setup.exe", {}, false, false},
        RunLineCase{"ArgumentsWithPlaceholders",
                    "tool.exe /install /dir={app}\\data {version} ; the comment goes",
                    "tool.exe",
                    {"/install", "/dir={app}\\data", "{version}"},
                    false,
                    false},
        RunLineCase{"QuotedProgramAndArguments",
                    "\"bin\\My Tool.exe\" \"{app}\\My Data\" \"\" x\"y\"z",
                    "bin\\My Tool.exe",
                    {"{app}\\My Data", "", "xyz"},
                    false,
                    false},
        RunLineCase{"EscapedQuotesAndBackslashes",
                    "t.exe a\\\\b \\\"q\\\" \"c:\\dir\\\\\" \"x | y\"",
                    "t.exe",
                    {"a\\\\b", "\"q\"", "c:\\dir\\", "x | y"},
                    false,
                    false},
        RunLineCase{"BothOptions",
                    "vc_redist.x64.exe /quiet /norestart | show|IGNORE-EXIT",
                    "vc_redist.x64.exe",
                    {"/quiet", "/norestart"},
                    true,
                    true},
        RunLineCase{"IgnoreExit", "t.exe|ignore-exit", "t.exe", {}, false, true}),
    testing::CaseName());

// In these cases a word is quoted when it is empty or holds a blank, tab, quote or '|'. Inside
// quotes each quote becomes \" with the backslashes before it doubled, and trailing backslashes
// are doubled so the closing quote is not escaped. "C:\dir\" needs no quotes and keeps its
// backslash as is.
TEST(CommandLine, QuotesEachWordSoThatWindowsReadsItBack) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"C:\\dir\\", "C:\\dir\\"},
      {"a|b", "\"a|b\""},
      {"tab\there", "\"tab\there\""},
  };
  // Appending " next" checks that the quoted form ends exactly where the word does.
  for (const auto& [word, quoted] : cases) {
    EXPECT_EQ(QuoteArgument(word), quoted) << word;
    std::vector<std::string> words;
    EXPECT_TRUE(SplitCommandLine(quoted + " next", words));
    EXPECT_EQ(words, (std::vector<std::string>{word, "next"})) << quoted;
  }
  std::vector<std::string> words;
  // An unclosed quote makes SplitCommandLine fail.
  EXPECT_FALSE(SplitCommandLine("a \"b c", words));
}

// A file that ParseProductFile must refuse, the line it must name, and a fragment of its reason.
struct RefusedCase {
  const char* name;
  const char* text;
  int line;
  const char* reason;  // a part of the reason
};
// Prints only the case name in gtest output.
void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

class ProductFileRefuses : public ::testing::TestWithParam<RefusedCase> {};

// Passes only when parsing throws EProductFile with the expected line and reason.
TEST_P(ProductFileRefuses, AtTheLineWithTheReason) {
  try {
    ParseProductFile(GetParam().text);
    // Reached only when nothing was thrown.
    FAIL() << "accepted";
  } catch (const EProductFile& e) {
    EXPECT_EQ(e.Line(), GetParam().line) << e.Message();
    // Only a fragment is compared, so the rest of a reason's wording is not pinned down.
    EXPECT_NE(e.Reason().find(GetParam().reason), std::string::npos) << e.Reason();
    // The message must equal "line N: " followed by the reason.
    EXPECT_EQ(e.Message(), "line " + std::to_string(GetParam().line) + ": " + e.Reason());
  }
}

#define KQ_PRODUCT KQ_PRODUCT_LINES

INSTANTIATE_TEST_SUITE_P(
    Files, ProductFileRefuses,
    ::testing::Values(
        RefusedCase{"UnknownKey", "[Product]\nName=A\nNmae=B\n", 3,
                    "unknown key \"Nmae\" in [Product]"},
        RefusedCase{"KeyOfAnotherSection", KQ_PRODUCT "[Install]\nName=A\n", 6,
                    "unknown key \"Name\" in [Install]"},
        RefusedCase{"UnknownSection", KQ_PRODUCT "[Files]\n", 5, "unknown section [Files]"},
        RefusedCase{"MissingName", "[Product]\nVersion=1\nPublisher=P\n", 1, "no Name="},
        RefusedCase{"MissingPublisher", "\n[Product]\nName=A\nVersion=1\n", 2, "no Publisher="},
        RefusedCase{"NoProductSection", "[Install]\nScope=user\n", 3, "no [Product] section"},
        RefusedCase{"EmptyRequiredValue", "[Product]\nName=  ; none\n", 2,
                    "Name must not be empty"},
        RefusedCase{"UnknownPlaceholder", KQ_PRODUCT "[Install]\nFolder={appdata}\\A\n", 6,
                    "unknown placeholder \"{appdata}\""},
        RefusedCase{"PlaceholderInTheMiddle",
                    KQ_PRODUCT "[Install]\nFolder=C:\\{programfiles}\\A\n", 6, "only at the start"},
        RefusedCase{"PlaceholderAlone", KQ_PRODUCT "[Install]\nFolder={userprograms}\n", 6,
                    "needs a folder name after {userprograms}"},
        RefusedCase{"RelativeFolder", KQ_PRODUCT "[Install]\nFolder=Apps\\A\n", 6,
                    "must start with {userprograms}"},
        RefusedCase{"FolderClimbsOut", KQ_PRODUCT "[Install]\nFolder={userprograms}\\..\\..\\A\n",
                    6, "\"..\""},
        RefusedCase{"DriveRootFolder", KQ_PRODUCT "[Install]\nFolder=C:\\\n", 6, "empty"},
        RefusedCase{"ProgramFilesForAUser", KQ_PRODUCT "[Install]\nFolder={programfiles}\\A\n", 6,
                    "needs administrator rights"},
        RefusedCase{"UserProgramsForTheMachine",
                    KQ_PRODUCT "[Install]\nFolder={userprograms}\\A\nScope=machine\n", 6,
                    "per-user folder"},
        RefusedCase{"BadScope", KQ_PRODUCT "[Install]\nScope=everyone\n", 6,
                    "Scope is user or machine"},
        RefusedCase{"VersionWithoutDigit", "[Product]\nVersion=v1\n", 2, "start with a digit"},
        RefusedCase{"UrlWithoutScheme", "[Product]\nURL=example.org\n", 2, "https://"},
        RefusedCase{"RunOutsideTheFolder", KQ_PRODUCT "[Install]\nRun=..\\cmd.exe\n", 6, "\"..\""},
        RefusedCase{"RunAbsolute", KQ_PRODUCT "[Install]\nRun=C:\\x.exe\n", 6, "drive letter"},
        RefusedCase{"ShortcutToNothing", KQ_PRODUCT "[Shortcuts]\nA=\n", 6, "names no file"},
        RefusedCase{"ShortcutNameWithStar", KQ_PRODUCT "[Shortcuts]\nA*=a.exe\n", 6,
                    "Windows forbids"},
        RefusedCase{"ShortcutTwice", KQ_PRODUCT "[Shortcuts]\nA=a.exe\na=b.exe\n", 7,
                    "appears twice in [Shortcuts] (first on line 6)"},
        RefusedCase{"KeyTwice", "[Product]\nName=A\nName=B\n", 3, "(first on line 2)"},
        RefusedCase{"SectionTwice", KQ_PRODUCT "[Install]\n[product]\n", 6,
                    "section [Product] appears twice (first on line 1)"},
        RefusedCase{"KeyBeforeSection", "Name=A\n", 1, "before the first section"},
        RefusedCase{"UnknownWizardKey", KQ_PRODUCT "[Wizard]\nIcon=a.ico\n", 6,
                    "unknown key \"Icon\" in [Wizard]"},
        RefusedCase{"ImageOutsideTheProductFolder", KQ_PRODUCT "[Wizard]\nImage=../a.bmp\n", 6,
                    "Image \"../a.bmp\": "},
        RefusedCase{"HeaderImageAbsolute", KQ_PRODUCT "[Wizard]\nHeaderImage=C:\\a.png\n", 6,
                    "drive letter"},
        RefusedCase{"UnknownTextPlaceholder", KQ_PRODUCT "[Wizard]\nFinishText=See {url}\n", 6,
                    "unknown placeholder \"{url}\""},
        RefusedCase{"ReadmeOutsideTheFolder", KQ_PRODUCT "[Install]\nReadme=..\\r.txt\n", 6,
                    "Readme \"..\\r.txt\""},
        RefusedCase{"UnclosedTextPlaceholder", KQ_PRODUCT "[Wizard]\nWelcomeText=Hi {name\n", 6,
                    "unknown placeholder \"{name\""},

        RefusedCase{"LineWithoutEquals", "[Product]\nName A\n", 2, "Key=value"},
        RefusedCase{"UnknownLanguage", KQ_PRODUCT "Languages=en,xx\n", 5,
                    "unknown language \"xx\"; the languages are en, de"},
        RefusedCase{"LanguageTwice", KQ_PRODUCT "Languages=de,en,DE\n", 5, "names de twice"},
        RefusedCase{"EmptyLanguage", KQ_PRODUCT "Languages=de,,en\n", 5, "unknown language \"\""},
        RefusedCase{"ValueOfAnUnknownLanguage", KQ_PRODUCT "Name[klingon]=Q\n", 5,
                    "unknown language in \"Name[klingon]\""},
        RefusedCase{"ValueOfALanguageNotOffered",
                    KQ_PRODUCT "Languages=en,de\n[Wizard]\nWelcomeText[fr]=Salut\n", 7,
                    "language fr is not among Languages= (line 5)"},
        RefusedCase{"KeyWithoutLanguageValues", KQ_PRODUCT "Version[de]=2\n", 5,
                    "only Name, Publisher, URL, License"},
        RefusedCase{"LanguageValueTwice", KQ_PRODUCT "Name[de]=A\nname[DE]=B\n", 6,
                    "appears twice in [Product] (first on line 5)"},
        RefusedCase{"EmptyLanguageName", KQ_PRODUCT "Name[de]=\n", 5, "must not be empty"},
        RefusedCase{"LanguageUrlWithoutScheme", KQ_PRODUCT "URL[de]=example.de\n", 5, "https://"},
        RefusedCase{"LanguageLicenseOutside", KQ_PRODUCT "License[de]=../l.txt\n", 5, "\"..\""},
        RefusedCase{"LanguageTextPlaceholder", KQ_PRODUCT "[Wizard]\nFinishText[de]={url}\n", 6,
                    "unknown placeholder"},
        RefusedCase{"BrokenSectionLine", "[Product\n", 1, "name in brackets"},
        RefusedCase{"NotUtf8", "[Product]\nName=Caf\xE9\n", 2, "not UTF-8"},
        RefusedCase{"DeviceNameAsFolder", "[Product]\nName=CON\nVersion=1\nPublisher=P\n", 2,
                    "device"},
        RefusedCase{
            "NameThatCannotNameTheKey",
            "[Product]\nName=A/B\nVersion=1\nPublisher=P\n[Install]\nFolder={userprograms}\\AB\n",
            2, "cannot name the Uninstall key"},
        RefusedCase{"ControlCharacter", "[Product]\nName=A\x01\n", 2, "control character"},
        RefusedCase{"UnknownArchitecture", KQ_PRODUCT "[Install]\nArchitecture=arm64\n", 6,
                    "Architecture is x86 or x64"},
        RefusedCase{"MinWindowsWithoutMinor", KQ_PRODUCT "[Install]\nMinWindows=10\n", 6,
                    "major.minor"},
        RefusedCase{"MinWindowsWithABuild", KQ_PRODUCT "[Install]\nMinWindows=10.0.19041\n", 6,
                    "major.minor"},
        RefusedCase{"MinWindowsByName", KQ_PRODUCT "[Install]\nMinWindows=Windows 7\n", 6,
                    "major.minor"},
        RefusedCase{"ProgramFiles32ForAUser", KQ_PRODUCT "[Install]\nFolder={programfiles32}\\A\n",
                    6, "needs administrator rights"},
        RefusedCase{"RegistryUnknownRoot", KQ_PRODUCT "[Registry]\nHKCR\\x\\v=sz:a\n", 6,
                    "unknown registry root \"HKCR\""},
        RefusedCase{"RegistryNoValueName", KQ_PRODUCT "[Registry]\nHKCU\\Software=sz:a\n", 6,
                    "ROOT\\key\\name"},
        RefusedCase{"RegistryEmptyName", KQ_PRODUCT "[Registry]\nHKCU\\Software\\=sz:a\n", 6,
                    "needs a name"},
        RefusedCase{"RegistryEmptyKeyPart", KQ_PRODUCT "[Registry]\nHKCU\\Software\\\\x\\v=sz:a\n",
                    6, "an empty part"},
        RefusedCase{
            "RegistryKeyPartTooLong",
            KQ_PRODUCT
            "[Registry]\nHKCU\\Software\\"
            "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
            "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
            "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
            "xx\\v=sz:a\n",
            6, "longer than 255"},
        RefusedCase{"RegistryNoType", KQ_PRODUCT "[Registry]\nHKCU\\S\\v=text\n", 6, "type:data"},
        RefusedCase{"RegistryUnknownType", KQ_PRODUCT "[Registry]\nHKCU\\S\\v=binary:00\n", 6,
                    "type:data"},
        RefusedCase{"RegistryDwordTooLarge", KQ_PRODUCT "[Registry]\nHKCU\\S\\v=dword:4294967296\n",
                    6, "a dword is a number from 0 to 4294967295"},
        RefusedCase{"RegistryQwordTooLarge",
                    KQ_PRODUCT "[Registry]\nHKCU\\S\\v=qword:0x10000000000000000\n", 6,
                    "from 0 to 18446744073709551615"},
        RefusedCase{"RegistryNegativeNumber", KQ_PRODUCT "[Registry]\nHKCU\\S\\v=dword:-1\n", 6,
                    "not a number"},
        RefusedCase{"RegistryEmptyNumber", KQ_PRODUCT "[Registry]\nHKCU\\S\\v=qword:\n", 6,
                    "a qword is a number"},
        RefusedCase{"RegistryHexWithoutDigits", KQ_PRODUCT "[Registry]\nHKCU\\S\\v=dword:0xg\n", 6,
                    "not a number"},
        RefusedCase{"RegistryMultiEmptyPart",
                    KQ_PRODUCT "[Registry]\nHKCU\\S\\v=multisz:a\\0\\0b\n", 6, "empty part"},
        RefusedCase{"RegistryMultiTrailingSeparator",
                    KQ_PRODUCT "[Registry]\nHKCU\\S\\v=multisz:a\\0\n", 6, "empty part"},
        RefusedCase{"RegistryValueTwice",
                    KQ_PRODUCT "[Registry]\nHKCU\\S\\v=sz:a\nhkcu\\s\\V=sz:b\n", 7,
                    "appears twice in [Registry] (first on line 6)"},
        // The scope is known at the end: the refusal names the registry line.
        RefusedCase{"RegistryMachineHiveForAUser",
                    KQ_PRODUCT "[Registry]\nHKLM\\Software\\S\\v=sz:a\n[Install]\nScope=user\n", 6,
                    "HKLM is every user's"},
        RefusedCase{"FileTypeWithoutDot", KQ_PRODUCT "[FileTypes]\ntxt=T|a.exe\n", 6,
                    "an extension such as .txt"},
        RefusedCase{"FileTypeOnlyADot", KQ_PRODUCT "[FileTypes]\n.=T|a.exe\n", 6,
                    "an extension such as .txt"},
        RefusedCase{"FileTypeTwoDots", KQ_PRODUCT "[FileTypes]\n.tar.gz=T|a.exe\n", 6,
                    "an extension such as .txt"},
        RefusedCase{"FileTypeWithoutProgram", KQ_PRODUCT "[FileTypes]\n.t=Text\n", 6,
                    ".ext = description | installed program"},
        RefusedCase{"FileTypeEmptyDescription", KQ_PRODUCT "[FileTypes]\n.t= |a.exe\n", 6,
                    ".ext = description | installed program"},
        RefusedCase{"FileTypeTooManyParts", KQ_PRODUCT "[FileTypes]\n.t=T|a.exe|a.ico|x\n", 6,
                    ".ext = description | installed program"},
        RefusedCase{"FileTypeProgramOutside", KQ_PRODUCT "[FileTypes]\n.t=T|..\\a.exe\n", 6,
                    "the file type's program \"..\\a.exe\""},
        RefusedCase{"FileTypeIconIndexNotANumber", KQ_PRODUCT "[FileTypes]\n.t=T|a.exe|a.exe,x\n",
                    6, "the icon's index"},
        RefusedCase{"FileTypeTwice", KQ_PRODUCT "[FileTypes]\n.t=T|a.exe\n.T=U|a.exe\n", 7,
                    "appears twice in [FileTypes] (first on line 6)"},
        RefusedCase{"RunUnknownOption", KQ_PRODUCT "[Run]\na.exe | wait\n", 6,
                    "unknown option \"wait\""},
        RefusedCase{"RunEmptyOption", KQ_PRODUCT "[UninstallRun]\na.exe | show |\n", 6,
                    "unknown option \"\""},
        RefusedCase{"RunWithoutProgram", KQ_PRODUCT "[Run]\n| show\n", 6,
                    "names an installed file"},
        RefusedCase{"RunQuoteLeftOpen", KQ_PRODUCT "[Run]\na.exe \"{app}\n", 6,
                    "quote is left open"},
        RefusedCase{"RunProgramOutsideTheFolder", KQ_PRODUCT "[Run]\n..\\cmd.exe /c x\n", 6,
                    "\"..\""},
        RefusedCase{"RunAbsoluteProgram", KQ_PRODUCT "[UninstallRun]\nC:\\x.exe\n", 6,
                    "drive letter"},
        RefusedCase{"UnknownTask", KQ_PRODUCT "[Tasks]\nquicklaunch=Q|checked\n", 6,
                    "unknown task \"quicklaunch\"; [Tasks] offers desktop and path"},
        RefusedCase{"TaskWithoutState", KQ_PRODUCT "[Shortcuts]\nA=a.exe\n[Tasks]\ndesktop=D\n", 8,
                    "name = label | checked"},
        RefusedCase{"TaskWithAnUnknownState",
                    KQ_PRODUCT "[Shortcuts]\nA=a.exe\n[Tasks]\ndesktop=D|yes\n", 8,
                    "name = label | checked"},
        RefusedCase{"TaskWithoutLabel",
                    KQ_PRODUCT "[Shortcuts]\nA=a.exe\n[Tasks]\ndesktop=|checked\n", 8,
                    "name = label | checked"},
        RefusedCase{"TaskLabelOfAnUnknownLanguage",
                    KQ_PRODUCT "[Shortcuts]\nA=a.exe\n[Tasks]\ndesktop=checked\ndesktop[xx]=D\n",
                    9, "unknown language in \"desktop[xx]\""},
        RefusedCase{"TaskLabelOfAnUnknownTask", KQ_PRODUCT "[Tasks]\nstartmenu[de]=S\n", 6,
                    "unknown task \"startmenu\""},
        RefusedCase{"TaskLabelWithAState",
                    KQ_PRODUCT "[Shortcuts]\nA=a.exe\n[Tasks]\ndesktop=checked\ndesktop[de]=D|checked\n",
                    9, "takes a label alone"},
        RefusedCase{"EmptyTaskLabel",
                    KQ_PRODUCT "[Shortcuts]\nA=a.exe\n[Tasks]\ndesktop=checked\ndesktop[de]=\n",
                    9, "takes a label alone"},
        RefusedCase{"TaskLabelWithoutTheTask",
                    KQ_PRODUCT "[Shortcuts]\nA=a.exe\n[Tasks]\ndesktop[de]=D\n", 8,
                    "a label for the desktop task, which [Tasks] does not offer"},
        RefusedCase{"TaskLabelOfALanguageNotOffered",
                    "[Product]\nName=A\nVersion=1\nPublisher=P\nLanguages=en\n[Shortcuts]\n"
                    "A=a.exe\n[Tasks]\ndesktop=checked\ndesktop[de]=D\n",
                    10, "language de is not among Languages= (line 5)"},
        RefusedCase{"TaskTwice",
                    KQ_PRODUCT
                    "[Shortcuts]\nA=a.exe\n[Tasks]\ndesktop=D|checked\nDesktop=E|checked\n",
                    9, "appears twice in [Tasks] (first on line 8)"},
        RefusedCase{"PathTaskWithoutPathFolder", KQ_PRODUCT "[Tasks]\npath=P|unchecked\n", 6,
                    "give [Install] PathFolder="},
        RefusedCase{"PathFolderWithoutThePathTask", KQ_PRODUCT "[Install]\nPathFolder=bin\n", 6,
                    "add path = <label> | unchecked to [Tasks]"},
        RefusedCase{"PathFolderOutside", KQ_PRODUCT "[Install]\nPathFolder=..\\bin\n", 6,
                    "PathFolder \"..\\bin\""},
        RefusedCase{"PathFolderAbsolute", KQ_PRODUCT "[Install]\nPathFolder=C:\\bin\n", 6,
                    "drive letter"},
        RefusedCase{"DesktopTaskWithoutShortcuts", KQ_PRODUCT "[Tasks]\ndesktop=D|checked\n", 6,
                    "each [Shortcuts] entry, and there is none"}),
    testing::CaseName());

}  // namespace
}  // namespace kq
