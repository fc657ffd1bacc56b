// SHA-256 in the Windows programs, through CNG (bcrypt.dll, a system DLL
// since Windows Vista). Finish makes a new hash object, so the next digest
// starts afresh.
#include <windows.h>
#include <bcrypt.h>

#include "runtime/Exception.h"
#include "runtime/Sha256.h"

namespace kq {
namespace {

[[noreturn]] void RaiseDigestFailure() { Raise<Exception>("SHA-256 is not available on this system"); }

}  // namespace

struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  State() {
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0)
      RaiseDigestFailure();
    NewHash();
  }
  ~State() {
    if (hash) BCryptDestroyHash(hash);
    if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
  }
  void NewHash() {
    if (hash) BCryptDestroyHash(hash);
    hash = nullptr;
    if (BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) < 0) RaiseDigestFailure();
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;

void Sha256::Add(std::span<const uint8_t> bytes) {
  // CNG takes at most 4 GiB - 1 bytes a call; the callers' writes are far smaller.
  if (BCryptHashData(state_->hash, const_cast<PUCHAR>(bytes.data()),
                     static_cast<ULONG>(bytes.size()), 0) < 0)
    RaiseDigestFailure();
}

Sha256Digest Sha256::Finish() {
  Sha256Digest digest;
  if (BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0) < 0)
    RaiseDigestFailure();
  state_->NewHash();
  return digest;
}

}  // namespace kq
