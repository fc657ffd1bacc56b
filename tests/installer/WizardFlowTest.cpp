// The wizard's rules without a window: the page order, when the buttons
// work, the title that names each page, and the folder page's words.
#include <gtest/gtest.h>

#include "installer/product/ProductFile.h"
#include "installer/ui/FolderSpace.h"
#include "installer/ui/PageTexts.h"
#include "installer/ui/WizardFlow.h"

namespace kq {
namespace {

// Each case lists the pages that Next visits, ending on Installing.
TEST(WizardFlow, NextAndBackWalkThePagesWithAndWithoutLicense) {
  struct Case {
    bool hasLicense;
    std::vector<WizardPage> forward;
  };
  const Case cases[] = {
      {true,
       {WizardPage::Welcome, WizardPage::License, WizardPage::Folder, WizardPage::Installing}},
      {false, {WizardPage::Welcome, WizardPage::Folder, WizardPage::Installing}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hasLicense ? "with license" : "without license");
    WizardFlow flow = WizardFlow::ForInstall(c.hasLicense);
    flow.SetLicenseAccepted(true);
    // Calls Next once from each page except the last.
    for (size_t i = 0; i + 1 < c.forward.size(); ++i) {
      EXPECT_EQ(flow.Page(), c.forward[i]);
      EXPECT_TRUE(flow.Next());
    }
    EXPECT_EQ(flow.Page(), WizardPage::Installing);
    // No way back once the work runs.
    EXPECT_FALSE(flow.Back());
    EXPECT_FALSE(flow.Next());

    // A fresh flow takes forward.size() - 2 Nexts to reach Folder; with a license, that is two.
    flow = WizardFlow::ForInstall(c.hasLicense);
    flow.SetLicenseAccepted(true);
    for (size_t i = 0; i + 2 < c.forward.size(); ++i) flow.Next();
    EXPECT_EQ(flow.Page(), WizardPage::Folder);
    // Walks back from Folder and expects each earlier page in turn: License and then Welcome with
    // a license, only Welcome without one.
    for (size_t i = c.forward.size() - 2; i > 0; --i) {
      EXPECT_TRUE(flow.Back());
      EXPECT_EQ(flow.Page(), c.forward[i - 1]);
    }
    EXPECT_FALSE(flow.Back());  // Welcome has nothing before it
  }
}

TEST(WizardFlow, LicenseRefusesNextUntilAccepted) {
  WizardFlow flow = WizardFlow::ForInstall(true);
  flow.Next();
  ASSERT_EQ(flow.Page(), WizardPage::License);
  // The button state follows acceptance even before Next is tried.
  EXPECT_FALSE(flow.Buttons().nextEnabled);
  EXPECT_FALSE(flow.Next());
  EXPECT_EQ(flow.Page(), WizardPage::License);
  flow.SetLicenseAccepted(true);
  EXPECT_TRUE(flow.Buttons().nextEnabled);
  flow.SetLicenseAccepted(false);  // "I do not accept" again
  EXPECT_FALSE(flow.Next());
  flow.SetLicenseAccepted(true);
  EXPECT_TRUE(flow.Next());
  // Back and forth keeps the choice.
  flow.Back();
  EXPECT_TRUE(flow.Buttons().nextEnabled);
}

TEST(WizardFlow, UnusableFolderRefusesInstall) {
  WizardFlow flow = WizardFlow::ForInstall(false);
  flow.Next();
  ASSERT_EQ(flow.Page(), WizardPage::Folder);
  // On the folder page, Next is labelled Install, because Next starts the work from there.
  EXPECT_EQ(flow.Buttons().nextLabel, TextId::Install);
  flow.SetFolderUsable(false);
  EXPECT_FALSE(flow.Next());
  EXPECT_TRUE(flow.Back());  // going back stays possible
  flow.Next();
  flow.SetFolderUsable(true);
  EXPECT_TRUE(flow.Next());
}

TEST(WizardFlow, CancelDuringWorkIsOfferedOnceAndTheEndHasOnlyClose) {
  WizardFlow flow = WizardFlow::ForInstall(false);
  flow.Next();
  flow.Next();
  ASSERT_EQ(flow.Page(), WizardPage::Installing);
  EXPECT_TRUE(flow.Buttons().cancelEnabled);
  // Cancel is offered once: after it is confirmed, the button is disabled.
  flow.CancelConfirmed();
  EXPECT_FALSE(flow.Buttons().cancelEnabled);
  // A cancelled install never reaches the Finished page.
  flow.WorkFinished();
  EXPECT_EQ(flow.Page(), WizardPage::Installing);

  flow = WizardFlow::ForInstall(false);
  flow.Next();
  flow.Next();
  flow.WorkFinished();
  ASSERT_EQ(flow.Page(), WizardPage::Finished);
  // The end page offers a single button, Close, in Next's place.
  const WizardButtons end = flow.Buttons();
  EXPECT_TRUE(end.nextEnabled);
  EXPECT_EQ(end.nextLabel, TextId::Close);
  EXPECT_FALSE(end.backVisible);
  EXPECT_FALSE(end.cancelVisible);
}

TEST(WizardFlow, UninstallAsksWorksAndEnds) {
  WizardFlow flow = WizardFlow::ForUninstall();
  EXPECT_EQ(flow.Page(), WizardPage::UninstallConfirm);
  EXPECT_EQ(flow.Buttons().nextLabel, TextId::Uninstall);
  EXPECT_FALSE(flow.Back());
  EXPECT_TRUE(flow.Next());
  EXPECT_EQ(flow.Page(), WizardPage::Uninstalling);
  // Uninstall starts the work directly from its one question page.
  EXPECT_FALSE(flow.Buttons().cancelEnabled);  // removal is not undone halfway
  flow.WorkFinished();
  EXPECT_EQ(flow.Page(), WizardPage::UninstallDone);
}

TEST(WizardFlow, EveryPageNamesItselfInTheTitle) {
  // The third argument marks the installing page as undoing changes, which gives it a title of its
  // own.
  EXPECT_EQ(WindowTitle("Sample App 1.2.3", WizardPage::Welcome, false),
            "Sample App 1.2.3 Setup: Welcome");
  EXPECT_EQ(WindowTitle("Sample App 1.2.3", WizardPage::License, false),
            "Sample App 1.2.3 Setup: License Agreement");
  EXPECT_EQ(WindowTitle("Sample App 1.2.3", WizardPage::Installing, true),
            "Sample App 1.2.3 Setup: Undoing Changes");
  EXPECT_EQ(WindowTitle("Sample App", WizardPage::UninstallDone, false),
            "Sample App Uninstall: Completed");
  // Distinct titles in every language, so that a driver can tell the pages
  // apart (the installing page's three states too).
  struct Shown {
    WizardPage page;
    bool undoing;
    bool failed;
  };
  // Seven states, including the installing page as working, undoing and failed.
  const Shown install[] = {{WizardPage::Welcome, false, false},    {WizardPage::License, false, false},
                           {WizardPage::Folder, false, false},     {WizardPage::Installing, false, false},
                           {WizardPage::Installing, true, false},  {WizardPage::Installing, false, true},
                           {WizardPage::Finished, false, false}};
  for (const LanguageInfo& info : KnownLanguages()) {
    const Language language(info);
    for (const Shown& a : install) {
      for (const Shown& b : install) {
        // The states are compared by address, so each one is checked against every other and never
        // against itself.
        if (&a != &b) {
          EXPECT_NE(WindowTitle("P", a.page, a.undoing, a.failed, language),
                    WindowTitle("P", b.page, b.undoing, b.failed, language))
              << info.code;
        }
      }
    }
  }
  // The German strings come from the language found by its code.
  const Language german(*FindLanguage("de"));
  EXPECT_EQ(WindowTitle("Beispiel 1.0", WizardPage::License, false, false, german),
            "Beispiel 1.0 Setup: Lizenzvereinbarung");
}

// Below 1024 bytes, sizes are whole bytes, with "byte" for 1. Above that, the value has one
// decimal, rounded up: 1025 / 1024 = 1.00098 shows as 1.1 KB, and 1048575 stays in KB as 1024.0.
// TB is the largest unit, so 2^64 bytes show as 16777216.0 TB.
TEST(FolderSpace, SizesReadAsPeopleReadThem) {
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {1023, "1023 bytes"},
      {1024, "1.0 KB"},
      {1025, "1.1 KB"},  // rounded up: never smaller than it is
      {1536, "1.5 KB"},
      {1048575, "1024.0 KB"},
      {1048576, "1.0 MB"},
      {3 * 1048576 + 1, "3.1 MB"},
      {uint64_t{5} << 30, "5.0 GB"},
      {uint64_t{3} << 40, "3.0 TB"},
      {uint64_t{5000} << 40, "5000.0 TB"},
      {~uint64_t{0}, "16777216.0 TB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(SizeText(bytes), text) << bytes;
  EXPECT_EQ(SpaceRequiredText(2048), "Space required: 2.0 KB");
  EXPECT_EQ(SpaceAvailableText(std::nullopt), "Space available: unknown");
  EXPECT_EQ(SpaceAvailableText(uint64_t{1} << 30), "Space available: 1.0 GB");
  // Another language's units and decimal point.
  const Language french(*FindLanguage("fr"));
  // French uses its own units, a decimal comma and a space before the colon.
  EXPECT_EQ(SpaceRequiredText(1536, french), "Espace requis : 1,5 Ko");
}

TEST(PageTexts, LicenseTextGetsWindowsLineEnds) {
  // LF, CR and CRLF each become CRLF.
  EXPECT_EQ(WithWindowsLineEnds("a\nb\r\nc\rd\n"), "a\r\nb\r\nc\r\nd\r\n");
  // A leading UTF-8 byte-order mark is removed.
  EXPECT_EQ(WithWindowsLineEnds("\xEF\xBB\xBFL\xC3\xBC"), "L\xC3\xBC");
  // "\r\n\n" gives two line ends, because a CRLF pair counts as one.
  EXPECT_EQ(WithWindowsLineEnds("\r\n\n"), "\r\n\r\n");
}

TEST(PageTexts, BrowseKeepsTheProductsFolderName) {
  const char* proposed = "C:\\Users\\me\\AppData\\Local\\Programs\\Sample App";
  // The proposed folder's last part is added to the chosen folder, with or without a trailing
  // backslash, and after a bare drive.
  EXPECT_EQ(FolderAfterBrowse("D:\\Tools", proposed), "D:\\Tools\\Sample App");
  EXPECT_EQ(FolderAfterBrowse("D:\\Tools\\", proposed), "D:\\Tools\\Sample App");
  EXPECT_EQ(FolderAfterBrowse("D:\\", proposed), "D:\\Sample App");
  // A chosen folder that already ends in the product's folder name, in any letter case, is kept as
  // chosen.
  EXPECT_EQ(FolderAfterBrowse("D:\\Tools\\sample app", proposed), "D:\\Tools\\sample app");
  // A proposed root has no name to add, so the chosen folder is used as it is.
  EXPECT_EQ(FolderAfterBrowse("D:\\Tools", "C:\\"), "D:\\Tools");
}

TEST(WizardFlow, AFailedInstallLeadsBackToTheFolderPage) {
  WizardFlow flow = WizardFlow::ForInstall(true);
  flow.SetLicenseAccepted(true);
  flow.Next();
  flow.Next();
  flow.Next();
  ASSERT_EQ(flow.Page(), WizardPage::Installing);
  flow.CancelConfirmed();  // the undo ran before the failure was shown
  flow.WorkFailed();
  // Failed takes precedence over undoing, so the title says that the installation failed.
  EXPECT_EQ(WindowTitle("P", flow.Page(), flow.Undoing(), flow.Failed()),
            "P Setup: Installation Failed");
  // After a failure, Back and Cancel work, but Next does not.
  const WizardButtons failed = flow.Buttons();
  EXPECT_TRUE(failed.backEnabled);
  EXPECT_FALSE(failed.nextEnabled);
  EXPECT_TRUE(failed.cancelEnabled);
  flow.WorkFinished();  // never Completed after a failure
  EXPECT_EQ(flow.Page(), WizardPage::Installing);
  // Going back clears the failed and undoing states and keeps the license acceptance.
  EXPECT_TRUE(flow.Back());
  EXPECT_EQ(flow.Page(), WizardPage::Folder);
  EXPECT_FALSE(flow.Failed());
  EXPECT_FALSE(flow.Undoing());
  EXPECT_TRUE(flow.LicenseAccepted());
  EXPECT_TRUE(flow.Next());  // and a second try runs as the first
  EXPECT_TRUE(flow.Buttons().cancelEnabled);
  EXPECT_FALSE(flow.Back());
}

TEST(PageTexts, AuthorsAmpersandsStayAmpersands) {
  // Every ampersand is doubled, so none of them becomes a keyboard mnemonic.
  const std::pair<const char*, const char*> cases[] = {
      {"Tom & Jerry's", "Tom && Jerry's"},
      {"&&", "&&&&"},
      {"R&D&", "R&&D&&"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(EscapeMnemonics(text), escaped);
  // RunLabel adds its own "&R" mnemonic and escapes the name after it.
  EXPECT_EQ(RunLabel("Tom & Jerry's"), "&Run Tom && Jerry's");
}

TEST(PageTexts, ProductLabelIsNameAndVersion) {
  ProductDescription product;
  product.name = "Sample App";
  product.version = "1.2.3";
  // The name and version are joined by one space.
  EXPECT_EQ(ProductLabel(product), "Sample App 1.2.3");
}

}  // namespace
}  // namespace kq
