// SHA-1 and SHA-256 digests of bytes, fed whole or in pieces (Linux: OpenSSL's
// libcrypto; Windows: BCrypt). A Digest belongs to one thread at a time; the
// one-shot function is safe on any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class DigestKind { Sha1, Sha256 };

// Length in bytes of a finished digest: 20 for SHA-1, 32 for SHA-256.
constexpr size_t digest_size(DigestKind kind) {
  return kind == DigestKind::Sha1 ? 20 : 32;
}

// An incremental digest: update() any number of times, then finish() once.
class Digest {
 public:
  explicit Digest(DigestKind kind);
  ~Digest();
  Digest(Digest&&) noexcept;
  Digest& operator=(Digest&&) noexcept;

  void update(std::string_view bytes);
  // The raw digest (digest_size bytes), or nothing when the system could not
  // compute it (no such algorithm, a failed step on the way). The Digest is
  // spent afterwards: a further update or finish gives nothing.
  std::optional<std::string> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The raw digest of the bytes, or nothing as for Digest::finish.
std::optional<std::string> digest(DigestKind kind, std::string_view bytes);

}  // namespace platform
