// Data protection on Linux: AES-256-GCM under one random 32-byte key per
// user, kept in <config folder>/TolvaneLauncher/accounts.key (folder 0700,
// file 0600). The key lives outside the launcher's data folder, so a copied
// or backed-up data folder carries nothing that opens its tokens.
//
// Blob layout: nonce (12 bytes) || ciphertext (as long as the plain bytes) ||
// GCM tag (16 bytes); 28 bytes over the plain length. Every seal draws a
// fresh random nonce: random 96-bit nonces keep one key safe for billions of
// seals, and a launcher makes a few per sign-in.
#include "platform/protect.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "platform/paths.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

// The key bytes, wiped when they go out of scope.
struct Key {
  unsigned char bytes[kKeySize] = {};
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

Sealed failure(std::string message) { return {false, {}, std::move(message)}; }

std::string errno_text(int err) { return std::generic_category().message(err); }

// The first queued OpenSSL error after the action's name; the queue is left
// empty for the next call on this thread.
std::string openssl_failure(const char* action) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  std::string out = std::string(action) + " failed";
  if (code) {
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    out += ": ";
    out += text;
  }
  return out;
}

std::optional<fs::path> key_path() {
  std::optional<fs::path> config = user_config_dir();
  if (!config) return std::nullopt;
  return *config / "TolvaneLauncher" / "accounts.key";
}

// Reading the key file: the key, no file at all, or why it cannot be used.
enum class KeyState { Loaded, Missing, Unusable };

// A key file of any size but 32 bytes is refused and left as it is: it may
// be the only copy of a key that still opens someone's data.
KeyState read_key(const fs::path& path, Key& key, std::string& error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return KeyState::Missing;
    error = "reading key file " + path.string() + ": " + errno_text(errno);
    return KeyState::Unusable;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = "reading key file " + path.string() + ": " + errno_text(errno);
    ::close(fd);
    return KeyState::Unusable;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "key file " + path.string() + " is not a regular file";
    ::close(fd);
    return KeyState::Unusable;
  }
  auto wrong_size = [&](long long size) {
    error = "key file " + path.string() + " holds " + std::to_string(size) + " bytes, expected " +
            std::to_string(kKeySize);
    return KeyState::Unusable;
  };
  if (st.st_size != static_cast<off_t>(kKeySize)) {
    ::close(fd);
    return wrong_size(st.st_size);
  }
  size_t got = 0;
  while (got < kKeySize) {
    ssize_t n = ::read(fd, key.bytes + got, kKeySize - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "reading key file " + path.string() + ": " + errno_text(errno);
      ::close(fd);
      return KeyState::Unusable;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got != kKeySize) return wrong_size(static_cast<long long>(got));
  return KeyState::Loaded;
}

bool write_all(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Publishing a new key: whole, or not at all.
enum class Publish { Done, LostRace, Failed };

// The key is written in full to a private temporary file that no one else
// names, then linked to its final name, which fails when the name exists.
// So a reader sees either no key or all 32 bytes (creating the final name
// with O_EXCL and then writing would show a short key to a racing
// launcher), and of two launchers starting at once exactly one key wins.
Publish publish_key(const fs::path& path, Key& key, std::string& error) {
  const fs::path dir = path.parent_path();
  if (std::error_code ec = create_private_dirs(dir)) {
    error = "creating " + dir.string() + ": " + ec.message();
    return Publish::Failed;
  }
  if (RAND_bytes(key.bytes, kKeySize) != 1) {
    error = openssl_failure("drawing a key");
    return Publish::Failed;
  }
  unsigned char tag[8];
  if (RAND_bytes(tag, sizeof tag) != 1) {
    error = openssl_failure("drawing a key");
    return Publish::Failed;
  }
  char suffix[2 * sizeof tag + 1];
  for (size_t i = 0; i < sizeof tag; ++i) std::snprintf(suffix + 2 * i, 3, "%02x", tag[i]);
  const fs::path tmp = dir / ("accounts.key." + std::to_string(::getpid()) + "." + suffix + ".tmp");

  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "creating key file " + tmp.string() + ": " + errno_text(errno);
    return Publish::Failed;
  }
  bool written = write_all(fd, key.bytes, kKeySize) && ::fsync(fd) == 0;
  int write_errno = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    write_errno = errno;
  }
  if (!written) {
    ::unlink(tmp.c_str());
    error = "writing key file " + tmp.string() + ": " + errno_text(write_errno);
    return Publish::Failed;
  }

  int rc = ::link(tmp.c_str(), path.c_str());
  int link_errno = errno;
  if (rc != 0 && link_errno != EEXIST) {
    // Folders without hard links (some network and FAT mounts) still offer
    // a rename that refuses to replace.
    rc = ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
    link_errno = errno;
  }
  ::unlink(tmp.c_str());
  if (rc == 0) return Publish::Done;
  if (link_errno == EEXIST) return Publish::LostRace;
  error = "creating key file " + path.string() + ": " + errno_text(link_errno);
  return Publish::Failed;
}

