// Windows error codes (GetLastError's, and HRESULTs) as std::error_code whose
// message is the system's own text through FormatMessageW, in UTF-8: the
// standard library's system category asks for the ANSI code page's text.
// Stateless; any thread. Internal to the Windows files.
#pragma once

#include <system_error>

namespace platform {

// The category of Win32 error codes: message() from FormatMessageW, and the
// portable conditions (no_such_file_or_directory, ...) of the standard
// library's mapping, so `ec == std::errc::...` holds as it does there.
const std::error_category& windows_category();

std::error_code windows_error(unsigned long code);

// GetLastError() as an error; call it right after the failed call.
std::error_code last_windows_error();

// An HRESULT: one that wraps a Win32 code (FACILITY_WIN32) becomes that code,
// any other failure keeps its value, whose text FormatMessageW also knows.
std::error_code hresult_error(long hr);

}  // namespace platform
