// The product file: the author's example, defaults, and a table of files that
// are refused at the right line.
#include <gtest/gtest.h>

#include "installer/product/ProductFile.h"
#include "tests/launcher/CaseName.h"

namespace kq {
namespace {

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

TEST(ProductFile, ReadsTheAuthorsExample) {
  const ProductDescription p = ParseProductFile(kExample);
  EXPECT_EQ(p.name, "Sample App");
  EXPECT_EQ(p.version, "1.2.3");
  EXPECT_EQ(p.publisher, "Example Ltd");
  EXPECT_EQ(p.url, "https://example.org");
  EXPECT_EQ(p.license, "License.txt");
  EXPECT_EQ(p.licenseLine, 6);
  EXPECT_EQ(p.id, "Sample App");
  EXPECT_EQ(p.scope, InstallScope::User);
  EXPECT_EQ(p.folder.base, FolderBase::UserPrograms);
  EXPECT_EQ(p.folder.path, "Sample App");
  EXPECT_EQ(p.run, "bin\\app.exe");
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
  EXPECT_EQ(p.name, "Caf\xC3\xA9");
  EXPECT_EQ(p.id, "Caf\xC3\xA9");
  EXPECT_EQ(p.url, "");
  EXPECT_EQ(p.scope, InstallScope::Machine);
  EXPECT_EQ(p.folder.base, FolderBase::ProgramFiles);
  EXPECT_EQ(p.folder.path, "Caf\xC3\xA9");
  ASSERT_EQ(p.shortcuts.size(), 1u);
  EXPECT_EQ(p.shortcuts[0].name, "Tools\\Caf\xC3\xA9");
  EXPECT_EQ(p.shortcuts[0].target, "bin\\cafe.exe");

  const ProductDescription absolute = ParseProductFile(
      "[Product]\nName=A\nVersion=1\nPublisher=P\nId=A.1\n[Install]\nFolder=D:/Tools/A\n");
  EXPECT_EQ(absolute.folder.base, FolderBase::Absolute);
  EXPECT_EQ(absolute.folder.path, "D:\\Tools\\A");
  EXPECT_EQ(absolute.id, "A.1");
}

// The author's look: the images as written, the texts with their
// placeholders filled and "\n" as line breaks; Readme beside Run.
TEST(ProductFile, ReadsTheWizardSectionAndTheReadme) {
  const ProductDescription p = ParseProductFile(
      "[Wizard]\nImage=art/side.png\nheaderimage = top.bmp\n"
      "WelcomeText=Hello & welcome to {Name} {version}.\\nBy {publisher}; {name}.\n"
      "FinishText=Done.\\n\\nEnjoy C:\\Temp\n"
      "[Product]\nName=A & B\nVersion=1\nPublisher=P\n[Install]\nReadme=docs/read me.txt\n");
  EXPECT_EQ(p.wizardImage, "art/side.png");
  EXPECT_EQ(p.wizardImageLine, 2);
  EXPECT_EQ(p.headerImage, "top.bmp");
  EXPECT_EQ(p.welcomeText, "Hello & welcome to A & B 1.\nBy P; A & B.");
  EXPECT_EQ(p.finishText, "Done.\n\nEnjoy C:\\Temp");
  EXPECT_EQ(p.readme, "docs\\read me.txt");
  EXPECT_EQ(p.readmeLine, 11);
  const ProductDescription plain = ParseProductFile("[Product]\nName=A\nVersion=1\nPublisher=P\n");
  EXPECT_EQ(plain.welcomeText, "");
  EXPECT_EQ(plain.wizardImage, "");
}

struct RefusedCase {
  const char* name;
  const char* text;
  int line;
  const char* reason;  // a part of the reason
};
void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

class ProductFileRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ProductFileRefuses, AtTheLineWithTheReason) {
  try {
    ParseProductFile(GetParam().text);
    FAIL() << "accepted";
  } catch (const EProductFile& e) {
    EXPECT_EQ(e.Line(), GetParam().line) << e.Message();
    EXPECT_NE(e.Reason().find(GetParam().reason), std::string::npos) << e.Reason();
    EXPECT_EQ(e.Message(), "line " + std::to_string(GetParam().line) + ": " + e.Reason());
  }
}

#define KQ_PRODUCT "[Product]\nName=A\nVersion=1\nPublisher=P\n"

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
        RefusedCase{"BrokenSectionLine", "[Product\n", 1, "name in brackets"},
        RefusedCase{"NotUtf8", "[Product]\nName=Caf\xE9\n", 2, "not UTF-8"},
        RefusedCase{"DeviceNameAsFolder", "[Product]\nName=CON\nVersion=1\nPublisher=P\n", 2,
                    "device"},
        RefusedCase{
            "NameThatCannotNameTheKey",
            "[Product]\nName=A/B\nVersion=1\nPublisher=P\n[Install]\nFolder={userprograms}\\AB\n",
            2, "cannot name the Uninstall key"},
        RefusedCase{"ControlCharacter", "[Product]\nName=A\x01\n", 2, "control character"}),
    testing::CaseName());

}  // namespace
}  // namespace kq
