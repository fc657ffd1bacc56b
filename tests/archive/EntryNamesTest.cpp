// Entry names: how a reader compares them and which may become files.
#include <gtest/gtest.h>

#include "archive/EntryNames.h"

namespace kq {
namespace {

// NamesMatch upper-cases only the ASCII letters, so high bytes and punctuation that differ by 0x20
// stay unequal. A forward slash and a backslash are different bytes here, and names of different
// lengths never match.
TEST(EntryNames, FoldOnlyAsciiLetters) {
  EXPECT_TRUE(NamesMatch("abc\\Z", "ABC\\z"));
  EXPECT_FALSE(NamesMatch("\xE9", "\xC9"));  // é and É in Latin-1
  EXPECT_FALSE(NamesMatch("[", "{"));        // 0x5B and 0x7B differ by 0x20
  EXPECT_FALSE(NamesMatch("a/b", "a\\b"));
  EXPECT_FALSE(NamesMatch("ab", "abc"));
  EXPECT_TRUE(NamesMatch("", ""));
  // FoldName changes only the ASCII letters and leaves the high byte where it was.
  EXPECT_EQ(FoldName("Dir\\read\xE9.txt"), "DIR\\READ\xE9.TXT");
}

// Device words count only as a whole part or as the stem before the first dot. So CONSOLE, COM0,
// COM10, a bare LPT, and a device word used as an extension all pass, and so does a part that
// merely begins with "..".
TEST(EntryNames, SafeNames) {
  for (const char* name :
       {"a", "Installer\\KQInstall.exe", "sub/dir\\file.txt", "a.b.c", "..a", "icon\\con_x",
        "CONSOLE", "COM0", "COM10", "LPT", "x.aux", "caf\xE9\\na\xEFve"}) {
    EXPECT_EQ(UnsafeNameReason(name), nullptr) << name;
  }
}

TEST(EntryNames, UnsafeNames) {
  // Each name is paired with a fragment of the reason it should get. A colon anywhere in the name,
  // not only after a drive letter, gets the drive-letter reason.
  const std::pair<std::string, const char*> cases[] = {
      {"", "empty"},
      {std::string("a\0b", 3), "zero byte"},
      {"\\root.txt", "absolute"},
      {"/root.txt", "absolute"},
      {"C:\\drive.txt", "drive letter"},
      {"C:x", "drive letter"},
      {"file.txt:stream", "drive letter"},
      {"..\\up.txt", "climbs out"},
      {"sub\\..\\..\\deep.txt", "climbs out"},
      {"sub/../../slash.txt", "climbs out"},
      {"..", "climbs out"},
      {"sub\\.", "\".\" part"},
      {"sub\\\\file", "empty"},
      {"sub\\", "empty"},
      {"tab\there", "control character"},
      {"line\x1F", "control character"},
      {"a<b", "forbids"},
      {"a>b", "forbids"},
      {"say\"hi\"", "forbids"},
      {"a|b", "forbids"},
      {"what?", "forbids"},
      {"*.txt", "forbids"},
      {"trailing.", "dot or a space"},
      {"dir.\\file", "dot or a space"},
      {"trailing ", "dot or a space"},
      {"CON", "device"},
      {"con.txt", "device"},
      {"sub\\Nul", "device"},
      {"PRN.tar.gz", "device"},
      {"aux", "device"},
      {"COM1", "device"},
      {"com9.log", "device"},
      {"LPT1\\x", "device"},
      {"lpt9", "device"},
  };
  for (const auto& [name, reason] : cases) {
    const char* why = UnsafeNameReason(name);
    ASSERT_NE(why, nullptr) << name;
    // A substring is checked, so the reason text may say more than the fragment.
    EXPECT_NE(std::string(why).find(reason), std::string::npos) << name << ": " << why;
  }
}

// NameParts splits at both separators and drops empty and "." parts. An empty name therefore gives
// no parts at all.
TEST(EntryNames, PartsSkipEmptyAndDotParts) {
  EXPECT_EQ(NameParts("a\\b/c"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(NameParts(".\\a\\\\b\\"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(NameParts("").empty());
}

}  // namespace
}  // namespace kq
