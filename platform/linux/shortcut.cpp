/*
 * Writes an application shortcut as a .desktop file named after the shortcut, whose keys come from
 * the Shortcut's fields and are rendered and written whole by desktop_entry.
 */
#include "platform/shortcut.h"

#include "desktop_entry.h"

namespace platform {

namespace fs = std::filesystem;

fs::path shortcut_file(const fs::path& folder, std::string_view name) {
  return folder / (std::string(name) + ".desktop");
}

std::error_code write_shortcut(const fs::path& file, const Shortcut& shortcut) {
  using desktop_entry::escape_string;
  // Each category gets its own trailing semicolon, so {"Game", "Network"} becomes "Game;Network;".
  std::string categories;
  for (const std::string& category : shortcut.categories) categories += category + ';';
  desktop_entry::Keys keys = {
      {"Type", "Application"},
      {"Name", escape_string(shortcut.name)},
      {"Comment", escape_string(shortcut.comment)},
      {"Exec", desktop_entry::exec_value(shortcut.target.string(), {})},
      {"Path", escape_string(shortcut.working_dir.string())},
      {"Terminal", "false"},
  };
  // The Categories key is written only when at least one category was given.
  if (!categories.empty()) keys.emplace_back("Categories", escape_string(categories));
  // The mode is 0755, so the owner may run the entry and everyone may read it.
  return desktop_entry::write_whole(file, desktop_entry::render(keys),
                                    fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
}

}  // namespace platform
