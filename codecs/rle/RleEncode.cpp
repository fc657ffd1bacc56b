// The decoder's groups: a literal byte (not 0x94), an escaped marker 0x94 0x00,
// and a run 0x94 n that repeats the previous group's first byte n - 1 times.
// A run is only useful when that "previous byte" equals the byte to repeat:
// after a literal c it is c, after a run or escaped marker it is 0x94, and at
// the very start it is 0x00.
//
// The encoder splits the input into maximal runs of one byte and chooses, per
// run, whether it ends in "literal" state (previous byte = the run's byte,
// which never helps the next run, a different byte) or in "marker" state
// (previous byte = 0x94, which helps a following run of 0x94). A small dynamic
// programme over the runs picks the cheapest chain; within a run the cost has
// a closed form.
//
// Within a run of c != 0x94, starting where the previous byte is not c, the
// output is a sequence of blocks, each a literal c optionally followed by a
// run group: "c" covers 1 byte for 1, "c 94 n" covers n bytes (2..255) for 3.
// The blocks are independent of each other, so their order is free: singles
// go first when the run should end in marker state and last when it should
// end in literal state.
#include "codecs/rle/RleEncode.h"

#include <algorithm>
#include <array>
#include <limits>

#include "codecs/common/EncoderSettings.h"
#include "codecs/rle/RleDecode.h"

namespace kq {
namespace {

constexpr size_t kMaxCopies = 254;  // a run group repeats at most 254 bytes
constexpr size_t kMaxBlock = 255;   // a literal and its run group
constexpr size_t kNever = std::numeric_limits<size_t>::max() / 4;

enum State : uint8_t { kLiteral = 0, kMarker = 1, kStart = 2 };

// Counts the bytes an emission would produce.
struct CountingSink {
  size_t size = 0;
  void Put(uint8_t) { ++size; }
  void PutFullBlocks(uint8_t, size_t count) { size += 3 * count; }
};

struct VectorSink {
  std::vector<uint8_t>& out;
  void Put(uint8_t b) { out.push_back(b); }
  void PutFullBlocks(uint8_t c, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      out.push_back(c);
      out.push_back(RleMarker);
      out.push_back(static_cast<uint8_t>(kMaxBlock));
    }
  }
};

// A literal c followed by a run group: n bytes of c in all (1 <= n <= 255).
template <class Sink>
void PutBlock(Sink& sink, uint8_t c, size_t n) {
  sink.Put(c);
  sink.Put(RleMarker);
  sink.Put(static_cast<uint8_t>(n));
}

// The end state of the cheapest plain run of `count` bytes.
State CheapestEnd(size_t count) {
  const size_t rest = count % kMaxBlock;
  return rest == 1 || rest == 2 ? kLiteral : kMarker;
}

// `count` bytes c (c != 0x94) where the previous byte is not c, in the
// fewest bytes, ending in the requested state. count > 0.
template <class Sink>
void PutPlainRun(Sink& sink, uint8_t c, size_t count, State end) {
  const size_t full = count / kMaxBlock;
  const size_t rest = count % kMaxBlock;
  if (rest >= 3 || rest == 0) {
    // Best ends with a block, so in marker state; a literal end takes the
    // last byte out as a single.
    if (end == kMarker) {
      sink.PutFullBlocks(c, full);
      if (rest != 0) PutBlock(sink, c, rest);
    } else {
      PutPlainRun(sink, c, count - 1, CheapestEnd(count - 1));
      sink.Put(c);
    }
    return;
  }
  // One or two singles are cheapest.
  if (end == kLiteral) {
    sink.PutFullBlocks(c, full);
    for (size_t i = 0; i < rest; ++i) sink.Put(c);
  } else if (full > 0) {
    for (size_t i = 0; i < rest; ++i) sink.Put(c);
    sink.PutFullBlocks(c, full);
  } else {
    PutBlock(sink, c, rest);  // "c 94 01" repeats nothing but ends in marker state
  }
}

size_t PlainRunCost(uint8_t c, size_t count, State end) {
  CountingSink sink;
  PutPlainRun(sink, c, count, end);
  return sink.size;
}

// Zeros at the very start have a helpful previous byte: a leading run group
// takes up to 254 of them and a plain run the rest. Returns false when the
// requested end state cannot be reached this way.
template <class Sink>
bool PutLeadingRun(Sink& sink, uint8_t c, size_t count, State end) {
  const size_t lead = count < kMaxCopies ? count : kMaxCopies;
  if (count == lead && end == kLiteral) return false;
  sink.Put(RleMarker);
  sink.Put(static_cast<uint8_t>(lead + 1));
  if (count > lead) PutPlainRun(sink, c, count - lead, end);
  return true;
}

// Emits one maximal run. `helpful` says that the previous byte already is c,
// so the run can begin with a run group. Returns false when the run cannot end
// in `end` (a run of 0x94 always ends in marker state).
template <class Sink>
bool PutRun(Sink& sink, uint8_t c, size_t count, bool helpful, State end) {
  if (c == RleMarker) {
    if (end != kMarker) return false;
    if (!helpful) {
      sink.Put(RleMarker);
      sink.Put(0);
      --count;
    }
    while (count > 0) {
      const size_t n = count < kMaxCopies ? count : kMaxCopies;
      sink.Put(RleMarker);
      sink.Put(static_cast<uint8_t>(n + 1));
      count -= n;
    }
    return true;
  }
  if (helpful) {
    CountingSink leading;
    if (PutLeadingRun(leading, c, count, end) && leading.size < PlainRunCost(c, count, end)) {
      return PutLeadingRun(sink, c, count, end);
    }
  }
  PutPlainRun(sink, c, count, end);
  return true;
}

size_t RunCost(uint8_t c, size_t count, bool helpful, State end) {
  CountingSink sink;
  return PutRun(sink, c, count, helpful, end) ? sink.size : kNever;
}

// Whether a run of c can begin with a run group after a run that ended in
// `state`; at the start the decoder's previous byte is `startByte`.
bool Helps(State state, uint8_t c, uint8_t startByte) {
  return (state == kStart && c == startByte) || (state == kMarker && c == RleMarker);
}

struct Run {
  uint8_t byte;
  size_t length;
  // For each end state of this run, the end state of the previous run that
  // gives the cheapest chain.
  std::array<State, 2> from{};
};

}  // namespace

