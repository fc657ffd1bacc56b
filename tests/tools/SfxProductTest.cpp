// A setup file's product file (kqpack sfx --product): it and its license go
// into block 1 as the engine reads them; a faulty one is refused with its
// line, and nothing is written.
#include <gtest/gtest.h>

#include "KqpackFixture.h"
#include "PeStub.h"
#include "SetupFileFixture.h"
#include "archive/InstCompress.h"
#include "installer/product/ProductFile.h"
#include "layout/MarkerSearch.h"
#include "layout/SetupLayout.h"
#include "runtime/MemoryStream.h"

namespace kq {
namespace {

namespace fs = std::filesystem;
using test::RunKqpackWith;

constexpr char kGoodProduct[] =
    "[Product]\nName=Sample App\nVersion=1.2.3\nPublisher=Example Ltd\nLicense=docs/License.txt\n"
    "[Install]\nRun=bin\\app.exe\n[Shortcuts]\nSample App=bin\\app.exe\n";

class SfxProduct : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("stub.exe", test::MakePeStub());
    dir.Write("engine.exe", test::MakePeProgram());
    test::WriteText(P("payload/bin/app.exe"), "app");
    test::WriteText(P("payload/readme.txt"), "read me");
    test::WriteText(P("docs/License.txt"), "You may.\r\n");
  }
  std::string P(const std::string& name) const { return dir.File(name); }
  // Options that build setup.exe with the product file `productText`.
  SetupFileOptions Options(const std::string& productText,
                           const std::string& payload = "payload") const {
    test::WriteText(P("product.ini"), productText);
    SetupFileOptions options = test::SetupOptions(dir, "stub.exe", payload);
    options.writer = {};
    options.product = P("product.ini");
    return options;
  }
  // The launcher part and block 1 of the built setup file, found as the
  // launcher finds them.
  std::vector<uint8_t> Stub() const {
    const auto setup = test::ReadBytes(P("setup.exe"));
    return {setup.begin(), setup.begin() + StubSize(setup)};
  }
  std::vector<uint8_t> Block1() const {
    const auto setup = test::ReadBytes(P("setup.exe"));
    const int32_t stubSize = StubSize(setup);
    const int32_t length = detail::LoadLE32(&setup[static_cast<size_t>(stubSize)]);
    return {setup.begin() + stubSize + 4, setup.begin() + stubSize + 4 + length};
  }
  static int32_t StubSize(const std::vector<uint8_t>& setup) {
    TMemoryStream stream{setup};
    return SearchForMarker(stream, SetupMarker()).Offset();
  }
  static bool HoldsUtf16(const std::vector<uint8_t>& bytes, const std::string& text) {
    std::vector<uint8_t> wide;
    for (char c : text) wide.insert(wide.end(), {static_cast<uint8_t>(c), 0});
    return std::search(bytes.begin(), bytes.end(), wide.begin(), wide.end()) != bytes.end();
  }
  std::vector<uint8_t> Entry(const std::vector<uint8_t>& archive, const std::string& name) const {
    TMemoryStream in{archive};
    TMemoryStream out;
    TKQInstCompress().ExpandStream(in, out, name);
    return out.Bytes();
  }
  test::TempDir dir;
};

