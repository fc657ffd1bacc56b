// The one reader of Windows image headers: what it finds in an image, what it
// refuses to take for one, and what the resource editor asks for on top.
#include <gtest/gtest.h>

#include <optional>

#include "PeStub.h"
#include "tools/peimage/PeBytes.h"
#include "tools/peimage/PeHeaders.h"
#include "tools/peimage/PeImage.h"

namespace kq {
namespace {

using Bytes = std::vector<uint8_t>;

// Offsets in test::MakePeStub's image (see PeStub.cpp).
constexpr size_t kLfanewAt = 0x3C;
constexpr size_t kOptionalSizeAt = 0x44 + 16;
constexpr size_t kOptionalAt = 0x58;
constexpr size_t kDirectoryCountAt = kOptionalAt + 92;  // PE32

Bytes With(Bytes b, size_t at, uint32_t value, size_t width = 4) {
  for (size_t i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
  return b;
}

TEST(PeHeaders, FindWhatTheImageSays) {
  struct Case {
    const char* what;
    Bytes image;
    uint16_t machine, magic, subsystem;
    PeDirectory certificate;
  } cases[] = {
      {"32-bit GUI program", test::MakePeStub(), kMachineI386, kMagicPe32, 2, {}},
      {"signed",
       test::MakePeStub({.certificateSize = 0x480}),
       kMachineI386,
       kMagicPe32,
       2,
       {0x400, 0x480}},
      // PE32+ directories start 16 bytes later in the optional header.
      {"signed x86-64 program",
       test::MakePeStub({.certificateSize = 0x100, .machine = kMachineX64, .pe32Plus = true}),
       kMachineX64,
       kMagicPe32Plus,
       2,
       {0x400, 0x100}},
      {"console program", test::MakePeStub({.subsystem = 3}), kMachineI386, kMagicPe32, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<PeHeaders> h = ParsePeHeaders(c.image);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->machine, c.machine);
    EXPECT_EQ(h->magic, c.magic);
    EXPECT_EQ(h->subsystem, c.subsystem);
    EXPECT_EQ(h->Directory(kCertificateDirectory).rva, c.certificate.rva);
    EXPECT_EQ(h->Directory(kCertificateDirectory).size, c.certificate.size);
    ASSERT_EQ(h->sections.size(), 1u);
    EXPECT_EQ(h->SectionsEnd(), 0x400u);
    EXPECT_EQ(h->sizeOfHeaders, 0x200u);
  }
  // The first few KiB are enough: the headers of a larger file.
  Bytes large = test::MakePeStub();
  large.resize(1 << 20);
  EXPECT_TRUE(ParsePeHeaders(std::span(large).first(0x200)));
}

TEST(PeHeaders, RefuseWhatIsNoImageAndSayWhy) {
  const Bytes stub = test::MakePeStub();
  struct Case {
    const char* what;
    Bytes bytes;
    const char* message;
  } cases[] = {
      {"no DOS header", Bytes(100, 'M'), "not a Windows image"},
      {"no PE signature", With(stub, 0x40, 'X', 1), "not a Windows image"},
      {"PE header past the end", With(stub, kLfanewAt, 0x3F0), "cut short"},
      {"unknown optional header", With(stub, kOptionalAt, 0x107, 2), "unknown optional header"},
      {"optional header too small for its directories", With(stub, kOptionalSizeAt, 90, 2),
       "data directories do not fit"},
      {"cut inside the optional header", Bytes(stub.begin(), stub.begin() + 0x100), "cut short"},
      {"cut inside the section table", Bytes(stub.begin(), stub.begin() + 0x150), "cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(ParsePeHeaders(c.bytes));
    try {
      RequirePeHeaders(c.bytes);
      ADD_FAILURE() << "accepted";
    } catch (const EImageFormatError& e) {
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
    }
  }
}

// Reading an image needs only the directories it holds; rebuilding its
// resources needs all it announces, up to the base relocations.
TEST(PeHeaders, TheResourceEditorAsksForEveryDirectory) {
  const Bytes stub = test::MakePeStub();
  struct Case {
    const char* what;
    Bytes image;
    size_t directoriesRead;
  } cases[] = {
      {"five directories", With(stub, kDirectoryCountAt, 5), 5},
      {"16 announced, 6 held", With(stub, kOptionalSizeAt, 96 + 6 * 8, 2), 6},
      {"four billion announced", With(stub, kDirectoryCountAt, 0xFFFFFFFF), 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<PeHeaders> h = ParsePeHeaders(c.image);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->directories.size(), c.directoriesRead);
    try {
      ReadImageResources(c.image);
      ADD_FAILURE() << "accepted";
    } catch (const EImageFormatError& e) {
      EXPECT_NE(e.Message().find("data directories do not fit"), std::string::npos) << e.Message();
    }
  }
  EXPECT_TRUE(ReadImageResources(stub).empty());
}

}  // namespace
}  // namespace kq
