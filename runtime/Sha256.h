// SHA-256, from the system's implementation: Windows' CNG (bcrypt) in the
// Windows programs, Nettle on the host. Used where a damaged or altered file
// must be told apart with certainty, beyond the archive's additive checksums.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/Stream.h"

namespace kq {

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Add(std::span<const uint8_t> bytes);
  // The digest of everything added; the object then starts afresh.
  Sha256Digest Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// 64 lowercase hexadecimal digits.
std::string DigestText(const Sha256Digest& digest);
// Reads 64 hexadecimal digits (either case); nothing for anything else.
std::optional<Sha256Digest> ParseDigestText(std::string_view text);

// Passes writes on to another stream and hashes what was written.
class DigestStream : public TStream {
 public:
  explicit DigestStream(TStream& inner) : inner_(inner) {}
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t, SeekOrigin) override { return written_; }
  Sha256Digest Finish() { return hash_.Finish(); }

 private:
  TStream& inner_;
  Sha256 hash_;
  int64_t written_ = 0;
};

}  // namespace kq
