// The build step's resources in the launcher stub: icon, version details and
// the manifest's execution level, read back with icoutils' wrestool.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KqpackFixture.h"
#include "PeStub.h"
#include "SetupFileFixture.h"
#include "archive/ArchiveFormat.h"
#include "tests/support/ExternalTool.h"
#include "tools/peimage/PeBytes.h"
#include "tools/peimage/PeImage.h"
#include "tools/setupbuilder/SetupImage.h"

namespace kq {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The launcher built by the Windows sub-build, when there is one.
fs::path BuiltStub() {
#ifdef KQ_WIN32_DIR
  // Defined only when the build passes KQ_WIN32_DIR; otherwise the path is empty, and the tests
  // then skip the built launcher.
  return fs::path(KQ_WIN32_DIR) / "launcher" / "setup.exe";
#else
  return {};
#endif
}

// Little-endian; only the low 16 bits of v are written.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  // Low half first, so the four bytes come out little-endian.
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A 32-bit bitmap icon image: header, pixels, and the mask.
Bytes BitmapImage(uint32_t side, uint8_t shade) {
  Bytes b;
  // Bitmap info header: its size of 40, the width, and a height of twice the side, because an icon
  // bitmap's height covers both the colour pixels and the mask.
  for (uint32_t v : {40u, side, 2 * side}) Put32(b, v);
  Put16(b, 1);
  Put16(b, 32);
  // The six remaining header fields are zero: no compression, and no image size, resolution or
  // colour counts.
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  // Four bytes per pixel; the first byte depends on shade, so the images of one icon file differ
  // and a swap between them shows up.
  for (uint32_t i = 0; i < side * side; ++i) b.insert(b.end(), {shade, 0x40, 0x80, 0xFF});
  // The 1-bit mask: each row of side bits is padded to whole 32-bit words. For side 48 that is (48
  // + 31) / 32 * 4 = 8 bytes per row, or 384 bytes in all.
  b.insert(b.end(), side * ((side + 31) / 32 * 4), 0);
  return b;
}

// Only the eight-byte signature marks this as a PNG; the 40 bytes after it form no chunks and only
// need to come back unchanged.
Bytes PngImage() {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (int i = 0; i < 40; ++i) b.push_back(static_cast<uint8_t>(i * 7));
  return b;
}

// One image for IconFile: the width and height its directory entry gives, its bit count, and the
// bytes stored for it.
struct IconSpec {
  uint8_t side;  // 0 stands for 256
  uint16_t bitCount;
  Bytes data;
};

// Type 1 makes an icon file; the refusal test passes 2 for a cursor file.
Bytes IconFile(const std::vector<IconSpec>& images, uint16_t type = 1) {
  Bytes b;
  Put16(b, 0);
  Put16(b, type);
  Put16(b, static_cast<uint32_t>(images.size()));
  // The first image's data starts after the 6-byte header and one 16-byte directory entry per
  // image; for three images that is at 54.
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (const IconSpec& image : images) {
    // Width, height, colour count and a reserved zero byte.
    b.insert(b.end(), {image.side, image.side, 0, 0});
    // One colour plane.
    Put16(b, 1);
    Put16(b, image.bitCount);
    Put32(b, static_cast<uint32_t>(image.data.size()));
    Put32(b, offset);
    // Images follow each other in directory order, so each offset is the previous one plus that
    // image's size.
    offset += static_cast<uint32_t>(image.data.size());
  }
  for (const IconSpec& image : images) b.insert(b.end(), image.data.begin(), image.data.end());
  return b;
}

// UTF-16LE with no terminator; each char16_t unit is written as it is.
Bytes Utf16(const std::u16string& text) {
  Bytes b;
  for (char16_t c : text) Put16(b, c);
  return b;
}

// True when the version resource holds the key with exactly this value: the
// key's text and terminator, zero padding, the value's text and terminator.
bool HasVersionString(const Bytes& resource, const std::u16string& key,
                      const std::u16string& value) {
  // The terminator is part of the key, so a longer key that starts with the same text does not
  // match.
  const Bytes keyBytes = Utf16(key + u'\0');
  const Bytes valueBytes = Utf16(value + u'\0');
  auto at = std::search(resource.begin(), resource.end(), keyBytes.begin(), keyBytes.end());
  if (at == resource.end()) return false;
  at += static_cast<std::ptrdiff_t>(keyBytes.size());
  while (at != resource.end() && (at - resource.begin()) % 4 != 0 && *at == 0) ++at;
  // Checks that the value fits before comparing, so std::equal never reads past the end.
  return static_cast<size_t>(resource.end() - at) >= valueBytes.size() &&
         std::equal(valueBytes.begin(), valueBytes.end(), at);
}

// Every test here builds from a minimal stub, a marker-free engine and a one-file payload folder,
// and is skipped when wrestool is not on the system.
class LauncherResources : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveTool("wrestool")) GTEST_SKIP() << "icoutils (wrestool) not installed";
    dir.Write("stub.exe", test::MakePeStub());
    dir.Write("engine.exe", test::MakePeProgram());
    test::WriteText(dir.Path() / "payload" / "readme.txt", "read me");
  }
  std::string P(const std::string& name) const { return dir.File(name); }

  // Options that build setup.exe from `stub` (a path) with the RLE method.
  SetupFileOptions Options(const fs::path& stub) const {
    // SetupOptions fills in the engine, payload, output and RLE method; only the stub path is then
    // replaced.
    SetupFileOptions options = test::SetupOptions(dir, "stub.exe", "payload");
    options.stub = stub;
    return options;
  }
  // The same through the command line.
  test::RunResult Build(const std::string& stub, std::vector<std::string> options,
                        const std::string& output = "setup.exe") {
    std::vector<std::string> args = {"sfx",       stub,         "--engine", P("engine.exe"),
                                     "--payload", P("payload"), "-o",       P(output),
                                     "-m",        "RLE",        "-q"};
    // "--stub" goes in right after "sfx", so the stub path given first becomes its value.
    args.insert(args.begin() + 1, "--stub");
    // The test's own options go last, after the fixed ones.
    args.insert(args.end(), options.begin(), options.end());
    return test::RunKqpackWith(args);
  }

  // wrestool's listing of the resources, one line each.
  std::string List(const std::string& file) {
    Bytes out;
    // EXPECT rather than ASSERT, so the listing is still returned and the caller's check can print
    // it.
    EXPECT_EQ(test::RunCommand("wrestool -l " + test::ShellQuote(file), &out), 0);
    return {out.begin(), out.end()};
  }
  Bytes Extract(const std::string& file, int type, int name) {
    Bytes out;
    // With --raw, wrestool gives the resource's bytes exactly as stored in the image.
    EXPECT_EQ(test::RunCommand("wrestool -x --raw --type=" + std::to_string(type) +
                                   " --name=" + std::to_string(name) + " " + test::ShellQuote(file),
                               &out),
              0);
    return out;
  }

  test::TempDir dir;
};

