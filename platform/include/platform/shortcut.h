// Shortcuts that start a program from the menu or the desktop: shell links
// (.lnk) on Windows, desktop entries (.desktop) here. Stateless; any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {

struct Shortcut {
  std::filesystem::path target;         // the program, absolute
  std::filesystem::path working_dir;    // its folder at start
  std::string name;                     // the title shown (UTF-8)
  std::string comment;                  // description or tooltip (UTF-8)
  std::vector<std::string> categories;  // menu categories where menus group (not on Windows)
};

// The file that holds the shortcut called `name` in `folder`:
// "<name>.lnk" on Windows, "<name>.desktop" here.
std::filesystem::path shortcut_file(const std::filesystem::path& folder, std::string_view name);

// Writes the shortcut whole, then moves it into place over an older one, so a
// reader never sees half a file. Every write, the mode change (0755: desktops
// start only executable entries) and the move are checked; the first failure
// is returned and nothing is left behind but an older shortcut.
std::error_code write_shortcut(const std::filesystem::path& file, const Shortcut& shortcut);

}  // namespace platform
