/*
 * Hands out the launcher bytes and size, linked in under two C symbols, as one span.
 */
#include "payload.h"

#include <cstdint>

extern "C" {
extern const unsigned char tolvane_payload[];
extern const uint64_t tolvane_payload_size;
}

namespace setup {

std::span<const std::byte> embeddedPayload() {
  return {reinterpret_cast<const std::byte*>(tolvane_payload),
          static_cast<size_t>(tolvane_payload_size)};
}

}  // namespace setup
