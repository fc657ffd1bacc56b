// A codec port that behaves like the expansion engine at its edges: input
// comes in blocks, offered to decoders as held bytes; a block read can be
// cancelled, which leaves the block held with the end flag set; output is
// counted in blocks. It logs each block read (-1), each full output block
// passed on (-2) and every byte written, which is all of the engine's
// behaviour a stream or a progress handler can observe.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "codecs/common/CodecPort.h"

namespace kq::test {

struct BlockPortBadTable : std::runtime_error {
  BlockPortBadTable() : std::runtime_error("bad table") {}
};

class BlockCodecPort {
 public:
  static constexpr size_t kOutputBlock = 100;
  static constexpr size_t kLogLimit = 1 << 21;

  // `cancelBlock` counts block reads from 0; -1 cancels none. Writing more
  // than `outputLimit` bytes throws std::length_error.
  BlockCodecPort(std::span<const uint8_t> input, size_t blockSize, int cancelBlock = -1,
                 size_t outputLimit = SIZE_MAX)
      : input_(input),
        blockSize_(blockSize),
        cancelBlock_(cancelBlock),
        outputLimit_(outputLimit) {}

  uint8_t ReadCodecByte() {
    if (position_ < blockEnd_) return input_[position_++];
    exhausted_ = true;
    if (blockEnd_ == input_.size()) return 0;
    blockEnd_ = std::min(input_.size(), blockEnd_ + blockSize_);
    log.push_back(-1);
    if (blocksRead_++ == cancelBlock_) return 0;
    exhausted_ = false;
    return input_[position_++];
  }
  bool InputExhausted() const { return exhausted_; }
  std::span<const uint8_t> HeldInput() const {
    return input_.subspan(position_, blockEnd_ - position_);
  }
  void TakeHeldInput(size_t n) {
    if (n > blockEnd_ - position_) overTaken = true;
    if (exhausted_) takenWhileExhausted += n;
    position_ += n;
  }
  void WriteCodecByte(uint8_t b) {
    if (written_ == outputLimit_) throw std::length_error("output limit");
    if (log.size() > kLogLimit) throw std::length_error("log limit");
    if (written_ > 0 && written_ % kOutputBlock == 0) log.push_back(-2);
    ++written_;
    log.push_back(b);
  }
  void WriteCodecBytes(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) WriteCodecByte(bytes[i]);
  }
  [[noreturn]] void RaiseBadDecodeTable() { throw BlockPortBadTable(); }

  std::vector<int> log;
  bool overTaken = false;          // took more held bytes than there were
  size_t takenWhileExhausted = 0;  // held bytes taken while the end flag was set

 private:
  std::span<const uint8_t> input_;
  size_t blockSize_;
  int cancelBlock_;
  size_t outputLimit_;
  size_t position_ = 0;
  size_t blockEnd_ = 0;
  int blocksRead_ = 0;
  bool exhausted_ = false;
  size_t written_ = 0;
};
static_assert(HeldInputPort<BlockCodecPort> && BulkOutputPort<BlockCodecPort>);

}  // namespace kq::test
