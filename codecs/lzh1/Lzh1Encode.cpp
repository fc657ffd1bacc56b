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

// Parses text[start..stop) and on to the end of the token that covers
// stop - 1; every position before start from `primeFrom` on is filed first.
// Find files the position it searches, Skip files one unsearched.
template <class MatchFinder>
void Parse(MatchFinder& finder, std::span<const uint8_t> text, uint32_t primeFrom, uint32_t start,
           uint32_t stop, uint32_t lookahead, std::vector<Lzh1Token>& out) {
  for (uint32_t pos = primeFrom; pos < start; ++pos) finder.Skip(pos);
  const auto end = static_cast<uint32_t>(text.size());
  auto literal = [&](uint32_t p) { out.push_back({0, text[p]}); };
  uint32_t pos = start;
  LzMatch match = pos < stop ? finder.Find(pos) : LzMatch{};
  while (pos < stop) {
    if (match.length < kLzh1MinMatch) {
      literal(pos);
      if (++pos < stop) match = finder.Find(pos);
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
    if (after >= stop) break;
    for (uint32_t p = searched; p < after; ++p) finder.Skip(p);
    pos = after;
    match = finder.Find(pos);
  }
}

uint32_t TokenLength(const Lzh1Token& token) {
  return token.length == 0 ? 1 : token.length;
}

// Splits the parse of text[start..] at `pieceEnd` into the parts of an
// Lzh1PieceParse.
Lzh1PieceParse SplitAtPieceEnd(std::vector<Lzh1Token> tokens, std::span<const uint8_t> text,
                               uint32_t start, uint32_t pieceEnd) {
  Lzh1PieceParse parse;
  size_t count = 0;
  uint32_t pos = start;
  while (count < tokens.size() && pos + TokenLength(tokens[count]) <= pieceEnd)
    pos += TokenLength(tokens[count++]);
  parse.overhang.assign(tokens.begin() + static_cast<std::ptrdiff_t>(count), tokens.end());
  tokens.resize(count);
  parse.body = std::move(tokens);
  parse.closingLength = pieceEnd - pos;
  if (parse.closingLength >= kLzh1MinMatch) {
    // A match cut short still matches, from as far back.
    parse.closing.push_back(
        {static_cast<uint16_t>(parse.closingLength), parse.overhang.front().value});
  } else {
    for (uint32_t p = pos; p < pieceEnd; ++p) parse.closing.push_back({0, text[p]});
  }
  return parse;
}

Lzh1PieceParse ParsePiece(std::span<const uint8_t> history, std::span<const uint8_t> piece,
                          std::span<const uint8_t> lookahead, const LevelSettings& settings) {
  if (piece.size() > 0x7FFFFFFFu - kLzh1WindowSize - kLzh1PieceLookahead)
    throw std::length_error("LZH1 piece too large");
  // One buffer: what the decoder's window holds before the piece, the piece,
  // and what the parse reads after it. At the start the window holds spaces;
  // the last 60 of them stand for all, since any earlier one starts the same
  // 60 bytes from farther back.
  std::vector<uint8_t> text;
  if (history.empty()) {
    text.assign(kLzh1MaxMatch, kLzh1WindowFill);
  } else {
    const size_t kept = std::min<size_t>(history.size(), kLzh1PieceHistory);
    text.assign(history.end() - static_cast<std::ptrdiff_t>(kept), history.end());
  }
  const auto start = static_cast<uint32_t>(text.size());
  text.insert(text.end(), piece.begin(), piece.end());
  const auto pieceEnd = static_cast<uint32_t>(text.size());
  lookahead = lookahead.first(std::min(lookahead.size(), kLzh1PieceLookahead));
  text.insert(text.end(), lookahead.begin(), lookahead.end());
  // Past the piece, the parse stops where its searches would begin to see
  // the buffer's end, which the single pass would not see.
  const auto stop = static_cast<uint32_t>(
      lookahead.size() < kLzh1PieceLookahead ? text.size() : pieceEnd + kLzh1PieceOverhang);

  std::vector<Lzh1Token> tokens;
  tokens.reserve(piece.size() / 3 + 16);
  if (settings.finder == Finder::kBinaryTree) {
    TreeFinder finder(text);
    Parse(finder, text, 0, start, stop, settings.lookahead, tokens);
  } else {
    ChainFinder finder(text, settings.chainDepth);
    Parse(finder, text, 0, start, stop, settings.lookahead, tokens);
  }
  return SplitAtPieceEnd(std::move(tokens), text, start, pieceEnd);
}

std::vector<uint8_t> Encode(std::span<const uint8_t> input, const LevelSettings& settings,
                            size_t pieceSize) {
  if (input.size() > 0x7FFFFFFF) throw std::length_error("LZH1 input too large");
  if (pieceSize == 0) throw std::invalid_argument("LZH1 pieces must not be empty");
  Lzh1SymbolWriter writer;
  writer.Reserve(input.size() / 2 + 16);
  Lzh1PieceJoiner joiner;
  for (size_t at = 0; at < input.size(); at += pieceSize) {
    const size_t length = std::min(pieceSize, input.size() - at);
    const std::span<const uint8_t> after = input.subspan(at + length);
    Lzh1PieceParse parse =
        ParsePiece(input.first(at), input.subspan(at, length),
                   after.first(std::min(after.size(), kLzh1PieceLookahead)), settings);
    joiner.Add(parse, writer);
  }
  joiner.Finish(writer);
  return input.empty() ? std::vector<uint8_t>{} : writer.Finish();
}

}  // namespace

