// Writes bit fields most significant bit first, as the lh5 decoder reads them.
#pragma once

#include <cstdint>
#include <vector>

namespace kq::lh5 {

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}

  // Appends the low `n` (0..32) bits of `value`.
  void Put(uint32_t value, unsigned n) {
    if (n == 0) return;
    acc_ = acc_ << n | (value & ((uint64_t{1} << n) - 1));
    count_ += n;
    while (count_ >= 8) {
      count_ -= 8;
      out_.push_back(static_cast<uint8_t>(acc_ >> count_));
    }
  }
  // Bits written so far.
  uint64_t BitCount() const { return uint64_t{out_.size()} * 8 + count_; }
  // Pads the last byte with zero bits.
  void Flush() {
    if (count_ > 0) Put(0, 8 - count_);
  }

 private:
  std::vector<uint8_t>& out_;
  uint64_t acc_ = 0;
  unsigned count_ = 0;
};

}  // namespace kq::lh5
