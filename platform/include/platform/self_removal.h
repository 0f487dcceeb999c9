// The running program's own file, and its removal when an uninstaller ends:
// Windows cannot delete a running program, so a hidden helper does it a little
// later; this platform can, so it happens at once as the program's last act.
#pragma once

#include <filesystem>

namespace platform {

// The full path of the running program's file; empty when the system cannot
// tell.
std::filesystem::path own_program_file();

// Removes `file`, but only when it is this running program's own file (not a
// link to it, not another file bearing its name), and then its folder when
// that is empty: files the user put there keep their folder. Call it last,
// after every window and library has been shut down. Failures are ignored.
void remove_self_after_exit(const std::filesystem::path& file);

}  // namespace platform