TEST_F(LauncherResources, IconVersionAndLevelReadBackFromEveryStub) {
  const std::vector<IconSpec> images = {
      {48, 32, BitmapImage(48, 0x10)}, {16, 32, BitmapImage(16, 0x20)}, {0, 32, PngImage()}};
  dir.Write("product.ico", IconFile(images));

  struct Case {
    const char* what;
    fs::path stub;
    bool hasManifest;
  } cases[] = {{"minimal image without resources", P("stub.exe"), false},
               {"the launcher as built", BuiltStub(), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Skips the built-launcher case when there is no Windows build.
    if (c.stub.empty() || !fs::exists(c.stub)) continue;
    SetupFileOptions options = Options(c.stub);
    options.icon = P("product.ico");
    options.version = {"Demo Ünïcode", "2.5.17", "ACME Ltd", "", "© 2024 ACME"};
    // Only the launcher with a manifest gets a level; the minimal stub would be refused, as
    // BadOptionValuesAreUsageErrors shows.
    if (c.hasManifest) options.level = ExecutionLevel::RequireAdministrator;
    BuildSetupFile(options);

    const std::string listing = List(P("setup.exe"));
    // Types 3 (one icon image per resource, named 1 to 3), 14 (the icon group) and 16 (version).
    // The trailing space keeps "--name=1" from also matching a longer name.
    for (const char* expected : {"--type=3 --name=1 ", "--type=3 --name=2 ", "--type=3 --name=3 ",
                                 "--type=14 --name=1 ", "--type=16 --name=1 "}) {
      EXPECT_NE(listing.find(expected), std::string::npos) << expected << "\n" << listing;
    }
    for (size_t i = 0; i < images.size(); ++i) {
      // Each icon image is stored unchanged, named by its place in the icon file, counting from 1.
      EXPECT_EQ(Extract(P("setup.exe"), 3, static_cast<int>(i + 1)), images[i].data) << i;
    }
    const Bytes version = Extract(P("setup.exe"), 16, 1);
    EXPECT_TRUE(HasVersionString(version, u"ProductName", u"Demo Ünïcode"));
    EXPECT_TRUE(HasVersionString(version, u"ProductVersion", u"2.5.17"));
    EXPECT_TRUE(HasVersionString(version, u"FileVersion", u"2.5.17"));
    EXPECT_TRUE(HasVersionString(version, u"CompanyName", u"ACME Ltd"));
    EXPECT_TRUE(HasVersionString(version, u"LegalCopyright", u"© 2024 ACME"));
    EXPECT_TRUE(HasVersionString(version, u"FileDescription", u"Demo Ünïcode Setup"));
    // The fixed part: signature, then file version 2.5.17.0 as two words.
    const Bytes fixed = {0xBD, 0x04, 0xEF, 0xFE, 0, 0, 1, 0, 5, 0, 2, 0, 0, 0, 17, 0};
    EXPECT_NE(std::search(version.begin(), version.end(), fixed.begin(), fixed.end()),
              version.end());
    if (c.hasManifest) {
      const Bytes manifest = Extract(P("setup.exe"), 24, 1);
      const std::string text(manifest.begin(), manifest.end());
      EXPECT_NE(text.find("level=\"requireAdministrator\""), std::string::npos) << text;
      // The stub's earlier level text has to be gone, not just joined by the new one.
      EXPECT_EQ(text.find("asInvoker"), std::string::npos);
    }

    // The slot holds the new image size, so the launcher finds the payload.
    const auto verified = test::RunKqpackWith({"verify", P("setup.exe")});
    EXPECT_EQ(verified.code, 0) << verified.err;
    EXPECT_NE(verified.out.find("slot matches"), std::string::npos) << verified.out;
  }
}

TEST_F(LauncherResources, WithoutOptionsTheStubGoesInUnchanged) {
  const Bytes stub = test::ReadBytes(P("stub.exe"));
  BuildSetupFile(Options(P("stub.exe")));
  const Bytes setup = test::ReadBytes(P("setup.exe"));
  ASSERT_GT(setup.size(), stub.size());
  // Stub and setup file must match byte for byte except for the 4 bytes of the slot.
  const size_t slot = CheckStub(stub);
  EXPECT_TRUE(
      std::equal(stub.begin(), stub.begin() + static_cast<std::ptrdiff_t>(slot), setup.begin()));
  EXPECT_TRUE(std::equal(stub.begin() + static_cast<std::ptrdiff_t>(slot + 4), stub.end(),
                         setup.begin() + static_cast<std::ptrdiff_t>(slot + 4)));
}

TEST_F(LauncherResources, BadIconFilesAreRefusedAndNothingIsWritten) {
  const Bytes good = IconFile({{32, 32, BitmapImage(32, 1)}});
  Bytes truncatedImage = good;
  // The directory stays whole, but the image data ends 100 bytes short of the size the entry
  // gives.
  truncatedImage.resize(good.size() - 100);
  Bytes imageOutside = good;
  // Byte 18 is the low byte of the first entry's data offset. The offset becomes 0xF0 = 240, and
  // 240 plus the image's 4264 bytes ends past the file's 4286 bytes.
  imageOutside[6 + 12] = 0xF0;  // offset far past the end
  // 64 bytes of 'j' start with neither a bitmap header nor the PNG signature.
  Bytes neither = IconFile({{32, 32, Bytes(64, 'j')}});
  Bytes withMarker = IconFile({{32, 32, BitmapImage(32, 1)}});
  const std::string marker = std::string("KQI_") + "SIZE";
  // Puts the marker text into the image data 20 bytes before its end; together with the stub's own
  // copy it appears twice.
  std::copy(marker.begin(), marker.end(), withMarker.end() - 20);
  struct Case {
    const char* what;
    Bytes file;
    const char* message;
  } cases[] = {
      {"a text file", Bytes(200, 'x'), "not an icon file"},
      {"a cursor file", IconFile({{32, 32, BitmapImage(32, 1)}}, 2), "not an icon file"},
      {"shorter than the header", Bytes{0, 0, 1}, "not an icon file"},
      {"directory cut short", Bytes(good.begin(), good.begin() + 12), "cut short"},
      {"image cut short", truncatedImage, "image 1 of the icon file is cut short"},
      {"image outside the file", imageOutside, "cut short"},
      {"no images", IconFile({}), "holds no image"},
      {"too many images", IconFile(std::vector<IconSpec>(65, {16, 32, PngImage()})),
       "holds 65 images"},
      {"image neither bitmap nor PNG", neither, "neither a bitmap nor a PNG"},
      {"too large", Bytes(4 * 1024 * 1024 + 1, 0), "larger than 4 MiB"},
      {"marker text inside", withMarker, "appears 2 times"},
  };
  SetupFileOptions options = Options(P("stub.exe"));
  options.icon = P("bad.ico");
  for (const Case& c : cases) {
    dir.Write("bad.ico", c.file);
    const std::string refusal = test::BuildRefusal(options);
    EXPECT_NE(refusal.find(c.message), std::string::npos) << c.what << ": " << refusal;
    // The output is checked after every refusal, so a refused build may leave no partial setup.exe
    // behind.
    EXPECT_FALSE(fs::exists(P("setup.exe"))) << c.what;
  }
  // The same options, now naming an icon file that does not exist.
  options.icon = P("missing.ico");
  const std::string missing = test::BuildRefusal(options);
  EXPECT_NE(missing.find("Cannot open file"), std::string::npos) << missing;
}

TEST_F(LauncherResources, BadOptionValuesAreUsageErrors) {
  struct Case {
    std::vector<std::string> options;
    const char* message;
  } cases[] = {
      {{"--elevation", "root"}, "user, highest or admin"},
      {{"--product-version", "1.2.3.4.5"}, "one to four numbers"},
      {{"--product-version", "1.70000"}, "one to four numbers"},
      {{"--product-version", "1..2"}, "one to four numbers"},
      {{"--product-version", "v1"}, "one to four numbers"},
      {{"--publisher", "\xC3"}, "not valid UTF-8"},
      {{"--product-name", "\xC0\xAF"}, "not valid UTF-8"},
  };
  for (const Case& c : cases) {
    const auto r = Build(P("stub.exe"), c.options);
    // Exit code 2 means a usage error, reported before anything is built.
    EXPECT_EQ(r.code, 2) << c.options[1];
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(P("setup.exe")));
  }
  // A level needs a manifest to go into.
  const auto r = Build(P("stub.exe"), {"--elevation", "admin"});
  // Code 1, not 2: the value is valid, but the build fails because the minimal stub has no
  // manifest resource.
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("carries no manifest"), std::string::npos) << r.err;
}

