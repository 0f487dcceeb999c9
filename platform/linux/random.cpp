// Random bytes from OpenSSL's generator (seeded and reseeded from getrandom).
#include "platform/random.h"

#include <openssl/rand.h>

#include <algorithm>
#include <climits>

namespace platform {

std::optional<std::string> random_bytes(size_t count) {
  std::string out(count, '\0');
  // RAND_bytes takes an int length: larger requests go in slices.
  for (size_t at = 0; at < count;) {
    const size_t n = std::min<size_t>(count - at, INT_MAX);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data() + at), static_cast<int>(n)) != 1)
      return std::nullopt;
    at += n;
  }
  return out;
}

}  // namespace platform
