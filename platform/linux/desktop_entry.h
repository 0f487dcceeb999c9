// Desktop entries (the freedesktop.org desktop entry format, version 1.5):
// the escaping of their values and the whole-file write. Shared by the shortcuts
// and the uninstall entry on this platform; stateless.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace platform::desktop_entry {

// A value of type string: backslash, line feed, tab and carriage return
// become \\, \n, \t and \r; a leading space \s (readers strip it otherwise).
std::string escape_string(std::string_view text);

// The Exec key's value for a program and its arguments, ready for the file.
// The program is always quoted, an argument only when it holds a reserved
// character; inside the quotes ", `, $ and \ get a backslash. % doubles
// everywhere (a single one starts a field code). The result then gets the
// string escapes above, as every Exec value does.
std::string exec_value(const std::string& program, const std::vector<std::string>& args);

using Keys = std::vector<std::pair<std::string, std::string>>;

// "[Desktop Entry]" and one "key=value" line per pair, in order; the values
// are written as given (callers escape them).
std::string render(const Keys& keys);

// Writes the text to the file's sibling with the extension "tmp" (opened
// without following links), sets the mode, closes, then renames it over the
// file. Every step is checked; on failure the sibling is removed.
std::error_code write_whole(const std::filesystem::path& file, std::string_view text,
                            std::filesystem::perms mode);

}  // namespace platform::desktop_entry