// Named types and names, several languages: laid out, read back by our own
// reader and by wrestool, and written again over themselves.
TEST_F(LauncherResources, ResourceDirectoryRoundTrip) {
  auto resource = [](ResourceId type, ResourceId name, uint16_t language, size_t size) {
    // The data is size bytes, each equal to size (every size here is below 256), so the check
    // below can match each resource read back to the one given.
    return Resource{type, name, language, 0, Bytes(size, static_cast<uint8_t>(size))};
  };
  const std::vector<Resource> resources = {
      resource({0, u"MYDATA"}, {0, u"second"}, 0x409, 5),
      resource({0, u"MYDATA"}, {0, u"First"}, 0x407, 9),
      resource({0, u"MYDATA"}, {0, u"First"}, 0x409, 1),
      resource({10, {}}, {7, {}}, 0, 200),
      resource({10, {}}, {0, u"Z"}, 0x409, 2),
  };
  // The minimal stub has no resource section, so this lays out a new one.
  const Bytes once = ReplaceImageResources(test::MakePeStub(), resources);
  std::vector<Resource> read = ReadImageResources(once);
  ASSERT_EQ(read.size(), resources.size());
  // Directory order: named types first, names case-blind, then numbers.
  const std::vector<std::pair<std::u16string, uint16_t>> order = {
      {u"First", 0x407}, {u"First", 0x409}, {u"second", 0x409}, {u"Z", 0x409}, {u"", 0}};
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(read[i].name.text, order[i].first) << i;
    EXPECT_EQ(read[i].language, order[i].second) << i;
    EXPECT_EQ(read[i].data.size(), read[i].data.empty() ? 0 : read[i].data[0]) << i;
  }
  const std::string path = dir.Write("named.exe", once);
  const std::string listing = List(path);
  // wrestool shows the type's name in place of a resource's name, so only the
  // types and languages are compared here.
  EXPECT_NE(listing.find("--type='MYDATA' --name='MYDATA' --language=1031"), std::string::npos)
      << listing;
  EXPECT_NE(listing.find("--type=10 --name=7 --language=0"), std::string::npos) << listing;
  // Extracting by number returns the 200 bytes of the one resource with type 10 and name 7.
  EXPECT_EQ(Extract(path, 10, 7), Bytes(200, static_cast<uint8_t>(200)));
  // Written again in place: the same image.
  EXPECT_EQ(ReplaceImageResources(once, read), once);
  // Removing every resource drops the section again.
  EXPECT_TRUE(ReadImageResources(ReplaceImageResources(once, {})).empty());
}

