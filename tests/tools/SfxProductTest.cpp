// kqpack sfx --product: the product file and its license go into block 1 as
// the engine reads them; a faulty one is refused with its line, and nothing
// is written.
#include <gtest/gtest.h>

#include "KqpackFixture.h"
#include "PeStub.h"
#include "archive/InstCompress.h"
#include "installer/product/ProductFile.h"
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
    test::WriteText(P("engine.exe"), "engine");
    test::WriteText(P("payload/bin/app.exe"), "app");
    test::WriteText(P("payload/readme.txt"), "read me");
    test::WriteText(P("docs/License.txt"), "You may.\r\n");
  }
  std::string P(const std::string& name) const { return dir.File(name); }
  test::RunResult Build(const std::string& productText, const std::string& payload = "payload") {
    test::WriteText(P("product.ini"), productText);
    return RunKqpackWith({"sfx", "--stub", P("stub.exe"), "--engine", P("engine.exe"), "--product",
                          P("product.ini"), "--payload", P(payload), "-o", P("setup.exe"), "-q"});
  }
  // Block 1 of the built setup file, in memory.
  std::vector<uint8_t> Block1() const {
    const auto setup = test::ReadBytes(P("setup.exe"));
    const size_t stubSize = test::ReadBytes(P("stub.exe")).size();
    const int32_t length = detail::LoadLE32(&setup[stubSize]);
    return {setup.begin() + static_cast<long>(stubSize) + 4,
            setup.begin() + static_cast<long>(stubSize) + 4 + length};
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
  const auto r = Build(kGoodProduct);
  ASSERT_EQ(r.code, 0) << r.err;
  const auto block1 = Block1();
  EXPECT_EQ(Entry(block1, kProductEntryName), test::ReadBytes(P("product.ini")));
  EXPECT_EQ(Entry(block1, kLicenseEntryName), test::ReadBytes(P("docs/License.txt")));
  EXPECT_EQ(Entry(block1, "Installer\\KQInstall.exe"), test::ReadBytes(P("engine.exe")));

  // The same check against a payload given as an archive.
  ASSERT_EQ(RunKqpackWith({"a", P("payload.kq"), P("payload/"), "-q"}).code, 0);
  EXPECT_EQ(Build(kGoodProduct, "payload.kq").code, 0);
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
  };
  for (const Case& c : cases) {
    const auto r = Build(c.text);
    EXPECT_EQ(r.code, 1) << c.what;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    EXPECT_FALSE(fs::exists(P("setup.exe"))) << c.what;
  }
  // The engine reads the payload without a key.
  test::WriteText(P("product.ini"), kGoodProduct);
  const auto locked = RunKqpackWith({"sfx", "--stub", P("stub.exe"), "--engine", P("engine.exe"),
                                     "--product", P("product.ini"), "--payload", P("payload"), "-o",
                                     P("setup.exe"), "--key", "7"});
  EXPECT_EQ(locked.code, 2);
  EXPECT_FALSE(fs::exists(P("setup.exe")));
}

}  // namespace
}  // namespace kq
