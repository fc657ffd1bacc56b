// A long input is parsed in pieces that run side by side. Where two pieces
// meet, the joined parse must cost nothing against one pass over the whole
// input, and must decode to the input whatever the pieces' size.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "codecs/lzh1/Lzh1Decode.h"
#include "codecs/lzh1/Lzh1Encode.h"
#include "tests/codecs/lzh1/Lzh1TestData.h"
#include "tests/common/MemoryCodecPort.h"

namespace kq {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace lzh1test;

Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

void ExpectDecodesTo(const Bytes& stream, const Bytes& input) {
  MemoryCodecPort port(stream);
  Lzh1Decode(port, static_cast<int32_t>(input.size()));
  EXPECT_TRUE(port.Output() == input);
}

// Long matches and runs cross the seams of pieces a little larger than the
// overhang (in the archive, pieces are 256 times larger).
TEST(Lzh1PiecesTest, PiecesAreNoLargerThanOnePass) {
  const Bytes text = TextBytes(60000, 21);
  std::vector<std::pair<std::string, Bytes>> inputs = {
      {"text", TextBytes(200000, 2)},
      {"runs", RunBytes(200000, 5)},
      {"repeated text with noise",
       Joined({text, RandomBytes(3000, 8), text, Bytes(700, 0x94), text})},
  };
  if (auto dll = WindowsDll()) inputs.push_back({"dll", *dll});
  for (const auto& [name, input] : inputs) {
    for (int level : {1, 5, 9}) {
      const size_t onePassSize = Lzh1Encode(input, level, input.size()).size();
      for (size_t pieceSize : {5000u, 10007u, 32768u}) {
        SCOPED_TRACE(name + ", -" + std::to_string(level) + ", pieces of " +
                     std::to_string(pieceSize));
        const Bytes stream = Lzh1Encode(input, level, pieceSize);
        EXPECT_LE(stream.size(), onePassSize);
        ExpectDecodesTo(stream, input);
      }
    }
  }
}

// Where the parses never meet within the overhang (in a zero run longer than
// it, or past a next piece shorter than it), the seam falls back to the cut
// match; the stream still decodes to the input.
TEST(Lzh1PiecesTest, SeamsWhereTheParsesNeverMeetDecode) {
  const Bytes zeroRuns = Joined({TextBytes(9000, 3), Bytes(30000, 0), TextBytes(9000, 4),
                                 Bytes(9001, 0), TextBytes(20000, 5)});
  const Bytes runs = RunBytes(50000, 9);
  for (int level : {1, 9}) {
    SCOPED_TRACE("-" + std::to_string(level));
    for (size_t pieceSize : {1000u, 5000u, 32768u}) {
      SCOPED_TRACE("pieces of " + std::to_string(pieceSize));
      ExpectDecodesTo(Lzh1Encode(zeroRuns, level, pieceSize), zeroRuns);
    }
    ExpectDecodesTo(Lzh1Encode(runs, level, 1000), runs);
  }
}

// The parts of a piece's parse cover the piece exactly: the body and the
// closing up to its end, the overhang from the body's end on.
TEST(Lzh1PiecesTest, PieceParseCoversThePieceAndRunsPastIt) {
  const Bytes input = TextBytes(30000, 6);
  const std::span<const uint8_t> all(input);
  auto covered = [](const std::vector<Lzh1Token>& tokens) {
    size_t n = 0;
    for (const Lzh1Token& t : tokens) n += t.length == 0 ? 1 : t.length;
    return n;
  };
  const Lzh1PieceParse middle =
      Lzh1ParsePiece(all.first(10000), all.subspan(10000, 10000), all.subspan(20000), 9);
  EXPECT_EQ(covered(middle.body) + middle.closingLength, 10000u);
  EXPECT_EQ(covered(middle.closing), middle.closingLength);
  EXPECT_GE(covered(middle.overhang), kLzh1PieceOverhang + middle.closingLength);
  EXPECT_LE(covered(middle.overhang), kLzh1PieceLookahead + middle.closingLength);

  const Lzh1PieceParse last = Lzh1ParsePiece(all.first(20000), all.subspan(20000), {}, 9);
  EXPECT_EQ(covered(last.body), 10000u);
  EXPECT_TRUE(last.closing.empty());
  EXPECT_TRUE(last.overhang.empty());
}

}  // namespace
}  // namespace kq