TEST_F(LauncherResources, ImagesLaidOutOtherwiseAreRefused) {
  // One manifest-typed resource; adding it forces each image below to be written again.
  const std::vector<Resource> one = {{{24, {}}, {1, {}}, 0x409, 0, Bytes(10, 'm')}};
  Bytes trailing = test::MakePeStub();
  // One byte past the end of the last section.
  trailing.push_back(0);
  Bytes noRoom = test::MakePeStub();
  noRoom[0x138 + 40] = 1;  // something right behind the section table
  Bytes notPe = test::MakePeStub();
  // Overwrites one header byte, so the image is no longer recognised.
  notPe[0x40] = 'X';
  Bytes hugeAlignment = test::MakePeStub();
  // Setting the top byte of a little-endian 32-bit field to 0x40 makes it 0x40000000, if its lower
  // bytes are zero.
  hugeAlignment[0x58 + 36 + 3] = 0x40;  // FileAlignment 1 GiB
  Bytes resourcesPastTheData = test::MakePeStub();
  // The second byte of the field at 0x58 + 96 + 16, which the existing comment reads as the
  // resource directory's address.
  resourcesPastTheData[0x58 + 96 + 16 + 1] =
      0x18;  // resource directory at 0x1800, past the raw data
  struct Case {
    const char* what;
    Bytes image;
    const char* message;
  } cases[] = {
      {"data after the sections", trailing, "data after its last section"},
      {"no room for a section header", noRoom, "no room for a resource section"},
      {"not an image", notPe, "not a Windows image"},
      {"file alignment of 1 GiB", hugeAlignment, "alignments are not valid"},
      {"resources outside the raw data", resourcesPastTheData, "outside its sections"},
      {"signed", test::MakePeStub({std::string("KQI_SIZE") + "XXXX", 0, 0x100}), "signed"},
  };
  for (const Case& c : cases) {
    try {
      // Reading or rewriting may throw, and both count; only a throw whose message holds the
      // expected text passes.
      std::vector<Resource> resources = ReadImageResources(c.image);
      resources.insert(resources.end(), one.begin(), one.end());
      ReplaceImageResources(c.image, resources);
      ADD_FAILURE() << c.what;
    } catch (const EImageFormatError& e) {
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << c.what << ": " << e.Message();
    }
  }
}

