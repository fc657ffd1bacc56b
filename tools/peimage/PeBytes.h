// Little-endian fields of Windows image structures: bounds-checked reads from
// a byte span, and a growing buffer to lay new structures out in.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "runtime/Exception.h"

namespace kq {

// A Windows image (or a file that goes into one) that the build step cannot
// read or change as asked.
class EImageFormatError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EImageFormatError"; }
};

// Reads fields of a byte span; a read past its end raises EImageFormatError
// with `what` naming the structure.
class ByteReader {
 public:
  ByteReader(std::span<const uint8_t> bytes, std::string what)
      : bytes_(bytes), what_(std::move(what)) {}

  size_t Size() const { return bytes_.size(); }
  bool Fits(uint64_t at, uint64_t length) const {
    return at <= bytes_.size() && length <= bytes_.size() - at;
  }
  void Require(uint64_t at, uint64_t length) const {
    if (!Fits(at, length)) throw EImageFormatError(what_ + " is cut short");
  }
  uint8_t U8(uint64_t at) const { return bytes_[Checked(at, 1)]; }
  uint16_t U16(uint64_t at) const {
    const size_t i = Checked(at, 2);
    return static_cast<uint16_t>(bytes_[i] | bytes_[i + 1] << 8);
  }
  uint32_t U32(uint64_t at) const {
    const size_t i = Checked(at, 4);
    return uint32_t{bytes_[i]} | uint32_t{bytes_[i + 1]} << 8 | uint32_t{bytes_[i + 2]} << 16 |
           uint32_t{bytes_[i + 3]} << 24;
  }
  std::span<const uint8_t> Bytes(uint64_t at, uint64_t length) const {
    return bytes_.subspan(Checked(at, length), static_cast<size_t>(length));
  }

 private:
  // The index of `at` once the range is known to lie inside the bytes.
  size_t Checked(uint64_t at, uint64_t length) const {
    Require(at, length);
    return static_cast<size_t>(at);
  }

  std::span<const uint8_t> bytes_;
  std::string what_;
};

inline void Store16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
  b[at] = static_cast<uint8_t>(v);
}
inline void Store32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b.at(at + 3) = static_cast<uint8_t>(v >> 24);
  for (int i = 0; i < 3; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Appends little-endian fields.
class ByteWriter {
 public:
  size_t Size() const { return bytes_.size(); }
  void U16(uint32_t v) {
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void Append(std::span<const uint8_t> data) {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
  }
  void Text16(const std::u16string& text) {
    for (char16_t c : text) U16(c);
  }
  void AlignTo(size_t alignment) {
    while (bytes_.size() % alignment != 0) bytes_.push_back(0);
  }
  void Patch16(size_t at, uint32_t v) { Store16(bytes_, at, v); }
  void Patch32(size_t at, uint32_t v) { Store32(bytes_, at, v); }
  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace kq
