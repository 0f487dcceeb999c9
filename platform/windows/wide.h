// Text at the edge of the Windows calls: UTF-8 inside the program, UTF-16 at
// every wide (W) call and file open, never the ANSI code page. Stateless;
// any thread. Internal to the Windows files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// UTF-8 to UTF-16 for texts that are only shown (titles, messages): a byte
// that is not UTF-8 becomes U+FFFD.
std::wstring widen(std::string_view utf8);

// UTF-8 to UTF-16 where a changed text would change what a call does (paths,
// command lines, registry values): nothing when the input is not UTF-8.
std::optional<std::wstring> widen_strict(std::string_view utf8);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string narrow(std::wstring_view utf16);

// UTF-16 to UTF-8, nothing when the input holds an unpaired surrogate (a
// file name Windows allows that has no UTF-8 spelling).
std::optional<std::string> narrow_strict(std::wstring_view utf16);

// A path's UTF-8 spelling, and a path from UTF-8 (nothing when not UTF-8):
// the library's own narrow conversions are not relied on.
std::string path_utf8(const std::filesystem::path& path);
std::optional<std::filesystem::path> path_from_utf8(std::string_view utf8);

// The system's own text for an error code (GetLastError, WSAGetLastError),
// in UTF-8 without the trailing line break and full stop; "error <code>"
// when the system has none. Texts that name their subject with "%1" ("%1 is
// not a valid Win32 application") get `subject` there.
std::string system_message(unsigned long code, std::string_view subject = "the file");

}  // namespace platform
