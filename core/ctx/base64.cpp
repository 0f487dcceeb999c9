#include "ctx/base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace tolvane {
namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each character of the standard alphabet; 64 for any other.
constexpr std::array<uint8_t, 256> kValues = [] {
  std::array<uint8_t, 256> values{};
  values.fill(64);
  for (uint8_t i = 0; i < 64; ++i) values[static_cast<unsigned char>(kStandard[i])] = i;
  return values;
}();

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve(4 * ((bytes.size() + 2) / 3));
  auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])); };
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out += kStandard[group >> 18];
    out += kStandard[(group >> 12) & 63];
    out += kStandard[(group >> 6) & 63];
    out += kStandard[group & 63];
  }
  if (size_t left = bytes.size() - i) {
    uint32_t group = byte(i) << 16 | (left == 2 ? byte(i + 1) << 8 : 0);
    out += kStandard[group >> 18];
    out += kStandard[(group >> 12) & 63];
    out += left == 2 ? kStandard[(group >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string base64url_encode(std::string_view bytes) {
  std::string out = base64_encode(bytes);
  while (!out.empty() && out.back() == '=') out.pop_back();
  std::replace(out.begin(), out.end(), '+', '-');
  std::replace(out.begin(), out.end(), '/', '_');
  return out;
}

Result<std::string> base64_decode(std::string_view text) {
  // Strict: whole groups of four, padding only at the very end (one or two
  // "="), nothing outside the standard alphabet. The bits below the last
  // whole byte of a padded group are not checked.
  const Error bad("invalid Base64 text");
  if (text.size() % 4 != 0) return bad;
  size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  const std::string_view digits = text.substr(0, text.size() - padding);
  if (!std::all_of(digits.begin(), digits.end(),
                   [](char c) { return kValues[static_cast<unsigned char>(c)] < 64; }))
    return bad;

  std::string out;
  out.reserve(digits.size() / 4 * 3 + 2);
  uint32_t group = 0;
  int held = 0;
  for (char c : digits) {
    group = group << 6 | kValues[static_cast<unsigned char>(c)];
    if (++held == 4) {
      out += static_cast<char>(group >> 16);
      out += static_cast<char>(group >> 8);
      out += static_cast<char>(group);
      group = 0;
      held = 0;
    }
  }
  // A padded group: 3 digits carry two bytes, 2 digits one.
  if (held == 3) {
    out += static_cast<char>(group >> 10);
    out += static_cast<char>(group >> 2);
  } else if (held == 2) {
    out += static_cast<char>(group >> 4);
  }
  return out;
}

}  // namespace tolvane
