/*
 * Builds the inputs shared by the lh5 tests and the helpers that decode a stream and write table
 * fields. Random and generated data come from fixed mt19937 seeds, so they repeat from run to run.
 * Text and DLL data come from system files when present, so those samples differ between machines.
 * RoundTripSamples gathers the cases the parameterised tests run over, and DecodeLh5 runs the
 * production decoder on a memory port and reports its output, read calls and bytes consumed.
 */
#include "Lh5TestData.h"

#include <filesystem>
#include <random>

#include "codecs/lh5/Lh5Decode.h"
#include "tests/common/MemoryCodecPort.h"
#include "tests/support/ExternalTool.h"

namespace kq::test {

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  // Each byte is the low 8 bits of one generator output, so the same seed always gives the same
  // bytes.
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

std::vector<uint8_t> TextBytes() {
  // The installed licence wins when it exists; otherwise words chosen by seed 7 are appended until
  // the text reaches at least 40000 bytes.
  const std::filesystem::path gpl = "/usr/share/common-licenses/GPL-3";
  if (std::filesystem::exists(gpl)) return ReadFileBytes(gpl);
  static const char* words[] = {"the ", "archive ", "reader ", "expands ", "entries ", "of ",
                                "a ",   "given ",   "name ",   "into ",    "stream.\n"};
  std::mt19937 rng(7);
  std::vector<uint8_t> v;
  while (v.size() < 40000) {
    const std::string w = words[rng() % std::size(words)];
    v.insert(v.end(), w.begin(), w.end());
  }
  return v;
}

std::vector<uint8_t> WindowsDll() {
  // The first path that exists is used; an empty result leaves the WindowsDll sample out.
  for (const char* path : {"/usr/lib/i386-linux-gnu/wine/i386-windows/cabinet.dll",
                           "/usr/lib/i386-linux-gnu/wine/i386-windows/kernel32.dll",
                           "/usr/lib/wine/i386-windows/cabinet.dll"}) {
    if (std::filesystem::exists(path)) return ReadFileBytes(path);
  }
  return {};
}

std::vector<Sample> RoundTripSamples() {
  std::vector<Sample> samples;
  samples.push_back({"Empty", {}});
  samples.push_back({"OneByte", {0x41}});
  samples.push_back({"LongZeroRun", std::vector<uint8_t>(300000, 0)});
  {
    // Runs of varied lengths and bytes, some longer than the longest match.
    std::vector<uint8_t> runs;
    std::mt19937 rng(3);
    while (runs.size() < 100000)
      runs.insert(runs.end(), rng() % 700 + 1, static_cast<uint8_t>(rng()));
    samples.push_back({"Runs", std::move(runs)});
  }
  samples.push_back({"Random", RandomBytes(70000, 1)});
  {
    // Few distinct bytes: compressible by the codes, hardly by matches.
    std::vector<uint8_t> skewed = RandomBytes(50000, 2);
    // Maps each byte to one of nine characters by b % 9.
    for (auto& b : skewed) b = static_cast<uint8_t>("etaoin s\n"[b % 9]);
    samples.push_back({"SkewedRandom", std::move(skewed)});
  }
  samples.push_back({"Text", TextBytes()});
  {
    // A random block repeated: matches reach exactly 8,192 bytes back.
    std::vector<uint8_t> far = RandomBytes(8192, 4);
    // A copy is taken because inserting a vector's own range into itself is not allowed; the
    // result is the 8192-byte block three times, 24576 bytes in all.
    const std::vector<uint8_t> again = far;
    far.insert(far.end(), again.begin(), again.end());
    far.insert(far.end(), again.begin(), again.end());
    samples.push_back({"FarMatches", std::move(far)});
  }
  {
    // Well over 65,535 symbols, so several blocks.
    std::vector<uint8_t> big;
    const auto text = TextBytes();
    const auto noise = RandomBytes(60000, 5);
    // Four rounds of text followed by 60000 random bytes.
    for (int i = 0; i < 4; ++i) {
      big.insert(big.end(), text.begin(), text.end());
      big.insert(big.end(), noise.begin(), noise.end());
    }
    samples.push_back({"ManyBlocks", std::move(big)});
  }
  if (auto dll = WindowsDll(); !dll.empty()) samples.push_back({"WindowsDll", std::move(dll)});
  return samples;
}

DecodeResult DecodeLh5(std::span<const uint8_t> stream, int32_t expandedSize) {
  MemoryCodecPort port(stream);
  Lh5Decode(port, expandedSize);
  return {port.Output(), port.ReadCalls(), port.BytesConsumed()};
}

void PutShortLengths(lh5::BitWriter& bits, const std::vector<unsigned>& lengths, unsigned countBits,
                     int zeroRunAfter, unsigned zeroRun, int count) {
  // The default count is the number of lengths plus the zero run, for example 5 lengths with a run
  // of 2 give 7.
  if (count < 0) count = static_cast<int>(lengths.size() + (zeroRunAfter >= 0 ? zeroRun : 0));
  bits.Put(static_cast<uint32_t>(count), countBits);
  for (size_t i = 0; i < lengths.size(); ++i) {
    const unsigned len = lengths[i];
    if (len < 7) {
      bits.Put(len, 3);
    } else {
      bits.Put(7, 3);
      // A length of 7 or more is written as 7 followed by len - 7 one bits and a closing zero,
      // except at 20; for example 9 becomes 111 11 0.
      for (unsigned k = 7; k < len; ++k) bits.Put(1, 1);
      if (len < 20) bits.Put(0, 1);
    }
    // The 2-bit run follows the zeroRunAfter-th length, which matches the reader's special index.
    if (static_cast<int>(i + 1) == zeroRunAfter) bits.Put(zeroRun, 2);
  }
}

}  // namespace kq::test
