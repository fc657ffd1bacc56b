#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "launcher/ErrorReport.h"
#include "runtime/Exception.h"

namespace kq {
namespace {

TEST(ErrorReport, FormatsTheFiveFields) {
  struct Case {
    ErrorDescription error;
    uint32_t offset;
    const char* expected;
  };
  const Case cases[] = {
      {{"EReadError", "Stream read error"},
       0x1A2B,
       "Exception EReadError in module setup.exe at 00001A2B.\nStream read error."},
      {{"EInvalidKey", "File locked -- valid key required"},
       0xFFFFFFFF,
       "Exception EInvalidKey in module setup.exe at FFFFFFFF.\nFile locked -- valid key "
       "required."},
      // A message that already ends in a full stop gets none added, an empty one neither.
      {{"Exception", "Done."}, 0, "Exception Exception in module setup.exe at 00000000.\nDone."},
      {{"Exception", ""}, 0x10, "Exception Exception in module setup.exe at 00000010.\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatErrorReport(c.error, "setup.exe", c.offset), c.expected);
}

ErrorDescription DescribeThrown(const std::function<void()>& raise) {
  try {
    raise();
  } catch (...) {
    return DescribeCurrentError();
  }
  return {};
}

TEST(ErrorReport, DescribesEachKindOfError) {
  auto d = DescribeThrown([] { throw EFCreateError("C:\\x"); });
  EXPECT_EQ(d.ClassName, "EFCreateError");
  EXPECT_EQ(d.Message, "Cannot create file C:\\x");

  d = DescribeThrown([] { throw std::bad_alloc(); });
  EXPECT_EQ(d.ClassName, "EOutOfMemory");
  EXPECT_EQ(d.Message, "Out of memory");

  d = DescribeThrown([] { throw std::runtime_error("odd"); });
  EXPECT_EQ(d.ClassName, "Exception");
  EXPECT_EQ(d.Message, "odd");

  d = DescribeThrown([] { throw 5; });
  EXPECT_EQ(d.ClassName, "Exception");
  EXPECT_EQ(d.Message, "");
}

}  // namespace
}  // namespace kq
