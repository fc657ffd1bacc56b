// The custom method's encoder: one LZMA2 stream (liblzma's raw encoder) that
// runs across the entries of an archive in their order, flushed at each
// entry's end so that every entry has bytes of its own while the dictionary
// carries over. Executable entries go through the x86 branch filter first,
// from their own first byte. Each entry's data starts with the signature of
// codecs/lzma2/Lzma2Signature.h. Memory stays bounded: content goes in and
// data comes out piece by piece.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "codecs/lzma2/X86BranchFilter.h"

namespace kq {

struct Lzma2Settings {
  // The dictionary's size; rounded up to one the signature can name.
  uint32_t dictionarySize = 32u << 20;
  // The literal position bits and position bits (xz's lp and pb); pb=0
  // measures smaller on installer payloads (docs/measurements.md).
  uint32_t lp = 0;
  uint32_t pb = 0;
};

// The dictionary for content of `totalBytes`: the smaller of 32 MiB and the
// content, as the signature can name it.
uint32_t Lzma2DictionaryFor(int64_t totalBytes);

class Lzma2ChainEncoder {
 public:
  explicit Lzma2ChainEncoder(const Lzma2Settings& settings);
  ~Lzma2ChainEncoder();
  Lzma2ChainEncoder(const Lzma2ChainEncoder&) = delete;
  Lzma2ChainEncoder& operator=(const Lzma2ChainEncoder&) = delete;

  // Starts an entry; appends its signature to `out`. `x86`: its content is
  // an x86 or x86-64 program.
  void BeginEntry(bool x86, std::vector<uint8_t>& out);
  // Encodes the next piece of the entry's content; appends what comes out.
  void Put(std::span<const uint8_t> content, std::vector<uint8_t>& out);
  // Flushes the stream at the entry's end; appends the rest of its data.
  void EndEntry(std::vector<uint8_t>& out);

 private:
  struct Stream;
  void Encode(std::span<const uint8_t> bytes, bool flush, std::vector<uint8_t>& out);

  std::unique_ptr<Stream> stream_;
  uint8_t dictionaryByte_;
  bool started_ = false;
  std::optional<lzma2::X86BranchFilter> filter_;
  std::vector<uint8_t> held_;  // content the filter has not finished
};

// True for content that starts with the headers of an x86 or x86-64 Windows
// program (the first few KiB suffice).
bool IsX86Image(std::span<const uint8_t> head);

}  // namespace kq
