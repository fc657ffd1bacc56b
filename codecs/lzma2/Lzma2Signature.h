// The signature at the start of every entry of the custom method: which
// coding follows and its settings. Writer and reader both go through here, so
// a coding added later gets a number of its own and a reader refuses one it
// does not know before it takes any memory.
//
//   byte 0-1  'K' 'C'    magic
//   byte 2    coding     1: LZMA2, one stream chained across the entries
//   byte 3    dictionary the LZMA2 dictionary-size byte (size below)
//   byte 4    flags      bit 0: the content went through the x86 branch filter
//                        bit 1: the stream starts here (else it goes on from
//                               the previous entry of this coding)
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kq::lzma2 {

inline constexpr size_t kSignatureSize = 5;
inline constexpr uint8_t kMagic[2] = {'K', 'C'};
inline constexpr uint8_t kCodingLzma2Chain = 1;
inline constexpr uint8_t kFlagX86 = 0x01;
inline constexpr uint8_t kFlagStartsStream = 0x02;

// The largest dictionary a reader takes, and the largest a writer picks.
inline constexpr uint32_t kLargestDictionary = 64u << 20;
inline constexpr uint32_t kDefaultDictionary = 32u << 20;

// An LZMA2 dictionary-size byte's size: 2 or 3 times a power of two, from
// 4 KiB; nothing for a byte above 39.
constexpr std::optional<uint32_t> DictionarySize(uint8_t byte) {
  if (byte > 39) return std::nullopt;
  return (2u | (byte & 1u)) << (byte / 2 + 11);
}

// The smallest dictionary-size byte whose size holds `bytes` (at most
// kLargestDictionary's byte).
constexpr uint8_t DictionaryByteFor(uint64_t bytes) {
  uint8_t byte = 0;
  while (*DictionarySize(byte) < bytes && *DictionarySize(byte) < kLargestDictionary) ++byte;
  return byte;
}

struct Signature {
  uint8_t dictionaryByte = 0;
  bool x86 = false;
  bool startsStream = false;

  std::array<uint8_t, kSignatureSize> Serialize() const {
    return {kMagic[0], kMagic[1], kCodingLzma2Chain, dictionaryByte,
            static_cast<uint8_t>((x86 ? kFlagX86 : 0) | (startsStream ? kFlagStartsStream : 0))};
  }
};

// How a listing names the coding of a custom entry whose data starts with
// `head`: "LZMA2", "LZMA2+x86", or the method's ID for data of another coding.
inline std::string CodingLabel(std::span<const uint8_t> head) {
  if (head.size() < kSignatureSize || head[0] != kMagic[0] || head[1] != kMagic[1] ||
      head[2] != kCodingLzma2Chain) {
    return "CUS";
  }
  return (head[4] & kFlagX86) != 0 ? "LZMA2+x86" : "LZMA2";
}

// Reads a signature; raises ECustomCodingError (Lzma2ChainDecoder.h) saying
// what is wrong: not this method's data, an unknown coding or flag, or a
// dictionary over kLargestDictionary.
Signature ParseSignature(std::span<const uint8_t, kSignatureSize> bytes);

}  // namespace kq::lzma2
