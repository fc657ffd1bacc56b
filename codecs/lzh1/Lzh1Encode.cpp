#include "codecs/lzh1/Lzh1Encode.h"

#include <stdexcept>

#include "codecs/lzh1/Lzh1MatchFinder.h"
#include "codecs/lzh1/Lzh1SymbolWriter.h"
#include "codecs/lzh1/Lzh1Tree.h"

namespace kq {
namespace {

std::vector<uint8_t> Encode(std::span<const uint8_t> input, bool lazy) {
  if (input.empty()) return {};
  // Positions are 32-bit; archive entries are far smaller anyway.
  if (input.size() > 0x7FFFFFFFu - kLzh1WindowStart)
    throw std::length_error("LZH1 input too large");

  // The decoder's window starts with spaces before the write position; the
  // last 60 of them stand for all, since any earlier one starts the same 60
  // bytes from farther back.
  std::vector<uint8_t> text(kLzh1WindowStart, kLzh1WindowFill);
  text.insert(text.end(), input.begin(), input.end());
  const auto end = static_cast<uint32_t>(text.size());

  Lzh1MatchFinder finder(text);
  for (uint32_t pos = kLzh1WindowStart - kLzh1MaxMatch; pos < kLzh1WindowStart; ++pos) {
    finder.Skip(pos);
  }

  Lzh1SymbolWriter writer;
  writer.Reserve(input.size() / 2 + 16);
  uint32_t pos = kLzh1WindowStart;
  Lzh1Match match = finder.Find(pos);
  while (pos < end) {
    if (match.length < kLzh1MinMatch) {
      writer.Literal(text[pos]);
      if (++pos < end) match = finder.Find(pos);
      continue;
    }
    // Lazy step: a longer match one byte on is worth a literal first.
    uint32_t searched = pos + 1;  // positions before this one are in the trees
    if (lazy && match.length < kLzh1MaxMatch && pos + 1 < end) {
      const Lzh1Match next = finder.Find(pos + 1);
      searched = pos + 2;
      if (next.length > match.length) {
        writer.Literal(text[pos]);
        ++pos;
        match = next;
        continue;
      }
    }
    writer.Match(match.length, match.distance - 1);
    const uint32_t after = pos + match.length;
    for (uint32_t p = searched; p < after; ++p) finder.Skip(p);
    pos = after;
    if (pos < end) match = finder.Find(pos);
  }
  return writer.Finish();
}

}  // namespace

std::vector<uint8_t> Lzh1Encode(std::span<const uint8_t> input) {
  return Encode(input, true);
}

std::vector<uint8_t> Lzh1EncodeGreedy(std::span<const uint8_t> input) {
  return Encode(input, false);
}

}  // namespace kq