void Lzh1PieceJoiner::Add(Lzh1PieceParse& piece, Lzh1SymbolWriter& writer) {
  // Token boundaries of the previous overhang (`reach`, after `taken`
  // tokens) and of this piece's body (`covered`, after `skipped` tokens),
  // counted from this piece's start; the first one they share ends the seam.
  int64_t reach = -int64_t{previous_.closingLength};
  int64_t covered = 0;
  size_t taken = 0;
  size_t skipped = 0;
  bool met = false;
  for (;;) {
    if (reach == covered) {
      met = true;
      break;
    }
    if (reach < covered) {
      if (taken == previous_.overhang.size()) break;
      reach += TokenLength(previous_.overhang[taken++]);
    } else {
      if (skipped == piece.body.size()) break;
      covered += TokenLength(piece.body[skipped++]);
    }
  }
  if (met) {
    for (size_t i = 0; i < taken; ++i) writer.Put(previous_.overhang[i]);
  } else {
    for (const Lzh1Token& token : previous_.closing) writer.Put(token);
    skipped = 0;
  }
  for (size_t i = skipped; i < piece.body.size(); ++i) writer.Put(piece.body[i]);
  previous_.closing = std::move(piece.closing);
  previous_.closingLength = piece.closingLength;
  previous_.overhang = std::move(piece.overhang);
}

void Lzh1PieceJoiner::Finish(Lzh1SymbolWriter& writer) {
  for (const Lzh1Token& token : previous_.closing) writer.Put(token);
  previous_ = {};
}

Lzh1PieceParse Lzh1ParsePiece(std::span<const uint8_t> history, std::span<const uint8_t> piece,
                              std::span<const uint8_t> lookahead, int level) {
  CheckLevel(level);
  return ParsePiece(history, piece, lookahead, kLevels[static_cast<size_t>(level - 1)]);
}

std::vector<uint8_t> Lzh1Encode(std::span<const uint8_t> input, int level, size_t pieceSize) {
  CheckLevel(level);
  return Encode(input, kLevels[static_cast<size_t>(level - 1)], pieceSize);
}

std::vector<uint8_t> Lzh1EncodeGreedy(std::span<const uint8_t> input) {
  return Encode(input, {Finder::kBinaryTree, 0, 0}, kEncodePieceSize);
}

}  // namespace kq
