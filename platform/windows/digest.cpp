// Digests on BCrypt. The algorithm providers are opened once per process and
// kept (opening one costs far more than a hash; BCrypt allows one provider
// to serve hashes on many threads); each Digest owns one hash object.
#include "platform/digest.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <climits>

namespace platform {
namespace {

bool succeeded(NTSTATUS status) {
  return status >= 0;
}

// The provider for the kind, or null when the system has none.
BCRYPT_ALG_HANDLE provider(DigestKind kind) {
  static const BCRYPT_ALG_HANDLE handles[2] = {
      [] {
        BCRYPT_ALG_HANDLE h = nullptr;
        return succeeded(BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA1_ALGORITHM, nullptr, 0))
                   ? h
                   : nullptr;
      }(),
      [] {
        BCRYPT_ALG_HANDLE h = nullptr;
        return succeeded(BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0))
                   ? h
                   : nullptr;
      }(),
  };
  return handles[kind == DigestKind::Sha1 ? 0 : 1];
}

}  // namespace

struct Digest::State {
  DigestKind kind;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool failed = false;
  ~State() {
    if (hash) BCryptDestroyHash(hash);
  }
};

Digest::Digest(DigestKind kind) : state_(std::make_unique<State>()) {
  state_->kind = kind;
  BCRYPT_ALG_HANDLE alg = provider(kind);
  // BCrypt allocates the hash object itself when given none.
  state_->failed =
      !alg || !succeeded(BCryptCreateHash(alg, &state_->hash, nullptr, 0, nullptr, 0, 0));
}

Digest::~Digest() = default;
Digest::Digest(Digest&&) noexcept = default;
Digest& Digest::operator=(Digest&&) noexcept = default;

void Digest::update(std::string_view bytes) {
  if (!state_ || state_->failed) return;
  // BCryptHashData takes a ULONG length: larger pieces go in slices.
  while (!bytes.empty()) {
    const size_t n = std::min<size_t>(bytes.size(), ULONG_MAX);
    auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
    if (!succeeded(BCryptHashData(state_->hash, data, static_cast<ULONG>(n), 0))) {
      state_->failed = true;
      return;
    }
    bytes.remove_prefix(n);
  }
}

std::optional<std::string> Digest::finish() {
  if (!state_ || state_->failed) return std::nullopt;
  std::string out(digest_size(state_->kind), '\0');
  const bool done = succeeded(BCryptFinishHash(state_->hash, reinterpret_cast<PUCHAR>(out.data()),
                                               static_cast<ULONG>(out.size()), 0));
  state_->failed = true;  // spent
  if (!done) return std::nullopt;
  return out;
}

std::optional<std::string> digest(DigestKind kind, std::string_view bytes) {
  Digest d(kind);
  d.update(bytes);
  return d.finish();
}

}  // namespace platform
