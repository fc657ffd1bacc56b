/*
 * Tests how a setup image is laid out and checked. It covers the text given for each marker-search
 * verdict, and that the kqpack program image holds no copy of the marker text. It checks that
 * BuildSetupImage writes the stub's size into the stub's marker slot and puts each block behind a
 * 4-byte length. It also checks that CheckStub refuses each faulty stub from FaultyStubs with its
 * reason. Search runs the launcher's marker search over bytes in memory, so a built image must
 * report the stub size as its offset.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "PeStub.h"
#include "archive/ArchiveFormat.h"
#include "runtime/MemoryStream.h"
#include "tools/archivewriter/ArchiveWriter.h"
#include "tools/setupbuilder/SetupImage.h"

namespace kq {
namespace {

using Bytes = std::vector<uint8_t>;

int32_t Search(const Bytes& file) {
  TMemoryStream stream(file);
  return SearchForMarker(stream, SetupMarker()).Offset();
}

TEST(SetupImage, DescribesWhyTheLauncherFindsNoPayload) {
  struct Case {
    MarkerSearch search;
    const char* says;
  } cases[] = {
      {{MarkerVerdict::kPayload, 5000, 100, 40000}, "a payload at 5000"},
      {{MarkerVerdict::kNegativeSlot, -7, 100, 40000}, "slot value -7 is negative"},
      {{MarkerVerdict::kPastTheEnd, 40000, 100, 40000}, "40000 is not below the file size 40000"},
      {{MarkerVerdict::kPlaceholder, 0, 100, 40000}, "\"X\" placeholder"},
      {{MarkerVerdict::kSlotCutOff, 0, 100, 110}, "cut off by the end of the file"},
      {{MarkerVerdict::kNoMarker, 0, -1, 40000}, "not a setup file"},
  };
  for (const Case& c : cases) {
    const std::string text = DescribeMarkerSearch(c.search);
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
  }
}

// The marker is formed at run time, so that the tool's own image never holds
// it: a file that holds the tool (a payload, or the tool given as a stub by
// mistake) must not look like a launcher to a marker search.
TEST(SetupImage, KqpackHoldsNoCopyOfTheMarker) {
  std::ifstream in(KQPACK_PROGRAM, std::ios::binary);
  ASSERT_TRUE(in) << KQPACK_PROGRAM;
  const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Looks for the marker's text only, so any slot bytes after it make no difference.
  EXPECT_EQ(image.find("KQI_SIZE"), std::string::npos);
}

TEST(SetupImage, BuildWritesStubSizeIntoTheSlotAndFramesBothBlocks) {
  const Bytes stub = test::MakePeStub();
  const Bytes block1 = WriteArchive({{{kEngineEntryName, Bytes(100, 'e')}}}, {kMethodStored});
  const Bytes block2 = WriteArchive({{{"data.txt", Bytes(50, 'd')}}}, {kMethodStored});
  const Bytes image = BuildSetupImage(stub, block1, block2);

  // CheckStub returns the slot's offset in the stub, the same offset the built image must patch.
  const size_t slot = CheckStub(stub);
  // The slot now holds the stub's size as a little-endian 32-bit value in place of the
  // placeholder.
  EXPECT_EQ(detail::LoadLE32(&image[slot]), static_cast<int32_t>(stub.size()));
  // Every stub byte before the slot is copied unchanged.
  EXPECT_TRUE(std::equal(stub.begin(), stub.begin() + static_cast<ptrdiff_t>(slot), image.begin()));
  const size_t s = stub.size();
  // Block 1's 4-byte length starts exactly at the stub's end, and block 1 follows it.
  EXPECT_EQ(detail::LoadLE32(&image[s]), static_cast<int32_t>(block1.size()));
  EXPECT_TRUE(
      std::equal(block1.begin(), block1.end(), image.begin() + static_cast<ptrdiff_t>(s + 4)));
  const size_t second = s + 4 + block1.size();
  EXPECT_EQ(detail::LoadLE32(&image[second]), static_cast<int32_t>(block2.size()));
  // Nothing may follow block 2.
  EXPECT_EQ(image.size(), second + 4 + block2.size());
  // The launcher's search reads the slot's value back as the payload's start, which must equal the
  // stub size.
  EXPECT_EQ(Search(image), static_cast<int32_t>(s));
}

TEST(SetupImage, RefusesStubsTheLauncherWouldMisread) {
  for (const test::FaultyStub& c : test::FaultyStubs()) {
    try {
      CheckStub(test::MakePeStub(c.options));
      // Reached only when CheckStub returned normally for a stub it had to refuse.
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const ESetupImageError& e) {
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << c.what << ": " << e.Message();
    }
  }
  // The default stub passes, so each refusal above comes from the one option that case changes.
  EXPECT_NO_THROW(CheckStub(test::MakePeStub()));
}

}  // namespace
}  // namespace kq
