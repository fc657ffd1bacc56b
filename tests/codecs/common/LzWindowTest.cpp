#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <vector>

#include "codecs/common/LzWindow.h"
#include "tests/common/BlockCodecPort.h"

namespace kq {
namespace {

using SmallWindow = LzWindow<test::BlockCodecPort, 16, 32, 10>;

// Every distance around the copy step, against a copy one byte at a time.
TEST(LzWindow, MatchCopiesRepeatOverlappingSourcesAsByteByByte) {
  for (uint32_t distance = 1; distance <= 20; ++distance) {
    for (uint32_t length = 1; length <= 40; ++length) {
      std::array<uint8_t, 128> buffer{};
      std::iota(buffer.begin(), buffer.begin() + 20, uint8_t{1});
      std::array<uint8_t, 128> expected = buffer;
      for (uint32_t k = 0; k < length; ++k) expected[20 + k] = expected[20 - distance + k];
      uint8_t* const end = SmallWindow::CopyMatch(buffer.data() + 20, distance, length);
      EXPECT_EQ(end, buffer.data() + 20 + length);
      EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 20 + length, expected.begin()))
          << "distance " << distance << " length " << length;
    }
  }
}

// A decoder that writes counting bytes and, every third symbol, a match that
// reaches back across the history: over several slides the output stays what
// a plain window gives, stops only between symbols, and reaches the port in
// order with nothing held back.
TEST(LzWindow, SlidesAndStopsBetweenSymbols) {
  for (int32_t expandedSize : {1, 9, 10, 31, 32, 33, 100, 1000}) {
    SCOPED_TRACE(expandedSize);
    test::BlockCodecPort port({}, 1);
    SmallWindow window(port);
    std::vector<uint8_t> reference(16, 0x20);
    unsigned symbol = 0;
    window.Expand(expandedSize, 0x20, [&](uint8_t* out, uint8_t* const stop) {
      do {
        if (++symbol % 3 == 0) {
          const uint32_t distance = 16 - symbol % 7;
          out = SmallWindow::CopyMatch(out, distance, 10);
          for (int k = 0; k < 10; ++k) reference.push_back(reference[reference.size() - distance]);
        } else {
          *out++ = static_cast<uint8_t>(symbol);
          reference.push_back(static_cast<uint8_t>(symbol));
        }
      } while (out < stop);
      return out;
    });
    reference.erase(reference.begin(), reference.begin() + 16);
    std::vector<uint8_t> written;
    for (int entry : port.log) {
      if (entry >= 0) written.push_back(static_cast<uint8_t>(entry));
    }
    EXPECT_EQ(written, reference);
    EXPECT_GE(written.size(), static_cast<size_t>(expandedSize));
    EXPECT_LT(written.size(), static_cast<size_t>(expandedSize) + 10);
  }
}

}  // namespace
}  // namespace kq
