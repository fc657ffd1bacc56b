// A setup file's product file (kqpack sfx --product): it and its license go
// into block 1 as the engine reads them; a faulty one is refused with its
// line, and nothing is written.
#include <gtest/gtest.h>

#include "KqpackFixture.h"
#include "PeStub.h"
#include "SetupFileFixture.h"
#include "archive/InstCompress.h"
#include "installer/lang/Language.h"
#include "installer/product/ProductFile.h"
#include "layout/MarkerSearch.h"
#include "layout/SetupLayout.h"
#include "runtime/MemoryStream.h"

namespace kq {
namespace {

namespace fs = std::filesystem;
using test::RunKqpackWith;

std::string AsText(const std::vector<uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// The License and Run paths refer to files SetUp writes. Its nine lines fix the line numbers that
// the refusal messages quote once more lines are appended.
constexpr char kGoodProduct[] =
    "[Product]\nName=Sample App\nVersion=1.2.3\nPublisher=Example Ltd\nLicense=docs/License.txt\n"
    "[Install]\nRun=bin\\app.exe\n[Shortcuts]\nSample App=bin\\app.exe\n";

class SfxProduct : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("stub.exe", test::MakePeStub());
    dir.Write("engine.exe", test::MakePeProgram());
    // bin/app.exe is the target of Run and of the shortcut; the license lies outside the payload
    // folder.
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
    // Drops the RLE method that SetupOptions set, so the writer's defaults apply.
    options.writer = {};
    options.product = P("product.ini");
    return options;
  }
  // The launcher part and block 1 of the built setup file, found as the
  // launcher finds them.
  std::vector<uint8_t> Stub() const {
    const auto setup = test::ReadBytes(P("setup.exe"));
    // The marker search's offset is the slot's value, which in a built file is the stub's size, so
    // this cuts off exactly the stub part.
    return {setup.begin(), setup.begin() + StubSize(setup)};
  }
  std::vector<uint8_t> Block1() const {
    const auto setup = test::ReadBytes(P("setup.exe"));
    const int32_t stubSize = StubSize(setup);
    // Block 1 begins with its 4-byte little-endian length, right after the stub.
    const int32_t length = detail::LoadLE32(&setup[static_cast<size_t>(stubSize)]);
    return {setup.begin() + stubSize + 4, setup.begin() + stubSize + 4 + length};
  }
  static int32_t StubSize(const std::vector<uint8_t>& setup) {
    TMemoryStream stream{setup};
    return SearchForMarker(stream, SetupMarker()).Offset();
  }
  static bool HoldsUtf16(const std::vector<uint8_t>& bytes, const std::string& text) {
    std::vector<uint8_t> wide;
    // Each character byte followed by a zero byte, which is UTF-16LE for ASCII text such as the
    // texts checked here.
    for (char c : text) wide.insert(wide.end(), {static_cast<uint8_t>(c), 0});
    return std::search(bytes.begin(), bytes.end(), wide.begin(), wide.end()) != bytes.end();
  }
  std::vector<uint8_t> Entry(const std::vector<uint8_t>& archive, const std::string& name) const {
    TMemoryStream in{archive};
    TMemoryStream out;
    // Expands only the entry with this name from the archive into out.
    TKQInstCompress().ExpandStream(in, out, name);
    return out.Bytes();
  }
  test::TempDir dir;
};

TEST_F(SfxProduct, StoresTheProductFileAndItsLicenseBesideTheEngine) {
  const SetupFileReport report = BuildSetupFile(Options(kGoodProduct));
  // With the list of block 2's files.
  EXPECT_EQ(report.block1Entries, 4u);
  const auto block1 = Block1();
  // The product file goes into block 1 byte for byte.
  EXPECT_EQ(Entry(block1, kProductEntryName), test::ReadBytes(P("product.ini")));
  EXPECT_EQ(Entry(block1, kLicenseEntryName), test::ReadBytes(P("docs/License.txt")));
  EXPECT_EQ(Entry(block1, "Installer\\KQInstall.exe"), test::ReadBytes(P("engine.exe")));
  // The product's name, publisher and version in the launcher's version details.
  for (const char* text : {"Sample App", "Example Ltd", "1.2.3"})
    EXPECT_TRUE(HoldsUtf16(Stub(), text)) << text;
  // An option wins; a version with a suffix gives its numbers.
  std::string release = kGoodProduct;
  // Replaces the five characters of "1.2.3".
  release.replace(release.find("1.2.3"), 5, "2.0-rc1");
  SetupFileOptions named = Options(release);
  named.version.productName = "Other Name";
  BuildSetupFile(named);
  EXPECT_TRUE(HoldsUtf16(Stub(), "Other Name"));
  EXPECT_FALSE(HoldsUtf16(Stub(), "Sample App"));
  // The numeric part of "2.0-rc1" is what the version details hold.
  EXPECT_TRUE(HoldsUtf16(Stub(), "2.0"));

  // The same check against a payload given as an archive.
  ASSERT_EQ(RunKqpackWith({"a", P("payload.kq"), P("payload/"), "-q"}).code, 0);
  // An empty refusal means the build went through with the archive as payload.
  EXPECT_EQ(test::BuildRefusal(Options(kGoodProduct, "payload.kq")), "");
}

// A language's texts as the engine's image carries them.
std::vector<uint8_t> TextsInImage(const char* code) {
  const LanguageTable& table = TableOf(*FindLanguage(code));
  // Zero-filled, so the code's unused bytes up to byte 16 stay zero.
  std::vector<uint8_t> bytes(20);
  // Eight bytes of mark, then the language code from byte 8; for "de", bytes 8 and 9 hold 'd' and
  // 'e'.
  std::copy_n(kLanguageTextsMark, 8, bytes.begin());
  std::copy_n(code, std::string_view(code).size(), bytes.begin() + 8);
  // The table's size as a little-endian 32-bit value in bytes 16 to 19, then the texts themselves.
  for (int i = 0; i < 4; ++i) bytes[16 + i] = static_cast<uint8_t>(table.size >> (8 * i));
  bytes.insert(bytes.end(), table.texts, table.texts + table.size);
  return bytes;
}

// Each License[<code>] file under its language's entry, read as License= is;
// the engine keeps the texts of the languages offered and English, and
// loses the others'.
TEST_F(SfxProduct, StoresTheLanguagesLicensesAndTexts) {
  // The engine with the texts of English, German and French appended, in that order.
  std::vector<uint8_t> engine = test::MakePeProgram();
  for (const char* code : {"en", "de", "fr"}) {
    const std::vector<uint8_t> texts = TextsInImage(code);
    engine.insert(engine.end(), texts.begin(), texts.end());
  }
  dir.Write("engine.exe", engine);
  test::WriteText(P("docs/Lizenz.txt"), "Sie d\xC3\xBCrfen.\r\n");
  std::string product = kGoodProduct;
  // Inserted before [Install], so the languages and the German license stay in [Product].
  product.insert(product.find("[Install]"), "Languages=de,en\nLicense[de]=docs/Lizenz.txt\n");
  const SetupFileReport report = BuildSetupFile(Options(product));
  // One entry more than before: the German license.
  EXPECT_EQ(report.block1Entries, 5u);
  // The report names the license's file and the encoding it was read as.
  EXPECT_NE(report.license.find("Lizenz.txt: UTF-8"), std::string::npos) << report.license;
  const auto block1 = Block1();
  EXPECT_EQ(AsText(Entry(block1, LicenseEntryName("de"))), "Sie d\xC3\xBCrfen.\r\n");
  std::vector<uint8_t> expected = engine;
  const std::vector<uint8_t> french = TextsInImage("fr");
  const auto at = std::search(expected.begin(), expected.end(), french.begin(), french.end());
  // Only the French texts are zeroed; their 20-byte heading stays. German is offered and English
  // is always kept, so both stay as they were.
  std::fill(at + 20, at + static_cast<std::ptrdiff_t>(french.size()), uint8_t{0});
  EXPECT_TRUE(Entry(block1, "Installer\\KQInstall.exe") == expected);
  // Replaces the 15 characters of "docs/Lizenz.txt".
  product.replace(product.find("docs/Lizenz.txt"), 15, "docs/missing.txt");
  EXPECT_NE(test::BuildRefusal(Options(product)).find("missing.txt does not exist"),
            std::string::npos);
}

// A BMP of `width` x `height` pixels, 24 bits, plain rows; `cut` bytes short.
std::vector<uint8_t> Bitmap(int32_t width, int32_t height, size_t cut = 0) {
  // Each row of 3-byte pixels is padded to a multiple of 4; the height's sign is dropped. For 164
  // x -314, 492 bytes per row make 154488 bytes.
  const uint32_t rows = (static_cast<uint32_t>(width) * 3 + 3) / 4 * 4 *
                        static_cast<uint32_t>(height < 0 ? -height : height);
  // 54 bytes of file and info header, then the pixels, all set to 0x7F.
  std::vector<uint8_t> b(54 + rows, 0x7F);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  // One plane and 24 bits per pixel.
  b[26] = 1, b[27] = 0, b[28] = 24, b[29] = 0;
  // No compression.
  put32(30, 0);
  // Cuts the file short from the end, with the size field still giving the full size.
  b.erase(b.end() - static_cast<std::ptrdiff_t>(cut), b.end());
  return b;
}

// A PNG's signature, IHDR chunk (CRC not checked here) and IEND chunk.
std::vector<uint8_t> Png(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour,
                         bool ended = true) {
  std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13,
                            'I',  'H', 'D', 'R'};
  // Width and height, big-endian as PNG requires.
  for (uint32_t v : {width, height})
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  // Bit depth and colour type, then compression, filter and interlace as zero, then four bytes in
  // the CRC's place.
  b.insert(b.end(), {depth, colour, 0, 0, 0, 1, 2, 3, 4});
  // With ended false there is no IEND chunk, which the build reports as a cut PNG.
  if (ended) b.insert(b.end(), {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82});
  return b;
}

