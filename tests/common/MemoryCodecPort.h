// A codec port over memory, with the engine's end-of-input behaviour: once
// the input is used up every read returns 0 and InputExhausted() is true.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace kq {

struct CodecBadDecodeTable : std::runtime_error {
  CodecBadDecodeTable() : std::runtime_error("Bad decode table in archive!") {}
};

class MemoryCodecPort {
 public:
  explicit MemoryCodecPort(std::span<const uint8_t> input, size_t outputLimit = SIZE_MAX)
      : input_(input), outputLimit_(outputLimit) {}

  uint8_t ReadCodecByte() {
    ++readCalls_;
    if (position_ < input_.size()) {
      exhausted_ = false;
      return input_[position_++];
    }
    exhausted_ = true;
    return 0;
  }
  bool InputExhausted() const { return exhausted_; }
  void WriteCodecByte(uint8_t byte) {
    if (output_.size() >= outputLimit_) throw std::length_error("output limit");
    output_.push_back(byte);
  }
  [[noreturn]] void RaiseBadDecodeTable() { throw CodecBadDecodeTable(); }

  const std::vector<uint8_t>& Output() const { return output_; }
  size_t BytesConsumed() const { return position_; }
  size_t ReadCalls() const { return readCalls_; }

 private:
  std::span<const uint8_t> input_;
  size_t position_ = 0;
  size_t readCalls_ = 0;
  bool exhausted_ = false;
  size_t outputLimit_;
  std::vector<uint8_t> output_;
};

}  // namespace kq
