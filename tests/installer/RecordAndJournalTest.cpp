// The uninstall record read back as written and refused when it names what
// an install cannot have made; the rollback journal's order and its
// tolerance of a step that cannot be undone; the path and text rules.
#include <gtest/gtest.h>

#include "installer/core/InstallerErrors.h"
#include "installer/core/RollbackJournal.h"
#include "installer/core/UninstallRecord.h"
#include "installer/product/Text.h"
#include "installer/product/WindowsPaths.h"
#include "tests/installer/FakeInstallerPlatform.h"

namespace kq {
namespace {

UninstallRecord SampleRecord() {
  UninstallRecord r;
  r.id = "Sample App";
  r.name = "Sample App";
  r.version = "1.2.3";
  r.scope = InstallScope::Machine;
  r.folder = "C:\\Program Files\\Sample App";
  r.files = {"bin\\app.exe", "Caf\xC3\xA9.txt"};
  r.folders = {"C:\\Program Files\\Sample App", "C:\\Program Files\\Sample App\\bin"};
  r.shortcuts = {"C:\\ProgramData\\Start Menu\\Programs\\Tools\\Sample App.lnk"};
  r.shortcutFolders = {"C:\\ProgramData\\Start Menu\\Programs\\Tools"};
  return r;
}

TEST(UninstallRecord, ReadsBackWhatItWrote) {
  EXPECT_EQ(ParseUninstallRecord(FormatUninstallRecord(SampleRecord())), SampleRecord());
}

TEST(UninstallRecord, RefusesARecordThatNamesWhatNoInstallMade) {
  const std::string good = FormatUninstallRecord(SampleRecord());
  const std::string lines = good.substr(0, good.rfind("End="));
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"file outside", SealUninstallRecord(lines + "File=..\\..\\Windows\\system.ini\r\n")},
      {"absolute file", SealUninstallRecord(lines + "File=C:\\Windows\\system.ini\r\n")},
      {"foreign folder", SealUninstallRecord(lines + "CreatedFolder=C:\\Windows\r\n")},
      {"shortcut not a link",
       SealUninstallRecord(lines + "Shortcut=C:\\Users\\me\\Documents\\thesis.doc\r\n")},
      {"unknown key", SealUninstallRecord(lines + "Registry=HKLM\\Software\r\n")},
      {"not a record", SealUninstallRecord("[Something else]\r\nId=x\r\n")},
      {"no folder", SealUninstallRecord("[KQInstall uninstall record 1]\r\nId=x\r\nScope=user\r\n")},
      {"empty", ""},
      // Whole lines lost or changed, which the rules above cannot see.
      {"cut at a line boundary", lines},
      {"a line lost", [&] {
         std::string lost = good;
         const size_t at = lost.find("File=");
         return lost.erase(at, lost.find('\n', at) + 1 - at);
       }()},
      {"a file changed", [&] {
         std::string changed = good;
         changed[changed.find("File=") + 5] ^= 1;
         return changed;
       }()},
      {"a line after the end", good + "File=bin\\other.exe\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(ParseUninstallRecord(c.text), EInstallError) << c.what;
  }
}

TEST(RollbackJournal, UndoesInReverseAndRestoresWhatWasMovedAside) {
  test::FakeInstallerPlatform fake;
  fake.AddFile("C:\\App\\old.txt", {'o'});
  fake.WriteUninstallKey(InstallScope::User, "App", {{"DisplayVersion", std::string("1")}});
  const std::string before = fake.Snapshot();

  RollbackJournal journal(fake);
  fake.CreateFolder("C:\\App\\backup");
  journal.CreatedBackupFolder("C:\\App\\backup");
  fake.CreateFolder("C:\\App\\bin");
  journal.CreatedFolder("C:\\App\\bin");
  fake.RenameFile("C:\\App\\old.txt", "C:\\App\\backup\\1");
  journal.MovedAside("C:\\App\\old.txt", "C:\\App\\backup\\1");
  fake.OpenForWriting("C:\\App\\old.txt", CreateMode::New);
  journal.CreatedFile("C:\\App\\old.txt");
  fake.OpenForWriting("C:\\App\\bin\\new.exe", CreateMode::New);
  journal.CreatedFile("C:\\App\\bin\\new.exe");
  journal.WroteUninstallKey(InstallScope::User, "App",
                            fake.ReadUninstallKey(InstallScope::User, "App"));
  fake.WriteUninstallKey(InstallScope::User, "App", {{"DisplayVersion", std::string("2")}});
  // A file noted before it was made, and a folder someone else filled.
  journal.CreatedFile("C:\\App\\never.txt");
  fake.CreateFolder("C:\\App\\shared");
  journal.CreatedFolder("C:\\App\\shared");
  fake.AddFile("C:\\App\\shared\\theirs.txt", {'t'});

  std::vector<std::string> order;
  const auto failures =
      journal.Rollback([&](size_t, size_t, const std::string& item) { order.push_back(item); });
  EXPECT_EQ(failures, std::vector<std::string>{"C:\\App\\shared: could not be undone"});
  EXPECT_EQ(order.front(), "C:\\App\\shared");
  EXPECT_EQ(order[order.size() - 2], "C:\\App\\backup");
  fake.RemoveFile("C:\\App\\shared\\theirs.txt");
  fake.RemoveFolder("C:\\App\\shared");
  EXPECT_EQ(fake.Snapshot(), before);
}

TEST(RollbackJournal, CommitKeepsTheChangesAndDropsTheBackups) {
  test::FakeInstallerPlatform fake;
  fake.AddFile("C:\\App\\old.txt", {'o'});
  RollbackJournal journal(fake);
  fake.CreateFolder("C:\\App\\backup");
  journal.CreatedBackupFolder("C:\\App\\backup");
  fake.RenameFile("C:\\App\\old.txt", "C:\\App\\backup\\1");
  journal.MovedAside("C:\\App\\old.txt", "C:\\App\\backup\\1");
  fake.OpenForWriting("C:\\App\\old.txt", CreateMode::New)->WriteBuffer("n", 1);
  journal.CreatedFile("C:\\App\\old.txt");
  EXPECT_TRUE(journal.Commit().empty());
  EXPECT_EQ(fake.FileBytes("C:\\App\\old.txt"), std::vector<uint8_t>{'n'});
  EXPECT_EQ(fake.Kind("C:\\App\\backup"), PathKind::Missing);
  EXPECT_EQ(journal.Size(), 0u);
}

TEST(WindowsPaths, NamePartsThatWindowsCannotHoldOrThatEscape) {
  for (const char* good : {"a.txt", "Caf\xC3\xA9", "CONSOLE.txt", "COM10", ".hidden", "a b"})
    EXPECT_EQ(BadNamePartReason(good), nullptr) << good;
  for (const char* bad : {"", ".", "..", "a:b", "a*", "a?", "a|b", "a<b", "a\"b", "a.", "a ", "con",
                          "Nul.txt", "COM1", "lpt9.log", "a\x1f", "a\\b"})
    EXPECT_NE(BadNamePartReason(bad), nullptr) << bad;
  EXPECT_EQ(BadRelativePathReason("bin/sub\\a.exe"), nullptr);
  for (const char* bad : {"\\a", "/a", "a\\\\b", "a\\..\\..\\b", "a\\"})
    EXPECT_NE(BadRelativePathReason(bad), nullptr) << bad;
  EXPECT_EQ(BadFolderPathReason("C:\\Apps\\Tool\\"), nullptr);
  EXPECT_EQ(BadFolderPathReason("\\\\server\\share\\Tool"), nullptr);
  for (const char* bad : {"Apps\\Tool", "C:\\", "C:Tool", "\\\\server\\share", "C:\\a\\..\\b"})
    EXPECT_NE(BadFolderPathReason(bad), nullptr) << bad;
  EXPECT_TRUE(IsInside("C:\\Apps\\tool\\a.txt", "c:\\apps\\Tool"));
  EXPECT_FALSE(IsInside("C:\\Apps\\Toolbox\\a.txt", "C:\\Apps\\Tool"));
  EXPECT_FALSE(IsInside("C:\\Apps\\Tool", "C:\\Apps\\Tool"));
  EXPECT_EQ(JoinPath("C:\\Apps\\", "/bin/a.exe"), "C:\\Apps\\bin\\a.exe");
}

TEST(Text, FileNamesFoldAsWindowsFoldsThemAndUtf8IsChecked) {
  // Names compare as Windows compares them, beyond ASCII too.
  EXPECT_TRUE(SameFileName("C:\\Apps\\Caf\xC3\xA9", "c:\\APPS\\CAF\xC3\x89"));
  EXPECT_FALSE(SameFileName("Caf\xC3\xA9", "Cafe"));
  EXPECT_TRUE(IsInside("C:\\\xC3\x84pps\\a.txt", "c:\\\xC3\xA4PPS"));
  EXPECT_EQ(FindInvalidUtf8("plain \xC3\xA9 \xF0\x9F\x98\x80"), std::string::npos);
  EXPECT_EQ(FindInvalidUtf8("ab\xC0\xAF"), 2u);          // overlong
  EXPECT_EQ(FindInvalidUtf8("ab\xED\xA0\x80"), 2u);      // surrogate
  EXPECT_EQ(FindInvalidUtf8("ab\xF4\x90\x80\x80"), 2u);  // past U+10FFFF
  EXPECT_EQ(FindInvalidUtf8("ab\xE2\x82"), 2u);          // cut short
}

TEST(Text, PrintableShowsWhatWouldBreakALineOrTurnTheTextAsItsCode) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"C:\\Apps\\Caf\xC3\xA9 \"1.0\" <b> & ~", "C:\\Apps\\Caf\xC3\xA9 \"1.0\" <b> & ~"},
      {"a\r\nexit code 0", "a<0x0D><0x0A>exit code 0"},
      {"tab\there", "tab<0x09>here"},
      {"esc\x1B[2J del\x7F", "esc<0x1B>[2J del<0x7F>"},
      {"next line \xC2\x85 csi \xC2\x9B", "next line <0x85> csi <0x9B>"},
      {"line\xE2\x80\xA8para\xE2\x80\xA9", "line<0x2028>para<0x2029>"},
      {"gpj.\xE2\x80\xAE"
       "exe \xE2\x81\xA6x\xE2\x81\xA9 \xE2\x80\x8F",
       "gpj.<0x202E>exe <0x2066>x<0x2069> <0x200F>"},
      {"not UTF-8: \xE9t\xE9 \xC0\xAF", "not UTF-8: <0xE9>t<0xE9> <0xC0><0xAF>"},
      {"\xF0\x9F\x98\x80 \xE2\x80\x8B", "\xF0\x9F\x98\x80 \xE2\x80\x8B"},  // other characters stay
  };
  for (const auto& c : cases) EXPECT_EQ(ShownText(c.text), c.shown) << c.text;
  EXPECT_EQ(ShownText(std::string_view("a\0b", 3)), "a<0x00>b");
  EXPECT_EQ(ShownText(ShownText("x\ny")), "x<0x0A>y");
}

}  // namespace
}  // namespace kq
