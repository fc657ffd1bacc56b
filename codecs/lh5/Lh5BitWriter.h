// Writes bit fields most significant bit first, as the lh5 decoder reads them.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace kq::lh5 {

// A run of bits as a piece of the stream: `bitCount` bits, most significant
// first, the last byte padded with zero bits.
struct BitString {
  std::vector<uint8_t> bytes;
  uint64_t bitCount = 0;
};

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
  // Appends a run of bits made by another writer.
  void Append(const BitString& bits) {
    const size_t whole = static_cast<size_t>(bits.bitCount / 8);
    if (count_ == 0) {
      out_.insert(out_.end(), bits.bytes.begin(),
                  bits.bytes.begin() + static_cast<std::ptrdiff_t>(whole));
    } else {
      for (size_t i = 0; i < whole; ++i) Put(bits.bytes[i], 8);
    }
    if (const auto rest = static_cast<unsigned>(bits.bitCount % 8))
      Put(bits.bytes[whole] >> (8 - rest), rest);
  }
  // The bits written so far as a run, the writer's bytes moved into it.
  BitString Take() {
    BitString bits;
    bits.bitCount = BitCount();
    Flush();
    bits.bytes = std::move(out_);
    out_.clear();
    acc_ = 0;
    count_ = 0;
    return bits;
  }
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
