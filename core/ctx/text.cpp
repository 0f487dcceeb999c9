#include "ctx/text.h"

#include <array>

namespace tolvane {
namespace {

// The White_Space characters as UTF-8 byte sequences. Each begins with a
// byte that never continues a sequence, so a match at either end of valid
// UTF-8 text is always a whole character.
constexpr std::array<std::string_view, 25> kWhiteSpace = {
    " ",            "\t",           "\n",           "\v",           "\f",           "\r",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80"};

size_t white_space_before_end(std::string_view text) {
  for (std::string_view sp : kWhiteSpace) {
    if (text.ends_with(sp)) return sp.size();
  }
  return 0;
}

}  // namespace

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

size_t white_space_at(std::string_view text, size_t at) {
  if (at >= text.size()) return 0;
  std::string_view rest = text.substr(at);
  for (std::string_view sp : kWhiteSpace) {
    if (rest.starts_with(sp)) return sp.size();
  }
  return 0;
}

std::string trim_white_space(std::string_view text) {
  while (size_t n = white_space_at(text, 0)) text.remove_prefix(n);
  while (size_t n = white_space_before_end(text)) text.remove_suffix(n);
  return std::string(text);
}

}  // namespace tolvane
