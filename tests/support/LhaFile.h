// LHA archives for interoperability tests: writes a one-entry archive around
// raw compressed data, and reads the entries of an archive that an LHA tool
// made (header levels 0, 1 and 2).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kq::test {

struct LhaEntry {
  std::string method;  // five characters, such as "-lh5-" or "-lh1-"
  std::string name;
  int headerLevel = 2;
  uint32_t originalSize = 0;
  uint16_t crc = 0;           // CRC-16 of the original data
  std::vector<uint8_t> data;  // the raw compressed bytes
};

// The CRC-16 that LHA stores (reflected polynomial 0xA001, start value 0).
uint16_t LhaCrc16(std::span<const uint8_t> bytes, uint16_t crc = 0);

// An archive that holds `entry` alone (level 0 or 2 header) and the end mark.
std::vector<uint8_t> WriteLhaArchive(const LhaEntry& entry);

// A one-entry archive for `original` compressed as `compressed` by `method`.
std::vector<uint8_t> MakeLhaArchive(const std::string& method, const std::string& name,
                                    std::span<const uint8_t> original,
                                    std::vector<uint8_t> compressed, int headerLevel = 2);

// Every entry of an archive. Throws std::runtime_error on a malformed header.
std::vector<LhaEntry> ReadLhaArchive(std::span<const uint8_t> archive);

}  // namespace kq::test
