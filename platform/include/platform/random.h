// Bytes from the system's secure random source (Linux: OpenSSL's generator,
// seeded by the kernel; Windows: the system-preferred BCrypt generator). For
// secrets and ids; stateless for the caller, safe on any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

// `count` random bytes, or nothing when the source cannot give them.
std::optional<std::string> random_bytes(size_t count);

}  // namespace platform
