// Inputs for the LZH1 tests: reproducible random bytes, text, runs, and a
// real 32-bit Windows DLL when the machine has one.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kq::lzh1test {

inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out(n);
  for (auto& b : out) b = static_cast<uint8_t>(rng() >> 24);
  return out;
}

// Word salad with punctuation and line breaks: text-like statistics.
inline std::vector<uint8_t> TextBytes(size_t n, uint32_t seed) {
  static const char* const kWords[] = {
      "the",     "archive", "entry",  "window",  "of",       "and",     "a",
      "decoder", "symbol",  "tree",   "weight",  "setup",    "install", "to",
      "match",   "offset",  "length", "is",      "in",       "program", "files",
      "Windows", "engine",  "launch", "payload", "checksum", "key",     "stream"};
  std::mt19937 rng(seed);
  std::string text;
  while (text.size() < n) {
    text += kWords[rng() % std::size(kWords)];
    const uint32_t r = rng() % 16;
    text += r == 0 ? ".\n" : r == 1 ? ", " : " ";
  }
  text.resize(n);
  return {text.begin(), text.end()};
}

// Runs of random bytes with random lengths, some longer than a match.
inline std::vector<uint8_t> RunBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  while (out.size() < n) out.insert(out.end(), 1 + rng() % 200, static_cast<uint8_t>(rng()));
  out.resize(n);
  return out;
}

inline std::optional<std::vector<uint8_t>> WindowsDll() {
  for (const char* path : {"/usr/lib/i386-linux-gnu/wine/i386-windows/aclui.dll",
                           "/usr/lib/i386-linux-gnu/wine/i386-windows/acledit.dll"}) {
    std::ifstream file(path, std::ios::binary);
    if (file) return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
  }
  return std::nullopt;
}

}  // namespace kq::lzh1test