void RleEncodePiece(std::span<const uint8_t> input, uint8_t& previousByte,
                    std::vector<uint8_t>& out) {
  const uint8_t startByte = previousByte;
  std::vector<Run> runs;
  for (size_t i = 0; i < input.size();) {
    size_t j = i + 1;
    while (j < input.size() && input[j] == input[i]) ++j;
    runs.push_back({input[i], j - i});
    i = j;
  }

  // cost[s]: cheapest encoding of the runs so far that ends in state s.
  std::array<size_t, 2> cost{};
  for (size_t k = 0; k < runs.size(); ++k) {
    Run& run = runs[k];
    std::array<size_t, 2> next{kNever, kNever};
    for (State end : {kLiteral, kMarker}) {
      auto consider = [&](State before, size_t costBefore) {
        const size_t total =
            costBefore + RunCost(run.byte, run.length, Helps(before, run.byte, startByte), end);
        if (total < next[end]) {
          next[end] = total;
          run.from[end] = before;
        }
      };
      if (k == 0) {
        consider(kStart, 0);
      } else {
        consider(kLiteral, cost[kLiteral]);
        consider(kMarker, cost[kMarker]);
      }
    }
    cost = next;
  }

  if (runs.empty()) return;
  // Walk back to find each run's end state, then emit front to back.
  std::vector<State> ends(runs.size());
  ends.back() = cost[kLiteral] <= cost[kMarker] ? kLiteral : kMarker;
  for (size_t k = runs.size() - 1; k > 0; --k) ends[k - 1] = runs[k].from[ends[k]];
  out.reserve(out.size() + cost[ends.back()]);
  VectorSink sink{out};
  for (size_t k = 0; k < runs.size(); ++k) {
    const State before = k == 0 ? kStart : ends[k - 1];
    PutRun(sink, runs[k].byte, runs[k].length, Helps(before, runs[k].byte, startByte), ends[k]);
  }
  previousByte = ends.back() == kLiteral ? runs.back().byte : RleMarker;
}

std::vector<uint8_t> RleEncode(std::span<const uint8_t> input) {
  std::vector<uint8_t> out;
  uint8_t previousByte = 0;  // the decoder's previous byte at the start
  for (size_t at = 0; at < input.size(); at += kEncodePieceSize) {
    RleEncodePiece(input.subspan(at, std::min(kEncodePieceSize, input.size() - at)), previousByte,
                   out);
  }
  return out;
}

}  // namespace kq
