// Random bytes from the system-preferred BCrypt generator (no provider handle).
#include "platform/random.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <climits>

namespace platform {

std::optional<std::string> random_bytes(size_t count) {
  std::string out(count, '\0');
  // BCryptGenRandom takes a ULONG length: larger requests go in slices.
  for (size_t at = 0; at < count;) {
    const size_t n = std::min<size_t>(count - at, ULONG_MAX);
    NTSTATUS status = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data() + at),
                                      static_cast<ULONG>(n), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) return std::nullopt;
    at += n;
  }
  return out;
}

}  // namespace platform
