#include "ctx/base64.h"

#include <openssl/evp.h>

#include <algorithm>

namespace tolvane {
namespace {

// OpenSSL's block functions take an int length; longer inputs go through in
// slices of whole groups (3 bytes become 4 characters).
constexpr size_t kSliceBytes = size_t{3} << 20;
constexpr size_t kSliceChars = size_t{4} << 20;

bool in_alphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  // One spare byte for the NUL that EVP_EncodeBlock writes after its text.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  auto* to = reinterpret_cast<unsigned char*>(out.data());
  for (size_t at = 0; at < bytes.size(); at += kSliceBytes) {
    size_t n = std::min(kSliceBytes, bytes.size() - at);
    to += EVP_EncodeBlock(to, reinterpret_cast<const unsigned char*>(bytes.data() + at),
                          static_cast<int>(n));
  }
  out.pop_back();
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
  // EVP_DecodeBlock skips white space, takes "=" anywhere and keeps the
  // padding's zero bytes, so the text is checked here and the padding counted.
  const Error bad("invalid Base64 text");
  if (text.size() % 4 != 0) return bad;
  size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  if (!std::all_of(text.begin(), text.end() - padding, in_alphabet)) return bad;

  std::string out(text.size() / 4 * 3, '\0');
  auto* to = reinterpret_cast<unsigned char*>(out.data());
  for (size_t at = 0; at < text.size(); at += kSliceChars) {
    size_t n = std::min(kSliceChars, text.size() - at);
    int written = EVP_DecodeBlock(to, reinterpret_cast<const unsigned char*>(text.data() + at),
                                  static_cast<int>(n));
    if (written < 0) return bad;
    to += written;
  }
  out.resize(out.size() - padding);
  return out;
}

}  // namespace tolvane
