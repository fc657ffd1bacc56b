// The Install Folder page's verdict on a folder as typed, with what the
// system says of its drive: which folders leave Install disabled and why,
// and the space the install takes there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/text/WindowsPaths.h"
#include "installer/ui/FolderSpace.h"

namespace kq {
namespace {

const DriveFacts kLocal{true, uint64_t{1} << 30, 4096};
const DriveFacts kMissing{false, std::nullopt, 0};

TEST(FolderPage, FoldersThatCannotBeUsedSayWhy) {
  const std::string longest = "C:\\" + std::string(kLongestInstallFolder - 3, 'a');
  struct Case {
    std::string folder;
    DriveFacts drive;
    const char* expected;  // a part of the sentence; empty: usable
  };
  const Case cases[] = {
      {"C:\\Apps\\Sample", kLocal, ""},
      {"C:\\Apps\\Sample\\", kLocal, ""},
      {"\\\\server\\share\\Sample", {true, std::nullopt, 0}, ""},  // free space unknown
      {"", kLocal, "Type the folder"},
      {"Apps\\Sample", kLocal, "not a full path"},
      {"C:\\Apps\\..\\Windows", kLocal, "cannot be used"},
      {"C:\\", kLocal, "C:\\ is a whole drive. Add the name of a folder"},
      {"D:", kLocal, "not a full path"},
      {"\\\\server\\share\\", kLocal, "\\\\server\\share\\ is a whole share"},
      {"Q:\\Apps", kMissing, "There is no drive Q: on this computer."},
      {"\\\\server\\share\\x", kMissing, "The share \\\\server\\share cannot be reached."},
      {longest, kLocal, ""},
      {longest + "b", kLocal, "too long"},
      // Counted in UTF-16 units, as Windows counts: one character of 4 bytes is 2.
      {longest.substr(0, longest.size() - 2) + "\xF0\x9F\x98\x80", kLocal, ""},
      {longest.substr(0, longest.size() - 1) + "\xF0\x9F\x98\x80", kLocal, "too long"},
      {longest.substr(0, longest.size() - 1) + "\xC3\xA9", kLocal, ""},
      {"C:\\Apps\\Sample", {true, 99, 4096}, "not enough free space"},
  };
  for (const Case& c : cases) {
    const std::string problem = FolderProblem(c.folder, 100, c.drive);
    if (*c.expected == '\0') {
      EXPECT_EQ(problem, "") << c.folder;
    } else {
      EXPECT_NE(problem.find(c.expected), std::string::npos) << c.folder << ": " << problem;
    }
  }
}

// The page says why in the person's language, whatever the rule that
// refuses the folder; the tools' English reason for it is never shown.
TEST(FolderPage, ReasonsAreSaidInThePagesLanguage) {
  const Language german(*FindLanguage("de"));
  const std::string tooLong = "C:\\" + std::string(kLongestInstallFolder, 'a');
  struct Case {
    std::string folder;
    TextId reason;
  };
  const Case cases[] = {
      {"Apps\\Sample", TextId::PathNotFull},
      {"D:", TextId::PathNotFull},
      {"\\\\server\\share\\x\\..", TextId::PathClimbsOut},
      {"\\\\server", TextId::PathNoShareFolder},
      {tooLong, TextId::PathTooLong},
      {"C:\\Apps\\..\\Windows", TextId::PathClimbsOut},
      {"C:\\Apps\\.\\Sample", TextId::PathEmptyPart},
      {"C:\\Apps\\\\Sample", TextId::PathEmptyPart},
      {"C:\\\\Apps", TextId::PathEmptyPart},  // an empty part right after the drive
      {"C:\\Apps\tSample", TextId::PathControlCharacter},
      {"C:\\Apps\\a:b", TextId::PathColon},
      {"C:\\Apps\\Sample?", TextId::PathForbiddenCharacter},
      {"C:\\Apps\\<Sample>", TextId::PathForbiddenCharacter},
      {"C:\\Apps\\Sample.", TextId::PathEndsInDotOrSpace},
      {"C:\\Apps\\Sample \\x", TextId::PathEndsInDotOrSpace},
      {"C:\\Apps\\con.txt", TextId::PathDeviceName},
      {"C:\\LPT1", TextId::PathDeviceName},
  };
  const std::string intro = Say(german, TextId::FolderUnusable, {{"{why}", ""}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const FolderFault fault = FindInstallFolderFault(c.folder);
    ASSERT_TRUE(fault);
    EXPECT_EQ(FolderFaultTextId(fault), c.reason);
    const std::string problem = FolderProblem(c.folder, 100, kLocal, german);
    EXPECT_EQ(problem, Say(german, TextId::FolderUnusable, {{"{why}", german.Text(c.reason)}}));
    EXPECT_EQ(problem.find(FolderFaultText(fault)), std::string::npos) << problem;
    EXPECT_EQ(problem.find(English().Text(c.reason)), std::string::npos) << problem;
    EXPECT_EQ(problem.rfind(intro.substr(0, intro.find(':')), 0), 0u) << problem;
  }
}

TEST(FolderPage, TheDriveRootIsTheDrivesOrTheShares) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Apps\\Sample", "C:\\"},
      {"d:/Apps", "d:\\"},
      {"C:\\", "C:\\"},
      {"\\\\server\\share\\x\\y", "\\\\server\\share\\"},
      {"\\\\server\\share", "\\\\server\\share\\"},
      {"//server/share/x", "\\\\server\\share\\"},
      {"\\\\server", ""},  // no share yet: nothing to ask
      {"\\\\server\\", ""},
      {"Apps", ""},
      {"C:", ""},
  };
  for (const auto& [path, root] : cases) EXPECT_EQ(DriveRoot(path), root) << path;
}

TEST(FolderPage, EveryFileTakesWholeClusters) {
  const std::vector<uint64_t> sizes = {0, 1, 4096, 4097, 10000};
  EXPECT_EQ(SpaceOnDrive(sizes, 4096), 0u + 4096 + 4096 + 8192 + 12288);
  EXPECT_EQ(SpaceOnDrive(sizes, 65536), 4u * 65536);
  EXPECT_EQ(SpaceOnDrive(sizes, 512), 0u + 512 + 4096 + 4608 + 10240);
  EXPECT_EQ(SpaceOnDrive(sizes, 0), SpaceOnDrive(sizes, 4096));  // unknown: the usual 4 KiB
  EXPECT_EQ(SpaceOnDrive({}, 4096), 0u);
}

}  // namespace
}  // namespace kq
