// Constants of the lh5 stream: an LZSS window of 8 KiB whose literals, match
// lengths and offset slots are coded by static canonical Huffman codes that
// are sent at the head of every block.
#pragma once

#include <cstdint>

namespace kq::lh5 {

inline constexpr uint32_t kWindowSize = 8192;
inline constexpr uint32_t kWindowMask = kWindowSize - 1;
inline constexpr uint8_t kWindowFill = 0x20;

// Literal/length alphabet: 0..255 literals, 256..509 match lengths 3..256.
inline constexpr unsigned kMainSymbols = 510;
inline constexpr unsigned kMainCountBits = 9;
inline constexpr unsigned kMainLengthSlots = 511;  // the 9-bit count reaches 511
inline constexpr unsigned kMinMatch = 3;
inline constexpr unsigned kMaxMatch = 256;
inline constexpr unsigned kMatchSymbolBias = 256 - kMinMatch;  // symbol = length + 253

// Length-code alphabet: 0 one zero length, 1 a 4-bit run, 2 a 9-bit run,
// 3..18 a code length of symbol - 2.
inline constexpr unsigned kLengthCodeSymbols = 19;
inline constexpr unsigned kLengthCodeCountBits = 5;
inline constexpr int kLengthCodeZeroRunAfter = 3;  // a 2-bit zero run follows the third length
inline constexpr unsigned kShortZeroRunBase = 3;   // symbol 1: 4-bit value + 3
inline constexpr unsigned kLongZeroRunBase = 20;   // symbol 2: 9-bit value + 20

// Offset-slot alphabet: slot 0 is offset 0, slot j >= 1 covers 2^(j-1) .. 2^j - 1.
inline constexpr unsigned kOffsetSlotSymbols = 14;
inline constexpr unsigned kOffsetSlotCountBits = 4;

inline constexpr unsigned kMaxCodeLength = 16;
inline constexpr unsigned kBlockCountBits = 16;  // a count of 0 stands for 65,536 symbols

}  // namespace kq::lh5
