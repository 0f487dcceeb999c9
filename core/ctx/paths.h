// The data folder layout, the one atomic file write, the checked join that
// keeps outside names inside their folder, and the clock. Paths is built once
// at start and read-only afterwards; everything here is safe on any thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ctx/result.h"

namespace tolvane {

namespace fs = std::filesystem;

struct Paths {
  fs::path root, instances, versions, libraries, assets, runtimes;

  static Paths make(fs::path root);
  // Creates the six folders in order; the first failure is "creating {}".
  Status create_dirs() const;
};

// Creates the target's folder when missing, writes the bytes to the target's
// sibling with the extension "tmp", then moves it over the target. Two
// writes of one target never interleave. With a mode, the temporary file
// gets it before any byte is written (files that hold secrets: owner read
// and write only).
Status atomic_write(const fs::path& target, std::string_view bytes, std::optional<fs::perms> mode = std::nullopt);
// The sibling that atomic_write goes through: settings.json -> settings.tmp.
fs::path temp_sibling(const fs::path& target);

// Joins a relative name from outside (downloaded JSON, a command, a zip
// entry) below root. Refuses empty names, absolute paths, root names, "..",
// backslashes and NUL: "unsafe path '{}'". On Windows also components that
// the system would read as another name: a trailing "." or space (".. "
// is ".." there) and device names ("CON", "nul.txt", "COM1").
Result<fs::path> safe_join(const fs::path& root, std::string_view relative);
// One path component from outside (an id, a file name): not empty, not "."
// or "..", no separator, NUL or ":" (so no drive-relative "C:x" elsewhere);
// on Windows none of the names safe_join refuses there either.
bool is_safe_component(std::string_view name);
// folder/<name> for such a component: "unsafe path '{}'" otherwise.
Result<fs::path> child_path(const fs::path& folder, std::string_view name);

// Instance ids become folder names: empty ids and ids holding ".", "/", "\"
// or NUL are refused.
bool is_valid_instance_id(std::string_view id);

// Whole seconds since 1970; 0 when the clock reads earlier.
uint64_t unix_now();

// The whole file, or an error naming nothing (callers add their context).
Result<std::string> read_file(const fs::path& path);

// The operating system's message for an error code.
Error os_error(const std::error_code& ec);

// Text and paths meet through these two, never through the ANSI code page
// that std::filesystem's narrow strings use on Windows.
// A path from UTF-8 text (an id, a file name from JSON, a dialog's answer).
// Linux: the bytes as they are, so a name that is not UTF-8 still works.
// Windows: UTF-16, each byte that is not UTF-8 read as U+FFFD.
fs::path path_from_utf8(std::string_view text);
// A path as UTF-8 text, for messages, replies and JSON. Linux: the bytes as
// they are; Windows: UTF-8, an unpaired surrogate shown as U+FFFD.
std::string display(const fs::path& path);

// std::fopen for a path, through the wide calls on Windows; errno on
// failure. "x" (create, fail with EEXIST when the file exists) works there too.
std::FILE* open_file(const fs::path& path, const char* mode);

}  // namespace tolvane
