#include "ctx/form.h"

namespace tolvane {
namespace {

const char kHex[] = "0123456789ABCDEF";

bool alnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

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

}  // namespace tolvane
