#include "codecs/lzh1/Lzh1Encode.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "codecs/common/HashChainMatchFinder.h"
#include "codecs/lzh1/Lzh1MatchFinder.h"
#include "codecs/lzh1/Lzh1Tree.h"

namespace kq {
namespace {

enum class Finder { kHashChain, kBinaryTree };

struct LevelSettings {
  Finder finder;
  uint32_t lookahead;   // positions after a match tried for a longer one (0: greedy)
  uint32_t chainDepth;  // hash chains only
};

constexpr std::array<LevelSettings, 9> kLevels = {{
    {Finder::kHashChain, 0, 4},
    {Finder::kHashChain, 0, 16},
    {Finder::kHashChain, 1, 8},
    {Finder::kHashChain, 1, 32},
    {Finder::kHashChain, 1, 96},
    {Finder::kBinaryTree, 1, 0},
    {Finder::kBinaryTree, 1, 0},
    {Finder::kBinaryTree, 1, 0},
    {Finder::kBinaryTree, 1, 0},
}};

// The binary trees behind the finder interface of the parse.
class TreeFinder {
 public:
  explicit TreeFinder(std::span<const uint8_t> text) : trees_(text) {}
  LzMatch Find(uint32_t p) {
    const Lzh1Match m = trees_.Find(p);
    return {m.length, m.distance};
  }
  void Skip(uint32_t p) { trees_.Skip(p); }

 private:
  Lzh1MatchFinder trees_;
};

class ChainFinder {
 public:
  ChainFinder(std::span<const uint8_t> text, uint32_t depth)
      : chains_(text, depth), end_(static_cast<uint32_t>(text.size())) {}
  LzMatch Find(uint32_t p) {
    const LzMatch m = chains_.Longest(p, std::min(kLzh1MaxMatch, end_ - p), kLzh1MaxMatch);
    chains_.Insert(p);
    return m;
  }
  void Skip(uint32_t p) { chains_.Insert(p); }

 private:
  HashChainMatchFinder<kLzh1WindowSize> chains_;
  uint32_t end_;
};

// Parses text[start..]; every position before start from `primeFrom` on is
// filed first. Find files the position it searches, Skip files one unsearched.
template <class MatchFinder>
void Parse(MatchFinder& finder, std::span<const uint8_t> text, uint32_t primeFrom, uint32_t start,
           uint32_t lookahead, std::vector<Lzh1Token>& out) {
  for (uint32_t pos = primeFrom; pos < start; ++pos) finder.Skip(pos);
  const auto end = static_cast<uint32_t>(text.size());
  auto literal = [&](uint32_t p) { out.push_back({0, text[p]}); };
  uint32_t pos = start;
  LzMatch match = pos < end ? finder.Find(pos) : LzMatch{};
  while (pos < end) {
    if (match.length < kLzh1MinMatch) {
      literal(pos);
      if (++pos < end) match = finder.Find(pos);
      continue;
    }
    // Lazy steps: a match k bytes on that is longer by k bytes or more is
    // worth k literals first. (Measured: looking two bytes on never pays.)
    uint32_t searched = pos + 1;  // positions before this one are filed
    uint32_t better = 0;
    for (uint32_t k = 1; k <= lookahead && match.length < kLzh1MaxMatch && pos + k < end; ++k) {
      const LzMatch next = finder.Find(pos + k);
      searched = pos + k + 1;
      if (next.length >= match.length + k) {
        better = k;
        match = next;
        break;
      }
    }
    if (better != 0) {
      for (uint32_t k = 0; k < better; ++k) literal(pos + k);
      pos += better;
      continue;
    }
    out.push_back({static_cast<uint16_t>(match.length), static_cast<uint16_t>(match.distance - 1)});
    const uint32_t after = pos + match.length;
    for (uint32_t p = searched; p < after; ++p) finder.Skip(p);
    pos = after;
    if (pos < end) match = finder.Find(pos);
  }
}

std::vector<Lzh1Token> ParsePiece(std::span<const uint8_t> history, std::span<const uint8_t> piece,
                                  const LevelSettings& settings) {
  if (piece.size() > 0x7FFFFFFFu - kLzh1WindowSize) throw std::length_error("LZH1 piece too large");
  // One buffer: what the decoder's window holds before the piece, then the
  // piece. At the start the window holds spaces; the last 60 of them stand for
  // all, since any earlier one starts the same 60 bytes from farther back.
  std::vector<uint8_t> text;
  if (history.empty()) {
    text.assign(kLzh1MaxMatch, kLzh1WindowFill);
  } else {
    const size_t kept = std::min<size_t>(history.size(), kLzh1PieceHistory);
    text.assign(history.end() - static_cast<std::ptrdiff_t>(kept), history.end());
  }
  const auto start = static_cast<uint32_t>(text.size());
  text.insert(text.end(), piece.begin(), piece.end());

  std::vector<Lzh1Token> tokens;
  tokens.reserve(piece.size() / 3 + 16);
  if (settings.finder == Finder::kBinaryTree) {
    TreeFinder finder(text);
    Parse(finder, text, 0, start, settings.lookahead, tokens);
  } else {
    ChainFinder finder(text, settings.chainDepth);
    Parse(finder, text, 0, start, settings.lookahead, tokens);
  }
  return tokens;
}

std::vector<uint8_t> Encode(std::span<const uint8_t> input, const LevelSettings& settings) {
  if (input.size() > 0x7FFFFFFF) throw std::length_error("LZH1 input too large");
  Lzh1SymbolWriter writer;
  writer.Reserve(input.size() / 2 + 16);
  for (size_t at = 0; at < input.size(); at += kEncodePieceSize) {
    const size_t length = std::min(kEncodePieceSize, input.size() - at);
    for (const Lzh1Token& token : ParsePiece(input.first(at), input.subspan(at, length), settings))
      writer.Put(token);
  }
  return input.empty() ? std::vector<uint8_t>{} : writer.Finish();
}

}  // namespace

std::vector<Lzh1Token> Lzh1ParsePiece(std::span<const uint8_t> history,
                                      std::span<const uint8_t> piece, int level) {
  CheckLevel(level);
  return ParsePiece(history, piece, kLevels[static_cast<size_t>(level - 1)]);
}

std::vector<uint8_t> Lzh1Encode(std::span<const uint8_t> input, int level) {
  CheckLevel(level);
  return Encode(input, kLevels[static_cast<size_t>(level - 1)]);
}

std::vector<uint8_t> Lzh1EncodeGreedy(std::span<const uint8_t> input) {
  return Encode(input, {Finder::kBinaryTree, 0, 0});
}

}  // namespace kq
