/*
 * Converts digests to and from hexadecimal text, and hashes the bytes a DigestStream passes on.
 */
#include "runtime/Sha256.h"

namespace kq {

std::string DigestText(const Sha256Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest.size() * 2);
  for (uint8_t b : digest) {
    // High nibble first: byte 0xA5 becomes "a5".
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}

std::optional<Sha256Digest> ParseDigestText(std::string_view text) {
  Sha256Digest digest{};
  if (text.size() != digest.size() * 2) return std::nullopt;
  const auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < digest.size(); ++i) {
    const int high = nibble(text[2 * i]);
    const int low = nibble(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    digest[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return digest;
}

int32_t DigestStream::Write(const void* buffer, int32_t count) {
  const int32_t n = inner_.Write(buffer, count);
  // Only bytes the inner stream accepted are hashed and counted; a failed or empty write passes
  // through unhashed. written_ is what Seek reports as the position.
  if (n <= 0) return n;
  hash_.Add({static_cast<const uint8_t*>(buffer), static_cast<size_t>(n)});
  written_ += n;
  return n;
}

}  // namespace kq