TEST_F(SfxProduct, StoresTheProductFileAndItsLicenseBesideTheEngine) {
  const SetupFileReport report = BuildSetupFile(Options(kGoodProduct));
  EXPECT_EQ(report.block1Entries, 4u);  // with the list of block 2's files
  const auto block1 = Block1();
  EXPECT_EQ(Entry(block1, kProductEntryName), test::ReadBytes(P("product.ini")));
  EXPECT_EQ(Entry(block1, kLicenseEntryName), test::ReadBytes(P("docs/License.txt")));
  EXPECT_EQ(Entry(block1, "Installer\\KQInstall.exe"), test::ReadBytes(P("engine.exe")));
  // The product's name, publisher and version in the launcher's version details.
  for (const char* text : {"Sample App", "Example Ltd", "1.2.3"})
    EXPECT_TRUE(HoldsUtf16(Stub(), text)) << text;
  // An option wins; a version with a suffix gives its numbers.
  std::string release = kGoodProduct;
  release.replace(release.find("1.2.3"), 5, "2.0-rc1");
  SetupFileOptions named = Options(release);
  named.version.productName = "Other Name";
  BuildSetupFile(named);
  EXPECT_TRUE(HoldsUtf16(Stub(), "Other Name"));
  EXPECT_FALSE(HoldsUtf16(Stub(), "Sample App"));
  EXPECT_TRUE(HoldsUtf16(Stub(), "2.0"));

  // The same check against a payload given as an archive.
  ASSERT_EQ(RunKqpackWith({"a", P("payload.kq"), P("payload/"), "-q"}).code, 0);
  EXPECT_EQ(test::BuildRefusal(Options(kGoodProduct, "payload.kq")), "");
}

TEST_F(SfxProduct, RefusesAFaultyProductWithItsLineAndWritesNothing) {
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"unknown key", "[Product]\nName=A\nNmae=B\n", "product.ini:3: unknown key \"Nmae\""},
      {"missing key", "[Product]\nName=A\nVersion=1\n",
       "product.ini:1: [Product] has no Publisher="},
      {"bad placeholder", "[Product]\nName=A\nVersion=1\nPublisher=P\n[Install]\nFolder={x}\\A\n",
       "product.ini:6: unknown placeholder"},
      {"missing license", "[Product]\nName=A\nVersion=1\nPublisher=P\nLicense=EULA.txt\n",
       "product.ini:5: the license file"},
      {"shortcut to nothing",
       "[Product]\nName=A\nVersion=1\nPublisher=P\n[Shortcuts]\nA=bin\\a.exe\n",
       "product.ini:6: the shortcut's target \"bin\\a.exe\" is not among the files to install"},
      {"run nothing", "[Product]\nName=A\nVersion=1\nPublisher=P\n[Install]\nRun=app.exe\n",
       "product.ini:6: Run \"app.exe\""},
      {"[Run] program not in the payload",
       "[Product]\nName=A\nVersion=1\nPublisher=P\n[Run]\nbin\\app.exe /x\nvc_redist.exe /q\n",
       "product.ini:7: the [Run] program \"vc_redist.exe\" is not among the files to install"},
      {"[UninstallRun] program not in the payload",
       "[Product]\nName=A\nVersion=1\nPublisher=P\n[UninstallRun]\n\"bin\\cleanup.exe\"\n",
       "product.ini:6: the [UninstallRun] program \"bin\\cleanup.exe\""},
  };
  for (const Case& c : cases) {
    const std::string refusal = test::BuildRefusal(Options(c.text));
    EXPECT_NE(refusal.find(c.message), std::string::npos) << c.what << ": " << refusal;
    EXPECT_FALSE(fs::exists(P("setup.exe"))) << c.what;
  }
  // The engine reads the payload without a key: on the command line, a usage error.
  test::WriteText(P("product.ini"), kGoodProduct);
  const auto locked = RunKqpackWith({"sfx", "--stub", P("stub.exe"), "--engine", P("engine.exe"),
                                     "--product", P("product.ini"), "--payload", P("payload"), "-o",
                                     P("setup.exe"), "--key", "7"});
  EXPECT_EQ(locked.code, 2);
  EXPECT_FALSE(fs::exists(P("setup.exe")));
  // ... and reads the payload's names as Windows-1252.
  const auto dos = RunKqpackWith({"sfx", "--stub", P("stub.exe"), "--engine", P("engine.exe"),
                                  "--product", P("product.ini"), "--payload", P("payload"), "-o",
                                  P("setup.exe"), "--codepage", "437"});
  EXPECT_EQ(dos.code, 2);
  EXPECT_NE(dos.err.find("--codepage cannot go with --product"), std::string::npos) << dos.err;
  EXPECT_FALSE(fs::exists(P("setup.exe")));
}

}  // namespace
}  // namespace kq
