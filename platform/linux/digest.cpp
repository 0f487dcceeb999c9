// Digests on OpenSSL's EVP interface; one EVP_MD_CTX per Digest.
#include "platform/digest.h"

#include <openssl/evp.h>

namespace platform {
namespace {

const EVP_MD* algorithm(DigestKind kind) {
  return kind == DigestKind::Sha1 ? EVP_sha1() : EVP_sha256();
}

}  // namespace

// ctx can stay null when allocation fails, and EVP_MD_CTX_free does nothing with null. failed also
// marks the Digest spent after finish.
struct Digest::State {
  EVP_MD_CTX* ctx = nullptr;
  bool failed = false;
  ~State() { EVP_MD_CTX_free(ctx); }
};

Digest::Digest(DigestKind kind) : state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  // A failed allocation or initialisation is remembered here, so later update and finish calls
  // give nothing instead of touching a bad context.
  state_->failed = !state_->ctx || EVP_DigestInit_ex(state_->ctx, algorithm(kind), nullptr) != 1;
}

Digest::~Digest() = default;
Digest::Digest(Digest&&) noexcept = default;
Digest& Digest::operator=(Digest&&) noexcept = default;

void Digest::update(std::string_view bytes) {
  // A moved-from Digest has no state and ignores updates.
  if (!state_ || state_->failed) return;
  if (EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size()) != 1) state_->failed = true;
}

std::optional<std::string> Digest::finish() {
  if (!state_ || state_->failed) return std::nullopt;
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  const bool done = EVP_DigestFinal_ex(state_->ctx, out, &length) == 1;
  // Set whether or not finishing worked, so a second finish returns nothing.
  state_->failed = true;  // spent
  if (!done) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(out), length);
}

// Hashes in one call with no context kept between calls, so no Digest is needed.
std::optional<std::string> digest(DigestKind kind, std::string_view bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), out, &length, algorithm(kind), nullptr) != 1)
    return std::nullopt;
  return std::string(reinterpret_cast<const char*>(out), length);
}

}  // namespace platform
