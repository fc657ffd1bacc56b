#include "tests/support/LhaFile.h"

#include <stdexcept>
#include <string>

namespace kq::test {
namespace {

constexpr uint32_t kDosTime = 0x5B8C6000;   // 2025-12-12 12:00:00 in MS-DOS packed form
constexpr uint32_t kUnixTime = 1765540800;  // the same moment in seconds since 1970
constexpr uint8_t kAttributeArchive = 0x20;

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
// Byte by byte: GCC 12 reports false bounds errors for range inserts into a
// freshly resized vector.
void PutText(std::vector<uint8_t>& out, const std::string& text) {
  for (char c : text) out.push_back(static_cast<uint8_t>(c));
}
void Set16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

class Reader {
 public:
  Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  void Need(size_t at, size_t n) const {
    if (at > bytes_.size() || bytes_.size() - at < n)
      throw std::runtime_error("LHA header cut short");
  }
  uint8_t U8(size_t at) const {
    Need(at, 1);
    return bytes_[at];
  }
  uint32_t U16(size_t at) const { return U8(at) | uint32_t{U8(at + 1)} << 8; }
  uint32_t U32(size_t at) const { return U16(at) | U16(at + 2) << 16; }
  std::string Text(size_t at, size_t n) const {
    Need(at, n);
    return std::string(bytes_.begin() + at, bytes_.begin() + at + n);
  }
  std::span<const uint8_t> Bytes(size_t at, size_t n) const {
    Need(at, n);
    return bytes_.subspan(at, n);
  }
  size_t Size() const { return bytes_.size(); }

 private:
  std::span<const uint8_t> bytes_;
};

// Walks a chain of extended headers starting with size `size` at `at`; each
// is a type byte, its data and the size of the next one. Picks up the file
// name and returns the total length of the chain.
size_t ReadExtendedHeaders(const Reader& r, size_t at, uint32_t size, std::string& name) {
  size_t total = 0;
  while (size != 0) {
    if (size < 3) throw std::runtime_error("LHA extended header too short");
    const uint8_t type = r.U8(at);
    if (type == 0x01) name = r.Text(at + 1, size - 3);
    const uint32_t next = r.U16(at + size - 2);
    at += size;
    total += size;
    size = next;
  }
  return total;
}

}  // namespace

uint16_t LhaCrc16(std::span<const uint8_t> bytes, uint16_t crc) {
  for (uint8_t b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k)
      crc = static_cast<uint16_t>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
  }
  return crc;
}

std::vector<uint8_t> WriteLhaArchive(const LhaEntry& entry) {
  if (entry.method.size() != 5) throw std::invalid_argument("LHA method must be 5 characters");
  const auto packed = static_cast<uint32_t>(entry.data.size());
  std::vector<uint8_t> h;
  if (entry.headerLevel == 0) {
    if (entry.name.size() > 255 - 22) throw std::invalid_argument("LHA name too long");
    h.resize(2);  // header size and checksum, set below
    PutText(h, entry.method);
    Put32(h, packed);
    Put32(h, entry.originalSize);
    Put32(h, kDosTime);
    h.push_back(kAttributeArchive);
    h.push_back(0);  // level
    h.push_back(static_cast<uint8_t>(entry.name.size()));
    PutText(h, entry.name);
    Put16(h, entry.crc);
    h[0] = static_cast<uint8_t>(h.size() - 2);
    uint8_t sum = 0;
    for (size_t i = 2; i < h.size(); ++i) sum = static_cast<uint8_t>(sum + h[i]);
    h[1] = sum;
  } else if (entry.headerLevel == 2) {
    h.resize(2);  // total header size, set below
    PutText(h, entry.method);
    Put32(h, packed);
    Put32(h, entry.originalSize);
    Put32(h, kUnixTime);
    h.push_back(kAttributeArchive);
    h.push_back(2);  // level
    Put16(h, entry.crc);
    h.push_back('U');  // operating system
    Put16(h, 5);       // the common header that follows
    h.push_back(0x00);
    const size_t headerCrcAt = h.size();
    Put16(h, 0);
    Put16(h, static_cast<uint32_t>(3 + entry.name.size()));
    h.push_back(0x01);
    PutText(h, entry.name);
    Put16(h, 0);  // no further extended header
    // A size whose low byte is 0 would read as the end mark to level-0 readers.
    if ((h.size() & 0xFF) == 0) h.push_back(0);
    Set16(h, 0, static_cast<uint32_t>(h.size()));
    Set16(h, headerCrcAt, LhaCrc16(h));
  } else {
    throw std::invalid_argument("LHA header level must be 0 or 2");
  }
  h.insert(h.end(), entry.data.begin(), entry.data.end());
  h.push_back(0);  // end of archive
  return h;
}

std::vector<uint8_t> MakeLhaArchive(const std::string& method, const std::string& name,
                                    std::span<const uint8_t> original,
                                    std::vector<uint8_t> compressed, int headerLevel) {
  LhaEntry e;
  e.method = method;
  e.name = name;
  e.headerLevel = headerLevel;
  e.originalSize = static_cast<uint32_t>(original.size());
  e.crc = LhaCrc16(original);
  e.data = std::move(compressed);
  return WriteLhaArchive(e);
}

std::vector<LhaEntry> ReadLhaArchive(std::span<const uint8_t> archive) {
  const Reader r(archive);
  std::vector<LhaEntry> entries;
  size_t at = 0;
  while (at < r.Size() && r.U8(at) != 0) {
    LhaEntry e;
    e.headerLevel = r.U8(at + 20);
    e.method = r.Text(at + 2, 5);
    uint32_t packed = r.U32(at + 7);
    e.originalSize = r.U32(at + 11);
    size_t dataAt = 0;
    if (e.headerLevel == 0 || e.headerLevel == 1) {
      const size_t headerLength = r.U8(at) + 2u;
      const uint8_t nameLength = r.U8(at + 21);
      e.name = r.Text(at + 22, nameLength);
      e.crc = static_cast<uint16_t>(r.U16(at + 22 + nameLength));
      dataAt = at + headerLength;
      if (e.headerLevel == 1) {
        // The extended headers follow the base header and count as packed data.
        const size_t ext = ReadExtendedHeaders(r, dataAt, r.U16(dataAt - 2), e.name);
        if (ext > packed) throw std::runtime_error("LHA extended headers exceed the entry");
        dataAt += ext;
        packed -= static_cast<uint32_t>(ext);
      }
    } else if (e.headerLevel == 2) {
      e.crc = static_cast<uint16_t>(r.U16(at + 21));
      ReadExtendedHeaders(r, at + 26, r.U16(at + 24), e.name);
      dataAt = at + r.U16(at);
    } else {
      throw std::runtime_error("unknown LHA header level");
    }
    const auto data = r.Bytes(dataAt, packed);
    e.data.assign(data.begin(), data.end());
    entries.push_back(std::move(e));
    at = dataAt + packed;
  }
  return entries;
}

}  // namespace kq::test