// The [Wizard] images go into block 1 as they are; one that is missing, too
// large or no BMP or PNG the wizard can show is refused, naming the file.
TEST_F(SfxProduct, StoresTheWizardImagesAndRefusesBadOnes) {
  const std::string wizard = std::string(kGoodProduct) + "[Wizard]\nImage=art/side.bmp\nHeaderImage=top.png\n";
  fs::create_directories(P("art"));
  // A negative height is a top-down bitmap of 164 x 314 pixels.
  dir.Write("art/side.bmp", Bitmap(164, -314));
  // Depth 8 with colour type 6, RGB with alpha.
  dir.Write("top.png", Png(150, 57, 8, 6));
  ASSERT_EQ(test::BuildRefusal(Options(wizard)), "");
  EXPECT_EQ(Entry(Block1(), kWizardImageEntryName), test::ReadBytes(P("art/side.bmp")));
  EXPECT_EQ(Entry(Block1(), kHeaderImageEntryName), test::ReadBytes(P("top.png")));

  const struct {
    const char* what;
    std::vector<uint8_t> image;
    const char* message;
  } cases[] = {
      {"text", {'h', 'e', 'l', 'l', 'o'}, "not a BMP or PNG file"},
      {"empty", {}, "not a BMP or PNG file"},
      {"cut bitmap", Bitmap(164, 314, 100), "the BMP file is cut short"},
      {"huge bitmap", Bitmap(4000, 2), "the image is 4000x2 pixels; at most 2048"},
      {"no pixels", Bitmap(0, 10), "the image has no pixels"},
      {"cut png", Png(150, 57, 8, 6, false), "the PNG file is cut short"},
      {"bad png depth", Png(150, 57, 3, 2), "the PNG file's header is damaged"},
      {"large file", std::vector<uint8_t>(static_cast<size_t>(kLargestWizardImage) + 1, 'B'),
       "an image file is at most 2 MiB"},
  };
  for (const auto& c : cases) {
    dir.Write("top.png", c.image);
    // Removes the previous build's output, so the check below shows that this refused build wrote
    // nothing.
    fs::remove(P("setup.exe"));
    const std::string refusal = test::BuildRefusal(Options(wizard));
    EXPECT_NE(refusal.find("product.ini:12: " + P("top.png") + ": " + c.message),
              std::string::npos)
        << c.what << ": " << refusal;
    EXPECT_FALSE(fs::exists(P("setup.exe"))) << c.what;
  }
  fs::remove(P("top.png"));
  const std::string refusal = test::BuildRefusal(Options(wizard));
  EXPECT_NE(refusal.find("product.ini:12: the image file " + P("top.png") + " does not exist"),
            std::string::npos)
      << refusal;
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
      {"readme nothing",
       "[Product]\nName=A\nVersion=1\nPublisher=P\n[Install]\nReadme=docs\\readme.txt\n",
       "product.ini:6: Readme \"docs\\readme.txt\" is not among the files to install"},
      {"[Run] program not in the payload",
       "[Product]\nName=A\nVersion=1\nPublisher=P\n[Run]\nbin\\app.exe /x\nvc_redist.exe /q\n",
       "product.ini:7: the [Run] program \"vc_redist.exe\" is not among the files to install"},
      {"[UninstallRun] program not in the payload",
       "[Product]\nName=A\nVersion=1\nPublisher=P\n[UninstallRun]\n\"bin\\cleanup.exe\"\n",
       "product.ini:6: the [UninstallRun] program \"bin\\cleanup.exe\""},
      {"file type's icon not in the payload",
       "[Product]\nName=A\nVersion=1\nPublisher=P\n[FileTypes]\n.a=A|bin\\app.exe|a.ico\n",
       "product.ini:6: the file type's icon \"a.ico\" is not among the files to install"},
      {"unknown task", "[Product]\nName=A\nVersion=1\nPublisher=P\n[Tasks]\nstartup=S|checked\n",
       "product.ini:6: unknown task \"startup\""},
      {"PATH folder that holds no file",
       "[Product]\nName=A\nVersion=1\nPublisher=P\n[Install]\nPathFolder=tools\n"
       "[Tasks]\npath=P|unchecked\n",
       "product.ini:8: PathFolder \"tools\" holds none of the files to install"},
  };
  for (const Case& c : cases) {
    // Each case's product text is written again before the build, so the cases share nothing.
    const std::string refusal = test::BuildRefusal(Options(c.text));
    EXPECT_NE(refusal.find(c.message), std::string::npos) << c.what << ": " << refusal;
    EXPECT_FALSE(fs::exists(P("setup.exe"))) << c.what;
  }
  // The engine reads the payload without a key: on the command line, a usage error.
  test::WriteText(P("product.ini"), kGoodProduct);
  // --key with --product is refused as a usage error, before anything is written.
  const auto locked = RunKqpackWith({"sfx", "--stub", P("stub.exe"), "--engine", P("engine.exe"),
                                     "--product", P("product.ini"), "--payload", P("payload"), "-o",
                                     P("setup.exe"), "--key", "7"});
  EXPECT_EQ(locked.code, 2);
  EXPECT_FALSE(fs::exists(P("setup.exe")));
  // ... and reads the payload's names as Windows-1252.
  const auto dos = RunKqpackWith({"sfx", "--stub", P("stub.exe"), "--engine", P("engine.exe"),
                                  "--product", P("product.ini"), "--payload", P("payload"), "-o",
                                  P("setup.exe"), "--codepage", "437"});
  // Also a usage error, with a message naming both options.
  EXPECT_EQ(dos.code, 2);
  EXPECT_NE(dos.err.find("--codepage cannot go with --product"), std::string::npos) << dos.err;
  EXPECT_FALSE(fs::exists(P("setup.exe")));
}

}  // namespace
}  // namespace kq