// The built launcher: its resource section is rebuilt where it was and the
// base relocations move behind it, unchanged; an independent reader of the
// headers (objdump) finds both, and the checksum covers the whole file.
TEST_F(LauncherResources, TheBuiltLauncherKeepsItsRelocationsAndChecksum) {
  const fs::path stub = BuiltStub();
  // This test needs the real launcher, with its .reloc section and manifest.
  if (stub.empty() || !fs::exists(stub)) GTEST_SKIP() << "no Windows build";
  dir.Write("product.ico", IconFile({{0, 32, PngImage()}, {32, 32, BitmapImage(32, 3)}}));
  SetupFileOptions options = Options(stub);
  options.icon = P("product.ico");
  options.version.productName = "Demo";
  BuildSetupFile(options);

  Bytes dump;
  ASSERT_EQ(
      test::RunCommand("i686-w64-mingw32-objdump -p " + test::ShellQuote(P("setup.exe")), &dump),
      0);
  const std::string text(dump.begin(), dump.end());
  EXPECT_NE(text.find("Resource Directory [.rsrc]"), std::string::npos);
  // objdump reads the rewritten headers on its own and has to find both directories.
  EXPECT_NE(text.find("Base Relocation Directory [.reloc]"), std::string::npos);

  auto relocations = [&](const fs::path& file) {
    Bytes out;
    test::RunCommand(
        "i686-w64-mingw32-objcopy -O binary -j .reloc " + test::ShellQuote(file) + " /dev/stdout",
        &out);
    return out;
  };
  const Bytes before = relocations(stub);
  EXPECT_FALSE(before.empty());
  // The relocation bytes are moved as a whole and not changed.
  EXPECT_EQ(relocations(P("setup.exe")), before);

  // The checksum of the whole setup file, computed here word by word.
  const Bytes setup = test::ReadBytes(P("setup.exe"));
  const size_t field = ImageChecksumOffset(setup);
  uint64_t sum = 0;
  for (size_t i = 0; i < setup.size(); i += 2) {
    // Skips the two 16-bit halves of the checksum field itself.
    if (i == field || i == field + 2) continue;
    // Little-endian 16-bit words; an odd last byte counts alone.
    sum += setup[i] | (i + 1 < setup.size() ? setup[i + 1] << 8 : 0);
  }
  while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
  // The stored checksum is the folded sum plus the file's length in bytes.
  EXPECT_EQ(static_cast<uint32_t>(detail::LoadLE32(&setup[field])), sum + setup.size());
}

}  // namespace
}  // namespace kq
