// The x86 branch filter (BCJ): the 32-bit relative targets of CALL (E8) and
// JMP (E9) instructions become absolute ones on the way into the compressor,
// and relative again on the way out, so that calls to one function look the
// same wherever they are. Positions count from the entry's first byte: each
// executable entry starts a filter of its own, which keeps an entry's bytes
// independent of the entries before it even though the LZMA2 stream runs on.
// Both directions run here so that they cannot drift apart; the conversion is
// the one of the xz and 7-Zip x86 filter, so liblzma's decoder for that filter
// checks it in the tests.
#pragma once

#include <cstdint>
#include <span>

namespace kq::lzma2 {

class X86BranchFilter {
 public:
  enum class Direction { kEncode, kDecode };
  explicit X86BranchFilter(Direction direction) : encode_(direction == Direction::kEncode) {}

  // Converts the instructions that start in `data` and fit in it whole, in
  // place. Returns how many leading bytes are final; the rest (at most four)
  // are passed again at the front of the next call, or stay as they are at
  // the entry's end.
  size_t Convert(std::span<uint8_t> data) {
    if (data.size() < 5) return 0;
    const size_t last = data.size() - 5;  // the last byte an opcode may be at
    size_t i = 0;
    while (i <= last) {
      if ((data[i] & 0xFE) != 0xE8) {
        ++i;
        continue;
      }
      const uint32_t at = position_ + static_cast<uint32_t>(i);
      ShiftHistory(at - lastOpcode_);
      lastOpcode_ = at;
      const uint8_t top = data[i + 4];
      if (IsSignByte(top) && (recent_ >> 1) < 0x10 && kConvertible[(recent_ >> 1) & 7]) {
        StoreTarget(&data[i + 1], Target(LoadLE(&data[i + 1]), at + 5));
        recent_ = 0;
        i += 5;
      } else {
        recent_ |= 1;
        if (IsSignByte(top)) recent_ |= 0x10;
        ++i;
      }
    }
    position_ += static_cast<uint32_t>(i);
    return i;
  }

 private:
  static bool IsSignByte(uint8_t b) { return b == 0x00 || b == 0xFF; }
  static uint32_t LoadLE(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  }
  // The top byte becomes a sign extension of bit 24.
  static void StoreTarget(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = (v >> 24 & 1) != 0 ? 0xFF : 0x00;
  }

  // Ages the record of unconverted opcodes among the last bytes by `distance`
  // bytes; one further than four bytes back forgets them all.
  void ShiftHistory(uint32_t distance) {
    if (distance > 5) {
      recent_ = 0;
      return;
    }
    for (uint32_t k = 0; k < distance; ++k) recent_ = (recent_ & 0x77) << 1;
  }

  // The converted operand; when an unconverted opcode byte lies within it,
  // the conversion repeats until that byte no longer looks like one.
  uint32_t Target(uint32_t operand, uint32_t next) const {
    uint32_t v = encode_ ? operand + next : operand - next;
    while (recent_ != 0) {
      const uint32_t shift = 24 - 8 * kOverlapByte[(recent_ >> 1) & 7];
      if (!IsSignByte(static_cast<uint8_t>(v >> shift))) break;
      operand = v ^ ((1u << shift << 8) - 1);
      v = encode_ ? operand + next : operand - next;
    }
    return v;
  }

  static constexpr bool kConvertible[8] = {true, true, true, false, true, false, false, false};
  static constexpr uint32_t kOverlapByte[8] = {0, 1, 2, 2, 3, 3, 3, 3};

  bool encode_;
  uint32_t position_ = 0;
  uint32_t lastOpcode_ = 0u - 5;
  uint32_t recent_ = 0;
};

}  // namespace kq::lzma2