// The user's key, made on first use.
bool load_or_create_key(Key& key, std::string& error) {
  std::optional<fs::path> path = key_path();
  if (!path) {
    error = "no configuration folder for the current user";
    return false;
  }
  // A lost race means another launcher's key is now in place and whole; a
  // second miss can only come from someone deleting keys under us.
  for (int attempt = 0; attempt < 3; ++attempt) {
    switch (read_key(*path, key, error)) {
      case KeyState::Loaded:
        return true;
      case KeyState::Unusable:
        return false;
      case KeyState::Missing:
        break;
    }
    switch (publish_key(*path, key, error)) {
      case Publish::Done:
        return true;
      case Publish::Failed:
        return false;
      case Publish::LostRace:
        break;
    }
  }
  error = "key file " + path->string() + " keeps disappearing";
  return false;
}

}  // namespace

Sealed protect(std::string_view plain) {
  if (plain.size() > static_cast<size_t>(INT_MAX) - kNonceSize - kTagSize) return failure("data too large to protect");
  Key key;
  std::string error;
  if (!load_or_create_key(key, error)) return failure(std::move(error));

  std::string blob(kNonceSize + plain.size() + kTagSize, '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(blob.data());
  unsigned char* body = nonce + kNonceSize;
  unsigned char* tag = body + plain.size();
  if (RAND_bytes(nonce, kNonceSize) != 1) return failure(openssl_failure("drawing a nonce"));

  Cipher ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return failure(openssl_failure("sealing"));
  // The GCM nonce length is 12 bytes unless set otherwise.
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes, nonce) != 1)
    return failure(openssl_failure("sealing"));
  int len = 0;
  if (!plain.empty() && EVP_EncryptUpdate(ctx.get(), body, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                                          static_cast<int>(plain.size())) != 1)
    return failure(openssl_failure("sealing"));
  int tail = 0;
  if (EVP_EncryptFinal_ex(ctx.get(), body + len, &tail) != 1) return failure(openssl_failure("sealing"));
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), tag) != 1)
    return failure(openssl_failure("sealing"));
  return {true, std::move(blob), {}};
}

Sealed unprotect(std::string_view blob) {
  if (blob.size() < kNonceSize + kTagSize) return failure("protected data is cut short");
  if (blob.size() > static_cast<size_t>(INT_MAX)) return failure("protected data is too large");
  std::optional<fs::path> path = key_path();
  if (!path) return failure("no configuration folder for the current user");
  Key key;
  std::string error;
  switch (read_key(*path, key, error)) {
    case KeyState::Loaded:
      break;
    case KeyState::Missing:
      return failure("no key file at " + path->string());
    case KeyState::Unusable:
      return failure(std::move(error));
  }

  const auto* nonce = reinterpret_cast<const unsigned char*>(blob.data());
  const unsigned char* body = nonce + kNonceSize;
  const size_t body_size = blob.size() - kNonceSize - kTagSize;
  unsigned char tag[kTagSize];
  std::copy(body + body_size, body + body_size + kTagSize, tag);

  std::string plain(body_size, '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  Cipher ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return failure(openssl_failure("opening"));
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes, nonce) != 1)
    return failure(openssl_failure("opening"));
  int len = 0;
  if (body_size > 0 && EVP_DecryptUpdate(ctx.get(), out, &len, body, static_cast<int>(body_size)) != 1)
    return failure(openssl_failure("opening"));
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag) != 1)
    return failure(openssl_failure("opening"));
  int tail = 0;
  // The tag is checked here; on a mismatch the bytes decrypted so far are
  // wiped rather than handed back.
  if (EVP_DecryptFinal_ex(ctx.get(), out + len, &tail) != 1) {
    ERR_clear_error();
    OPENSSL_cleanse(plain.data(), plain.size());
    return failure("protected data was sealed under another key or is damaged");
  }
  return {true, std::move(plain), {}};
}

}  // namespace platform
