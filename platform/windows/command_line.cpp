/*
 * Builds Windows command lines so the receiving runtime splits them back into the same arguments.
 */
#include "command_line.h"

#include "wide.h"

namespace platform {

std::wstring quote_argument(const std::wstring& arg) {
  // An empty argument must still be quoted as "", or it would vanish.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // For example, a\"b becomes a\\\"b: the backslash is doubled and one more escapes the quote.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  // For example, "C:\my dir\" ends as "C:\my dir\\", so the closing quote stays unescaped.
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

std::optional<std::wstring> quoted_arguments(const std::vector<std::string>& args) {
  std::wstring out;
  for (const std::string& arg : args) {
    std::optional<std::wstring> wide = widen_strict(arg);
    if (!wide || wide->find(L'\0') != std::wstring::npos) return std::nullopt;
    if (!out.empty()) out.push_back(L' ');
    out += quote_argument(*wide);
  }
  return out;
}

}  // namespace platform
