// Bytes as lower-case hexadecimal text: digests and ids.
#pragma once

#include <cstddef>
#include <string>

namespace tolvane {

inline std::string hex_lower(const unsigned char* bytes, size_t length) {
  static const char kHex[] = "0123456789abcdef";
  std::string out(2 * length, '0');
  for (size_t i = 0; i < length; ++i) {
    out[2 * i] = kHex[bytes[i] >> 4];
    out[2 * i + 1] = kHex[bytes[i] & 15];
  }
  return out;
}

}  // namespace tolvane
