#include <gtest/gtest.h>

#include "PeStub.h"
#include "archive/ArchiveFormat.h"
#include "runtime/MemoryStream.h"
#include "tools/writer/ArchiveWriter.h"
#include "tools/writer/SetupImage.h"

namespace kq {
namespace {

using Bytes = std::vector<uint8_t>;

void PutMarker(Bytes& file, size_t at, std::array<uint8_t, 4> slot) {
  const std::string marker = "KQI_SIZE";
  std::copy(marker.begin(), marker.end(), file.begin() + static_cast<ptrdiff_t>(at));
  std::copy(slot.begin(), slot.end(), file.begin() + static_cast<ptrdiff_t>(at + 8));
}

std::array<uint8_t, 4> Slot(int32_t v) {
  std::array<uint8_t, 4> b;
  detail::StoreLE32(b.data(), static_cast<uint32_t>(v));
  return b;
}

int32_t Search(const Bytes& file) {
  TMemoryStream stream(file);
  return SearchPayloadOffset(stream).offset;
}

TEST(SetupImage, MarkerIsAssembledAtRunTime) {
  EXPECT_EQ(SetupMarker(), "KQI_SIZE");
}

TEST(SetupImage, PayloadSearchDecidesAsTheLauncherDoes) {
  struct Case {
    const char* what;
    size_t fileSize;
    std::vector<std::pair<size_t, std::array<uint8_t, 4>>> markers;
    int32_t expected;
  } cases[] = {
      {"no marker", 40000, {}, 0},
      {"placeholder", 40000, {{100, {'X', 'X', 'X', 'X'}}}, 0},
      {"slot value", 40000, {{100, Slot(5000)}}, 5000},
      {"slot equal to the size", 40000, {{100, Slot(40000)}}, 0},
      {"negative slot comes back unchanged", 40000, {{100, Slot(-7)}}, -7},
      {"zero slot: a marker in a later chunk decides",
       40000,
       {{100, Slot(0)}, {200, Slot(1)}, {20000, Slot(777)}},
       777},
      {"marker across the first chunk's end", 40000, {{16380, Slot(999)}}, 999},
      {"first marker of a chunk only", 40000, {{100, Slot(300)}, {50, Slot(0)}}, 0},
      {"file of 8 bytes", 8, {}, 0},
  };
  for (const Case& c : cases) {
    Bytes file(c.fileSize, 0x11);
    for (const auto& [at, slot] : c.markers) PutMarker(file, at, slot);
    EXPECT_EQ(Search(file), c.expected) << c.what;
  }
}

TEST(SetupImage, BuildWritesStubSizeIntoTheSlotAndFramesBothBlocks) {
  const Bytes stub = test::MakePeStub();
  const Bytes block1 = WriteArchive({{{kEngineEntryName, Bytes(100, 'e')}}}, {kMethodStored});
  const Bytes block2 = WriteArchive({{{"data.txt", Bytes(50, 'd')}}}, {kMethodStored});
  const Bytes image = BuildSetupImage(stub, block1, block2);

  const size_t slot = CheckStub(stub);
  EXPECT_EQ(detail::LoadLE32(&image[slot]), static_cast<int32_t>(stub.size()));
  EXPECT_TRUE(std::equal(stub.begin(), stub.begin() + static_cast<ptrdiff_t>(slot), image.begin()));
  const size_t s = stub.size();
  EXPECT_EQ(detail::LoadLE32(&image[s]), static_cast<int32_t>(block1.size()));
  EXPECT_TRUE(
      std::equal(block1.begin(), block1.end(), image.begin() + static_cast<ptrdiff_t>(s + 4)));
  const size_t second = s + 4 + block1.size();
  EXPECT_EQ(detail::LoadLE32(&image[second]), static_cast<int32_t>(block2.size()));
  EXPECT_EQ(image.size(), second + 4 + block2.size());
  EXPECT_EQ(Search(image), static_cast<int32_t>(s));
}

TEST(SetupImage, RefusesStubsTheLauncherWouldMisread) {
  struct Case {
    const char* what;
    test::PeStubOptions options;
    const char* message;
  } cases[] = {
      {"no marker", {"NOT_HERE" + std::string("XXXX")}, "holds no marker"},
      {"marker twice", {std::string("KQI_SIZE") + "XXXX", 1}, "appears 2 times"},
      {"slot already filled",
       {std::string("KQI_SIZE") + std::string("\x00\x04\x00\x00", 4)},
       "\"X\" placeholder"},
      {"already signed", {std::string("KQI_SIZE") + "XXXX", 0, 0x500}, "already signed"},
  };
  for (const Case& c : cases) {
    try {
      CheckStub(test::MakePeStub(c.options));
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const EArchiveWriteError& e) {
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << c.what << ": " << e.Message();
    }
  }
  EXPECT_NO_THROW(CheckStub(test::MakePeStub()));
}

TEST(SetupImage, ReadsTheCertificateTableFromPeHeaders) {
  const PeLayout signedStub = ParsePeLayout(test::MakePeStub({.certificateSize = 0x480}));
  ASSERT_TRUE(signedStub.valid);
  EXPECT_EQ(signedStub.certificateOffset, 0x400u);
  EXPECT_EQ(signedStub.certificateSize, 0x480u);
  EXPECT_EQ(signedStub.sectionsEnd, 0x400u);
  EXPECT_FALSE(ParsePeLayout(Bytes(100, 'M')).valid);
}

}  // namespace
}  // namespace kq
