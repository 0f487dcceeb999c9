/*
 * Converts between UTF-8 and UTF-16 with the system's own conversion calls. Each direction first
 * asks the call for the needed length, then writes into a buffer of exactly that size. The lenient
 * forms pass no error flag and turn any failure into an empty text; the strict forms pass the
 * invalid-character flag and return nothing instead. system_message fetches the system's text for
 * an error code, trims it and puts the subject in place of "%1".
 */
#include "wide.h"

#include <windows.h>

#include <climits>
#include <cstdio>

namespace platform {
namespace {

// Two passes of the same call: without a buffer it returns the count of UTF-16 units needed, and
// with one it writes them. A count that differs on the second pass counts as failure. Empty input
// is answered before any call, so a 0 from the call always means failure.
std::optional<std::wstring> to_wide(std::string_view utf8, DWORD flags) {
  if (utf8.empty()) return std::wstring();
  // The calls take an int length, so a longer text is refused rather than cut short.
  if (utf8.size() > static_cast<size_t>(INT_MAX)) return std::nullopt;
  const int in = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, flags, utf8.data(), in, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring out(static_cast<size_t>(n), L'\0');
  if (MultiByteToWideChar(CP_UTF8, flags, utf8.data(), in, out.data(), n) != n) return std::nullopt;
  return out;
}

std::optional<std::string> to_utf8(std::wstring_view utf16, DWORD flags) {
  if (utf16.empty()) return std::string();
  if (utf16.size() > static_cast<size_t>(INT_MAX)) return std::nullopt;
  const int in = static_cast<int>(utf16.size());
  const int n = WideCharToMultiByte(CP_UTF8, flags, utf16.data(), in, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::nullopt;
  std::string out(static_cast<size_t>(n), '\0');
  if (WideCharToMultiByte(CP_UTF8, flags, utf16.data(), in, out.data(), n, nullptr, nullptr) != n)
    return std::nullopt;
  return out;
}

}  // namespace

// Any failure, including an oversized input, yields an empty text, so the result alone cannot tell
// a failure from an empty input.
std::wstring widen(std::string_view utf8) { return to_wide(utf8, 0).value_or(std::wstring()); }

std::optional<std::wstring> widen_strict(std::string_view utf8) {
  return to_wide(utf8, MB_ERR_INVALID_CHARS);
}

std::string narrow(std::wstring_view utf16) { return to_utf8(utf16, 0).value_or(std::string()); }

std::optional<std::string> narrow_strict(std::wstring_view utf16) {
  return to_utf8(utf16, WC_ERR_INVALID_CHARS);
}

std::string path_utf8(const std::filesystem::path& path) { return narrow(path.native()); }

std::optional<std::filesystem::path> path_from_utf8(std::string_view utf8) {
  std::optional<std::wstring> wide = widen_strict(utf8);
  if (!wide) return std::nullopt;
  return std::filesystem::path(std::move(*wide));
}

// With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address through
// the pointer-to-pointer cast; LocalFree releases it once it has been narrowed. IGNORE_INSERTS
// leaves "%1" in the text for the replacement loop below.
std::string system_message(unsigned long code, std::string_view subject) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring_view text(buffer ? buffer : L"", buffer ? n : 0);
  // Strips trailing line breaks, spaces and full stops: "Access is denied.\r\n" becomes "Access is
  // denied".
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.'))
    text.remove_suffix(1);
  std::string out = narrow(text);
  if (buffer) LocalFree(buffer);
  // The search resumes after the inserted subject, so a subject that itself contains "%1" is not
  // replaced again. With the default subject, "%1 is not a valid Win32 application" becomes "the
  // file is not a valid Win32 application".
  for (size_t at = out.find("%1"); at != std::string::npos; at = out.find("%1", at + subject.size()))
    out.replace(at, 2, subject);
  // Empty when the system has no text for the code or narrowing failed; code 12345 then reads
  // "error 12345".
  if (out.empty()) {
    char fallback[32];
    std::snprintf(fallback, sizeof fallback, "error %lu", code);
    out = fallback;
  }
  return out;
}

}  // namespace platform
