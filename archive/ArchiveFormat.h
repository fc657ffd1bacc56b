// The archive's on-disk records and checksum rule; the methods are in
// MethodTable.h. Records are packed little-endian byte layouts; Parse and
// Serialize convert between the bytes and the fields.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <span>

#include "archive/MethodTable.h"

#include "runtime/LittleEndian.h"

namespace kq {

inline constexpr std::array<uint8_t, 5> kArchiveSignature = {0x53, 0x50, 0x49, 0x53, 0x1A};
inline constexpr uint8_t kArchiveTypeMulti = 1;  // caMulti

inline constexpr int32_t kLockNone = 0;
inline constexpr int32_t kLockLocked = 1;
inline constexpr int32_t kLockScrambled = 2;

struct ArchiveHeader {
  static constexpr int32_t kSize = 21;
  using Bytes = std::array<uint8_t, kSize>;

  std::array<uint8_t, 5> Signature{};
  std::array<char, 3> MethodId{};
  int32_t TotalSize = 0;
  uint8_t ArchiveType = 0;
  int32_t Reserved = 0;
  int32_t KeyMarker = 0;

  static ArchiveHeader Parse(const Bytes& b) {
    ArchiveHeader h;
    for (int i = 0; i < 5; ++i) h.Signature[i] = b[i];
    for (int i = 0; i < 3; ++i) h.MethodId[i] = static_cast<char>(b[5 + i]);
    h.TotalSize = detail::LoadLE32(&b[8]);
    h.ArchiveType = b[12];
    h.Reserved = detail::LoadLE32(&b[13]);
    h.KeyMarker = detail::LoadLE32(&b[17]);
    return h;
  }
  Bytes Serialize() const {
    Bytes b{};
    for (int i = 0; i < 5; ++i) b[i] = Signature[i];
    for (int i = 0; i < 3; ++i) b[5 + i] = static_cast<uint8_t>(MethodId[i]);
    detail::StoreLE32(&b[8], static_cast<uint32_t>(TotalSize));
    b[12] = ArchiveType;
    detail::StoreLE32(&b[13], static_cast<uint32_t>(Reserved));
    detail::StoreLE32(&b[17], static_cast<uint32_t>(KeyMarker));
    return b;
  }
};

struct EntryHeader {
  static constexpr int32_t kSize = 25;
  using Bytes = std::array<uint8_t, kSize>;

  int16_t NameLength = 0;
  uint32_t DosDateTime = 0;
  uint16_t Attributes = 0;
  int32_t ExpandedSize = 0;
  int32_t CompressedSize = 0;
  uint8_t Method = 0;
  int32_t Checksum = 0;
  int32_t LockFlag = 0;

  static EntryHeader Parse(const Bytes& b) {
    EntryHeader e;
    e.NameLength = static_cast<int16_t>(b[0] | b[1] << 8);
    e.DosDateTime = static_cast<uint32_t>(detail::LoadLE32(&b[2]));
    e.Attributes = static_cast<uint16_t>(b[6] | b[7] << 8);
    e.ExpandedSize = detail::LoadLE32(&b[8]);
    e.CompressedSize = detail::LoadLE32(&b[12]);
    e.Method = b[16];
    e.Checksum = detail::LoadLE32(&b[17]);
    e.LockFlag = detail::LoadLE32(&b[21]);
    return e;
  }
  Bytes Serialize() const {
    Bytes b{};
    b[0] = static_cast<uint8_t>(NameLength);
    b[1] = static_cast<uint8_t>(static_cast<uint16_t>(NameLength) >> 8);
    detail::StoreLE32(&b[2], DosDateTime);
    b[6] = static_cast<uint8_t>(Attributes);
    b[7] = static_cast<uint8_t>(Attributes >> 8);
    detail::StoreLE32(&b[8], static_cast<uint32_t>(ExpandedSize));
    detail::StoreLE32(&b[12], static_cast<uint32_t>(CompressedSize));
    b[16] = Method;
    detail::StoreLE32(&b[17], static_cast<uint32_t>(Checksum));
    detail::StoreLE32(&b[21], static_cast<uint32_t>(LockFlag));
    return b;
  }
};

// What the records can hold, writer and reader alike. Sizes are signed 32-bit
// numbers: an entry's sizes, the sum of all entries (TotalSize) and so the
// archive itself; a name's length is a signed 16-bit number. A reader ends
// its walk at a negative one.
inline constexpr int64_t kLargestEntry =
    std::numeric_limits<decltype(EntryHeader::ExpandedSize)>::max();
inline constexpr int64_t kLargestArchive =
    std::numeric_limits<decltype(ArchiveHeader::TotalSize)>::max();
inline constexpr size_t kLongestName =
    std::numeric_limits<decltype(EntryHeader::NameLength)>::max();

// The byte sum of expanded content: every byte as 0..255 added into a
// wrapping 32-bit integer.
inline uint32_t ByteSum(std::span<const uint8_t> bytes, uint32_t sum = 0) {
  for (uint8_t b : bytes) sum += b;
  return sum;
}

// The checksum a writer stores: the byte sum, plus the key for a locked entry.
inline int32_t EntryChecksum(uint32_t byteSum, bool locked, int32_t key) {
  return static_cast<int32_t>(locked ? byteSum + static_cast<uint32_t>(key) : byteSum);
}

// XORs data in place with the key's bytes, least significant first, cycled
// from the first byte. Scrambling and descrambling are the same operation.
inline void ScrambleWithKey(std::span<uint8_t> data, int32_t key) {
  uint8_t keyBytes[4];
  detail::StoreLE32(keyBytes, static_cast<uint32_t>(key));
  for (size_t i = 0; i < data.size(); ++i) data[i] ^= keyBytes[i & 3];
}

}  // namespace kq
