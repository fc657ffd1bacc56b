// Builds archive bytes field by field, including malformed ones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/ArchiveFormat.h"

namespace kq::test {

// The optional fields fall back to the data or the name when unset. A test can set a size or a
// name length that disagrees with the bytes to build a malformed entry.
struct RawEntry {
  std::string name;
  std::vector<uint8_t> data;
  uint8_t method = kMethodStored;
  std::optional<int32_t> expandedSize = {};  // default: data.size()
  int32_t checksum = 0;
  int32_t lockFlag = 0;
  std::optional<int32_t> compressedSize = {};  // default: data.size()
  std::optional<int16_t> nameLength = {};      // default: name.size()
};

class ArchiveBuilder {
 public:
  // Build copies exactly three characters of the method id, so the string must hold at least
  // three.
  explicit ArchiveBuilder(std::string methodId = "NON") : methodId_(std::move(methodId)) {}

  ArchiveBuilder& Entry(RawEntry entry) {
    entries_.push_back(std::move(entry));
    return *this;
  }
  // A stored entry with the right checksum.
  ArchiveBuilder& Stored(const std::string& name, const std::vector<uint8_t>& data) {
    // The expanded size is left unset, so it follows data.size(); the checksum is the byte sum of
    // the data.
    return Entry({name, data, kMethodStored, {}, static_cast<int32_t>(ByteSum(data))});
  }
  // The separate flag lets an override of 0 take effect instead of the computed sum.
  ArchiveBuilder& TotalSize(int32_t total) {
    totalOverride_ = total;
    hasTotalOverride_ = true;
    return *this;
  }
  ArchiveBuilder& ArchiveType(uint8_t type) {
    archiveType_ = type;
    return *this;
  }

  std::vector<uint8_t> Build() const {
    ArchiveHeader header;
    header.Signature = kArchiveSignature;
    for (int i = 0; i < 3; ++i) header.MethodId[i] = methodId_[i];
    header.ArchiveType = archiveType_;
    // For example, two entries of 0x7FFFFFFF bytes each sum to 0xFFFFFFFE, which is stored as -2.
    uint32_t total = 0;  // wraps, as a reader's running total does
    for (const auto& e : entries_) total += static_cast<uint32_t>(ExpandedSizeOf(e));
    header.TotalSize = hasTotalOverride_ ? totalOverride_ : static_cast<int32_t>(total);
    const auto headerBytes = header.Serialize();
    std::vector<uint8_t> out(headerBytes.begin(), headerBytes.end());
    for (const auto& e : entries_) {
      EntryHeader record;
      // The name's bytes are written in full whatever nameLength says. A mismatched length moves
      // the point where a reader takes the entry's data to begin.
      record.NameLength = e.nameLength.value_or(static_cast<int16_t>(e.name.size()));
      record.DosDateTime = 0x5A8C6000;
      record.Attributes = 0x20;
      record.ExpandedSize = ExpandedSizeOf(e);
      record.CompressedSize = e.compressedSize.value_or(static_cast<int32_t>(e.data.size()));
      record.Method = e.method;
      record.Checksum = e.checksum;
      record.LockFlag = e.lockFlag;
      const auto bytes = record.Serialize();
      out.insert(out.end(), bytes.begin(), bytes.end());
      out.insert(out.end(), e.name.begin(), e.name.end());
      out.insert(out.end(), e.data.begin(), e.data.end());
    }
    return out;
  }

 private:
  static int32_t ExpandedSizeOf(const RawEntry& e) {
    return e.expandedSize.value_or(static_cast<int32_t>(e.data.size()));
  }

  std::string methodId_;
  uint8_t archiveType_ = kArchiveTypeMulti;
  std::vector<RawEntry> entries_;
  int32_t totalOverride_ = 0;
  bool hasTotalOverride_ = false;
};

}  // namespace kq::test
