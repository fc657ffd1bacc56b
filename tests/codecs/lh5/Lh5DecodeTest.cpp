// The decoder against hand-made streams: sizes, block headers, the short
// length coding, read accounting and every kind of corrupt code table.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "Lh5TestData.h"
#include "codecs/lh5/Lh5Decode.h"
#include "codecs/lh5/Lh5Encode.h"
#include "tests/common/MemoryCodecPort.h"

namespace kq::test {
namespace {

using lh5::BitWriter;

std::vector<uint8_t> Stream(const std::function<void(BitWriter&)>& write) {
  std::vector<uint8_t> out;
  BitWriter bits(out);
  write(bits);
  bits.Flush();
  return out;
}

// A block header whose three codes each have a single symbol.
void PutSingleHeader(BitWriter& bits, uint32_t count, uint32_t mainSymbol, uint32_t offsetSlot,
                     uint32_t lengthCodeSymbol = 0) {
  bits.Put(count, 16);
  bits.Put(0, 5);
  bits.Put(lengthCodeSymbol, 5);
  bits.Put(0, 9);
  bits.Put(mainSymbol, 9);
  bits.Put(0, 4);
  bits.Put(offsetSlot, 4);
}

// Main lengths of 3 for 'a'..'h', sent with a length code of two 1-bit
// symbols: 2 (the 9-bit zero run, coded 0) and 5 (length 3, coded 1).
void PutEightLetterMainLengths(BitWriter& bits) {
  bits.Put(105, 9);
  bits.Put(0, 1);
  bits.Put(97 - 20, 9);
  for (int k = 0; k < 8; ++k) bits.Put(1, 1);
}
// 'h', 'a', 'c' under the eight-letter code.
void PutHac(BitWriter& bits) {
  bits.Put(7, 3);
  bits.Put(0, 3);
  bits.Put(2, 3);
}

std::string AsText(const std::vector<uint8_t>& v) {
  return std::string(v.begin(), v.end());
}

TEST(Lh5Decode, ZeroSizeReadsNothing) {
  const std::vector<uint8_t> input = {1, 2, 3};
  const auto r = DecodeLh5(input, 0);
  EXPECT_TRUE(r.output.empty());
  EXPECT_EQ(r.readCalls, 0u);
}

TEST(Lh5Decode, NegativeSizeOnlyFillsTheLookAhead) {
  const std::vector<uint8_t> input = {1, 2, 3};
  for (int32_t size : {-1, INT_MIN}) {
    const auto r = DecodeLh5(input, size);
    EXPECT_TRUE(r.output.empty());
    EXPECT_EQ(r.readCalls, 2u);
  }
  // With no input the first read sets the end flag and the second is skipped.
  EXPECT_EQ(DecodeLh5({}, -1).readCalls, 1u);
}

TEST(Lh5Decode, EmptyInputGivesZeros) {
  // Zero bits read as a block of 65,536 literal zeros costing no bits; 70,000
  // bytes take two such headers.
  const auto r = DecodeLh5({}, 70000);
  EXPECT_EQ(r.output, std::vector<uint8_t>(70000, 0));
  EXPECT_EQ(r.readCalls, 1u);
}

TEST(Lh5Decode, InputThatEndsEarlyRunsOnWithZeroBits) {
  const auto s = Stream([](BitWriter& b) { PutSingleHeader(b, 5, 'A', 0); });
  const auto r = DecodeLh5(s, 10);
  EXPECT_EQ(AsText(r.output), std::string("AAAAA") + std::string(5, '\0'));
  EXPECT_EQ(r.bytesConsumed, s.size());
}

TEST(Lh5Decode, MatchAtStartCopiesSpacesAndCompletesWhole) {
  // Every symbol is a match of length 3 with offset 0.
  const auto s = Stream([](BitWriter& b) { PutSingleHeader(b, 1, 256, 0); });
  EXPECT_EQ(AsText(DecodeLh5(s, 3).output), "   ");
  EXPECT_EQ(AsText(DecodeLh5(s, 1).output), "   ");  // the size test stands before each symbol
  const auto longest = Stream([](BitWriter& b) { PutSingleHeader(b, 1, 509, 0); });
  EXPECT_EQ(DecodeLh5(longest, 2).output.size(), 256u);
}

TEST(Lh5Decode, BlockCountZeroHolds65536Symbols) {
  const auto s = Stream([](BitWriter& b) {
    PutSingleHeader(b, 0, 'A', 0);
    PutSingleHeader(b, 1, 'B', 0);
  });
  const auto r = DecodeLh5(s, 65537);
  ASSERT_EQ(r.output.size(), 65537u);
  EXPECT_EQ(std::count(r.output.begin(), r.output.end(), 'A'), 65536);
  EXPECT_EQ(r.output.back(), 'B');
}

TEST(Lh5Decode, EveryHeaderReplacesTheCodesAndSingleSlotsStillReadExtraBits) {
  // Three one-literal blocks, then matches of length 3 whose single offset slot
  // 2 reads one extra bit each: offsets 2 and 3.
  const auto s = Stream([](BitWriter& b) {
    PutSingleHeader(b, 1, 'x', 0);
    PutSingleHeader(b, 1, 'y', 0);
    PutSingleHeader(b, 1, 'z', 0);
    PutSingleHeader(b, 2, 256, 2);
    b.Put(0, 1);
    b.Put(1, 1);
  });
  EXPECT_EQ(AsText(DecodeLh5(s, 9).output), "xyzxyzzxy");
}

TEST(Lh5Decode, OffsetZeroRepeatsTheLastByte) {
  const auto s = Stream([](BitWriter& b) {
    PutSingleHeader(b, 1, 'q', 0);
    PutSingleHeader(b, 1, 256 + 7, 0);  // length 10, offset 0
  });
  EXPECT_EQ(AsText(DecodeLh5(s, 11).output), std::string(11, 'q'));
}

TEST(Lh5Decode, ZeroRunOfTheLengthCodeCountsTowardsItsCount) {
  // Count 6: lengths 0, 0, 1, a run of two zeros, then 1.
  const auto s = Stream([](BitWriter& b) {
    b.Put(3, 16);
    PutShortLengths(b, {0, 0, 1, 1}, 5, 3, 2);
    PutEightLetterMainLengths(b);
    b.Put(0, 4);
    b.Put(0, 4);
    PutHac(b);
  });
  EXPECT_EQ(AsText(DecodeLh5(s, 3).output), "hac");
}

TEST(Lh5Decode, CountOfThreeIsFollowedByTheZeroRun) {
  const auto s = Stream([](BitWriter& b) {
    b.Put(1, 16);
    PutShortLengths(b, {1, 1, 0}, 5, 3, 3, /*count=*/3);
    b.Put(0, 9);
    b.Put('Z', 9);
    b.Put(0, 4);
    b.Put(0, 4);
  });
  EXPECT_EQ(AsText(DecodeLh5(s, 1).output), "Z");
}

TEST(Lh5Decode, CountsAboveTheAlphabetAreReadAndIgnored) {
  // Length code: 19 lengths of a valid code, then six surplus ones (up to the
  // longest the coding can express). Offset slots: 14 lengths and one surplus.
  const auto s = Stream([](BitWriter& b) {
    b.Put(3, 16);
    std::vector<unsigned> lengthCode(19, 0);
    lengthCode[2] = lengthCode[5] = 1;
    for (unsigned surplus : {20u, 7u, 3u, 0u, 16u, 1u}) lengthCode.push_back(surplus);
    PutShortLengths(b, lengthCode, 5, 3, 0);
    PutEightLetterMainLengths(b);
    std::vector<unsigned> slots(14, 0);
    slots[0] = slots[1] = 1;
    slots.push_back(9);
    PutShortLengths(b, slots, 4);
    PutHac(b);
  });
  EXPECT_EQ(AsText(DecodeLh5(s, 3).output), "hac");
}

TEST(Lh5Decode, LongLengthCodesAndSubtables) {
  // Literal/length code with lengths 1..15 and two of 16, sent with a length
  // code in which every length symbol is coded; decodes symbols of every length.
  std::vector<unsigned> mainLengths;
  for (unsigned len = 1; len <= 16; ++len) mainLengths.push_back(len);
  mainLengths.push_back(16);  // symbols 0..16
  const auto s = Stream([&](BitWriter& b) {
    b.Put(17, 16);
    // Length code: symbols 3..18 (lengths 1..16), 4 bits each, coded
    // symbol - 3.
    std::vector<unsigned> lc(19, 4);
    lc[0] = lc[1] = lc[2] = 0;
    PutShortLengths(b, lc, 5, 3, 0);
    auto putLc = [&](unsigned sym) { b.Put(sym - 3, 4); };
    b.Put(static_cast<uint32_t>(mainLengths.size()), 9);
    for (unsigned len : mainLengths) putLc(len + 2);
    b.Put(0, 4);
    b.Put(0, 4);
    // Canonical main codes: length L (1..15) is 1...10 (L-1 ones then 0); the
    // two 16-bit codes are all ones but the last bit.
    for (unsigned sym = 0; sym <= 16; ++sym) {
      const unsigned len = mainLengths[sym];
      const uint32_t code = sym < 15 ? ((1u << len) - 2) : (0xFFFEu | (sym - 15));
      b.Put(code, len);
    }
  });
  const auto r = DecodeLh5(s, 17);
  std::vector<uint8_t> expected;
  for (uint8_t sym = 0; sym <= 16; ++sym) expected.push_back(sym);
  EXPECT_EQ(r.output, expected);
}

TEST(Lh5Decode, ValidStreamIsReadTwoBytesPastItsEnd) {
  const auto text = TextBytes();
  const auto stream = Lh5Encode(text);
  MemoryCodecPort port(stream);
  Lh5Decode(port, static_cast<int32_t>(text.size()));
  EXPECT_EQ(port.Output(), text);
  EXPECT_EQ(port.BytesConsumed(), stream.size());
  // The first fetch past the end reaches the port; the second does not.
  EXPECT_EQ(port.ReadCalls(), stream.size() + 1);
}

struct CorruptCase {
  const char* name;
  std::function<void(BitWriter&)> write;
};

void PutTwoSymbolLengthCode(BitWriter& b) {
  PutShortLengths(b, {0, 0, 1, 1}, 5, 3, 0);
}
void PutSingleLengthCode(BitWriter& b, uint32_t symbol) {
  b.Put(0, 5);
  b.Put(symbol, 5);
}
void PutValidMain(BitWriter& b) {
  PutTwoSymbolLengthCode(b);
  b.Put(2, 9);
  b.Put(1, 1);
  b.Put(1, 1);  // symbols 0 and 1, length 1 each
}

class Lh5CorruptTable : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(Lh5CorruptTable, RaisesBadDecodeTable) {
  const auto s = Stream([&](BitWriter& b) {
    b.Put(1, 16);
    GetParam().write(b);
  });
  MemoryCodecPort port(s);
  EXPECT_THROW(Lh5Decode(port, 100), CodecBadDecodeTable);
  EXPECT_TRUE(port.Output().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Lh5CorruptTable,
    ::testing::Values(
        CorruptCase{"LengthCodeLongerThan16",
                    [](BitWriter& b) {
                      PutShortLengths(b, {17, 1, 1}, 5, 3, 0);
                    }},
        CorruptCase{"LengthCodeOf20",
                    [](BitWriter& b) {
                      PutShortLengths(b, {20, 1, 1}, 5, 3, 0);
                    }},
        CorruptCase{"LengthCodeAllZero",
                    [](BitWriter& b) {
                      PutShortLengths(b, {0, 0, 0}, 5, 3, 0);
                    }},
        CorruptCase{"LengthCodeIncomplete",
                    [](BitWriter& b) {
                      PutShortLengths(b, {1, 0, 0}, 5, 3, 0);
                    }},
        CorruptCase{"LengthCodeOverfullBy65536",
                    [](BitWriter& b) {
                      PutShortLengths(b, {1, 1, 1, 1}, 5, 3, 0);
                    }},
        CorruptCase{"LengthCodeSingle19", [](BitWriter& b) { PutSingleLengthCode(b, 19); }},
        CorruptCase{"LengthCodeSingle31", [](BitWriter& b) { PutSingleLengthCode(b, 31); }},
        CorruptCase{"MainSingle510",
                    [](BitWriter& b) {
                      PutSingleLengthCode(b, 0);
                      b.Put(0, 9);
                      b.Put(510, 9);
                    }},
        CorruptCase{"MainSingle511",
                    [](BitWriter& b) {
                      PutSingleLengthCode(b, 0);
                      b.Put(0, 9);
                      b.Put(511, 9);
                    }},
        CorruptCase{"MainAllZero",
                    [](BitWriter& b) {
                      PutSingleLengthCode(b, 0);  // every length a zero, costing no bits
                      b.Put(100, 9);
                    }},
        CorruptCase{"MainOverfullBy65536",
                    [](BitWriter& b) {
                      PutSingleLengthCode(b, 3);  // every length 1
                      b.Put(4, 9);
                    }},
        CorruptCase{"MainIncomplete",
                    [](BitWriter& b) {
                      PutSingleLengthCode(b, 4);  // every length 2
                      b.Put(3, 9);
                    }},
        CorruptCase{"MainZeroRunPastTheTable",
                    [](BitWriter& b) {
                      PutTwoSymbolLengthCode(b);
                      b.Put(511, 9);
                      b.Put(1, 1);  // one length of 1
                      b.Put(0, 1);
                      b.Put(511 - 20, 9);  // then 511 zeros: 512 entries
                    }},
        CorruptCase{"MainZeroRunOf531",
                    [](BitWriter& b) {
                      PutSingleLengthCode(b, 2);  // every item a 9-bit zero run
                      b.Put(300, 9);
                      b.Put(511, 9);
                    }},
        CorruptCase{"OffsetSingle14",
                    [](BitWriter& b) {
                      PutValidMain(b);
                      b.Put(0, 4);
                      b.Put(14, 4);
                    }},
        CorruptCase{"OffsetSingle15",
                    [](BitWriter& b) {
                      PutValidMain(b);
                      b.Put(0, 4);
                      b.Put(15, 4);
                    }},
        CorruptCase{"OffsetLongerThan16",
                    [](BitWriter& b) {
                      PutValidMain(b);
                      PutShortLengths(b, {18, 1, 1}, 4);
                    }},
        CorruptCase{"OffsetIncomplete",
                    [](BitWriter& b) {
                      PutValidMain(b);
                      PutShortLengths(b, {1}, 4);
                    }}),
    [](const ::testing::TestParamInfo<CorruptCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kq::test
