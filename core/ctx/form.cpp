/*
 * Percent-encodes text for URL path segments and for form bodies, and decodes a form back into
 * ordered key and value pairs. url_segment keeps unreserved characters and "+", form_value also
 * writes a space as "+", form_encode joins encoded pairs with "&" and "=", and form_decode splits
 * on those and unescapes each side.
 */
#include "ctx/form.h"

#include "ctx/json.h"

namespace tolvane {
namespace {

const char kHex[] = "0123456789ABCDEF";

// ASCII letters and digits only, with no locale, so every byte of 0x80 and above is escaped.
bool alnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Upper-case hex, for example "/" (0x2F) becomes "%2F".
void percent(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

}  // namespace

std::string url_segment(std::string_view value) {
  std::string out;
  for (char ch : value) {
    unsigned char c = static_cast<unsigned char>(ch);
    // A space becomes "%20" here, so "a b" gives "a%20b", while a literal "+" stays.
    if (alnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '+') {
      out += ch;
    } else {
      percent(out, c);
    }
  }
  return out;
}

std::string form_value(std::string_view value) {
  std::string out;
  for (char ch : value) {
    unsigned char c = static_cast<unsigned char>(ch);
    // Here "~" is escaped ("%7E") and a space becomes "+", so "a b/c" gives "a+b%2Fc".
    if (alnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      percent(out, c);
    }
  }
  return out;
}

std::string form_encode(const FormPairs& pairs) {
  std::string out;
  for (const auto& [key, value] : pairs) {
    if (!out.empty()) out += '&';
    out += form_value(key);
    out += '=';
    out += form_value(value);
  }
  return out;
}

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string form_unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return lossy_utf8(out);
}

}  // namespace

FormPairs form_decode(std::string_view text) {
  FormPairs out;
  while (!text.empty()) {
    size_t amp = text.find('&');
    std::string_view piece = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    // Empty pieces, as in "a=1&&b=2" or a trailing "&", are skipped; duplicate keys are kept in
    // order.
    if (piece.empty()) continue;
    size_t eq = piece.find('=');
    // Only the first "=" splits, so "a=b=c" gives key "a" and value "b=c"; a piece with no "="
    // gets an empty value.
    std::string_view key = piece.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    out.emplace_back(form_unescape(key), form_unescape(value));
  }
  return out;
}

}  // namespace tolvane
