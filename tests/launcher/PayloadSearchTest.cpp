#include <gtest/gtest.h>

#include "launcher/PayloadSearch.h"
#include "runtime/Exception.h"
#include "tests/launcher/CaseName.h"
#include "tests/launcher/ScratchDir.h"
#include "tests/launcher/SetupLayout.h"
#include "tests/layout/MarkerSearchCases.h"

namespace kq::testing {
namespace {

using test::MarkerSearchCase;

class PayloadSearch : public ::testing::TestWithParam<MarkerSearchCase> {};

// The launcher's search over its own file, through the marker formed from its
// marker constant.
TEST_P(PayloadSearch, FindsTheAnnouncedOffset) {
  ScratchDir dir;
  const std::string path = dir / "setup.exe";
  WriteFileBytes(path, GetParam().file);
  EXPECT_EQ(FindPayloadOffset(path), GetParam().offset);
}

INSTANTIATE_TEST_SUITE_P(Cases, PayloadSearch, ::testing::ValuesIn(test::MarkerSearchCases()),
                         CaseName());

TEST(PayloadSearchMarker, IsFormedFromTheMarkerConstant) {
  EXPECT_EQ(PayloadMarker(), "KQI_SIZE");
}

TEST(PayloadSearchFile, MissingFileRaisesOpenError) {
  ScratchDir dir;
  const std::string path = dir / "absent.exe";
  try {
    FindPayloadOffset(path);
    FAIL() << "no error raised";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file " + path);
  }
}

}  // namespace
}  // namespace kq::testing
