#include "codecs/lh5/Lh5Encode.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "codecs/common/HashChainMatchFinder.h"
#include "codecs/lh5/Lh5BlockWriter.h"
#include "codecs/lh5/Lh5Format.h"
#include "codecs/lh5/Lh5OptimalParse.h"

namespace kq {
namespace {

using namespace lh5;
using MatchFinder = HashChainMatchFinder<kWindowSize>;

enum class Parse { kGreedy, kLazy, kOptimal };

struct LevelSettings {
  Parse parse;
  uint32_t chainDepth;
  uint32_t niceLength;
};

constexpr std::array<LevelSettings, 9> kLevels = {{
    {Parse::kGreedy, 4, 32},
    {Parse::kGreedy, 8, 64},
    {Parse::kLazy, 8, 64},
    {Parse::kLazy, 16, 128},
    {Parse::kLazy, 32, 256},
    {Parse::kLazy, 128, 256},
    {Parse::kOptimal, 32, 96},
    {Parse::kOptimal, 64, 128},
    {Parse::kOptimal, 128, 192},
}};

// Symbols are cut into units of this many; a unit joins the block before it
// while the two take fewer bits together than apart. Codes fitted to a few
// KiB of data often beat one code for 64 K symbols by more than the code
// tables cost.
constexpr size_t kUnitSymbols = 4096;

// Symbols of a greedy or lazy parse, written as blocks.
class SymbolBlocks {
 public:
  explicit SymbolBlocks(BitWriter& bits) : writer_(bits) { unit_.reserve(kUnitSymbols); }

  void Literal(uint8_t byte) {
    unit_.push_back({byte, 0});
    if (unit_.size() == kUnitSymbols) EndUnit();
  }
  void Match(uint32_t length, uint32_t distance) {
    unit_.push_back(
        {static_cast<uint16_t>(length + kMatchSymbolBias), static_cast<uint16_t>(distance - 1)});
    if (unit_.size() == kUnitSymbols) EndUnit();
  }
  void Finish() {
    EndUnit();
    if (!block_.empty()) writer_.Write(block_);
    block_.clear();
  }

 private:
  void EndUnit() {
    if (unit_.empty()) return;
    SymbolCounts counts;
    counts.Add(unit_);
    const uint64_t bits = BlockWriter::MeasureBits(counts);
    if (!block_.empty() && block_.size() + unit_.size() <= kMaxBlockSymbols) {
      SymbolCounts joined = blockCounts_;
      joined.Add(counts);
      const uint64_t joinedBits = BlockWriter::MeasureBits(joined);
      if (joinedBits <= blockBits_ + bits) {
        block_.insert(block_.end(), unit_.begin(), unit_.end());
        blockCounts_ = joined;
        blockBits_ = joinedBits;
        unit_.clear();
        return;
      }
    }
    if (!block_.empty()) writer_.Write(block_);
    block_.swap(unit_);
    unit_.clear();
    blockCounts_ = counts;
    blockBits_ = bits;
  }

  BlockWriter writer_;
  std::vector<Symbol> unit_;
  std::vector<Symbol> block_;
  SymbolCounts blockCounts_;
  uint64_t blockBits_ = 0;
};

void EncodeGreedyOrLazy(std::span<const uint8_t> data, uint32_t start, const LevelSettings& level,
                        BitWriter& bits) {
  MatchFinder finder(data, level.chainDepth);
  for (uint32_t p = start > kWindowSize ? start - kWindowSize : 0; p < start; ++p) finder.Insert(p);
  SymbolBlocks out(bits);
  const auto end = static_cast<uint32_t>(data.size());
  auto find = [&](uint32_t p) {
    const LzMatch m = finder.Longest(p, std::min(kMaxMatch, end - p), level.niceLength);
    finder.Insert(p);
    return m;
  };
  const bool lazy = level.parse == Parse::kLazy;
  uint32_t p = start;
  LzMatch match = p < end ? find(p) : LzMatch{};
  while (p < end) {
    if (match.length == 0) {
      out.Literal(data[p]);
      if (++p < end) match = find(p);
      continue;
    }
    uint32_t filed = p + 1;  // positions before this one are in the chains
    if (lazy && match.length < level.niceLength && p + 1 < end) {
      const LzMatch next = find(p + 1);
      filed = p + 2;
      if (next.length > match.length) {
        out.Literal(data[p]);
        ++p;
        match = next;
        continue;
      }
    }
    out.Match(match.length, match.distance);
    const uint32_t after = p + match.length;
    for (uint32_t q = filed; q < after; ++q) finder.Insert(q);
    p = after;
    if (p < end) match = find(p);
  }
  out.Finish();
}

}  // namespace

lh5::BitString Lh5EncodePiece(std::span<const uint8_t> history, std::span<const uint8_t> piece,
                              int level) {
  CheckLevel(level);
  if (piece.size() > 0x7FFFFFFF - kLh5PieceHistory) throw std::length_error("lh5 piece too large");
  // The finder works on one buffer: the last window of history, then the piece.
  // Matches never reach back before the input, into the spaces the decoder's
  // window starts with: some decoders (7-Zip's) refuse such matches.
  const size_t kept = std::min(history.size(), kLh5PieceHistory);
  std::vector<uint8_t> data;
  data.reserve(kept + piece.size());
  data.insert(data.end(), history.end() - static_cast<std::ptrdiff_t>(kept), history.end());
  data.insert(data.end(), piece.begin(), piece.end());
  const auto start = static_cast<uint32_t>(kept);

  std::vector<uint8_t> out;
  out.reserve(piece.size() / 2 + 64);
  BitWriter bits(out);
  const LevelSettings& settings = kLevels[static_cast<size_t>(level - 1)];
  if (settings.parse == Parse::kOptimal) {
    EncodeOptimal(data, start, {settings.chainDepth, settings.niceLength}, bits);
  } else {
    EncodeGreedyOrLazy(data, start, settings, bits);
  }
  return bits.Take();
}

std::vector<uint8_t> Lh5Encode(std::span<const uint8_t> input, int level) {
  CheckLevel(level);
  // Positions are 32-bit, and an entry's size is a signed 32-bit number anyway.
  if (input.size() > 0x7FFFFFFF) throw std::length_error("lh5 input too large");
  std::vector<uint8_t> out;
  BitWriter bits(out);
  for (size_t at = 0; at < input.size(); at += kEncodePieceSize) {
    const size_t length = std::min(kEncodePieceSize, input.size() - at);
    bits.Append(Lh5EncodePiece(input.first(at), input.subspan(at, length), level));
  }
  bits.Flush();
  return out;
}

}  // namespace kq
