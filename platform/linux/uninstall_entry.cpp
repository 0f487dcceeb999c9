/*
 * Keeps an uninstall record as a .desktop file in a menu folder, named after the entry's key plus
 * "-uninstall.desktop". Writing and removing both check the folder and the key first, so each acts
 * only on that one file inside the given folder. The file carries a runnable Exec line beside the
 * X-Tolvane- keys that mirror the uninstall values.
 */
#include "platform/uninstall_entry.h"

#include "desktop_entry.h"

namespace platform {

namespace fs = std::filesystem;

std::string uninstall_string(const UninstallEntry& entry) {
  // The uninstaller's path goes in quotes and the switch follows it bare, as in
  // "/opt/app/uninstall" --remove.
  return "\"" + entry.uninstaller.string() + "\" " + entry.uninstall_switch;
}

fs::path uninstall_entry_file(const fs::path& menu_folder, const std::string& key) {
  return menu_folder / (key + "-uninstall.desktop");
}

namespace {

// The folder must name a place of its own: an empty or relative one would put
// the entry in, or remove it from, whatever the current folder is.
std::error_code check_folder(const fs::path& menu_folder, const std::string& key) {
  if (menu_folder.empty() || menu_folder.is_relative()) {
    return std::make_error_code(std::errc::no_such_file_or_directory);
  }
  // A key holding a slash, such as "a/b", would name a file in another folder; empty, "." and ".."
  // are refused too.
  if (key.empty() || key.find('/') != std::string::npos || key == "." || key == "..") {
    return std::make_error_code(std::errc::invalid_argument);
  }
  return {};
}

}  // namespace

std::error_code write_uninstall_entry(const UninstallEntry& entry, const fs::path& menu_folder) {
  if (std::error_code ec = check_folder(menu_folder, entry.key)) return ec;
  using desktop_entry::escape_string;
  // Booleans are stored as "1" or "0".
  auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
  // The registry's nine values, in its order, where Windows keeps them.
  desktop_entry::Keys keys = {
      {"Type", "Application"},
      {"Name", escape_string(entry.title)},
      {"Exec", desktop_entry::exec_value(entry.uninstaller.string(), {entry.uninstall_switch})},
      {"X-Tolvane-DisplayName", escape_string(entry.display_name)},
      {"X-Tolvane-DisplayVersion", escape_string(entry.display_version)},
      {"X-Tolvane-Publisher", escape_string(entry.publisher)},
      {"X-Tolvane-InstallLocation", escape_string(entry.install_location.string())},
      {"X-Tolvane-DisplayIcon", escape_string(entry.display_icon.string())},
      {"X-Tolvane-UninstallString", escape_string(uninstall_string(entry))},
      {"X-Tolvane-NoModify", flag(entry.no_modify)},
      {"X-Tolvane-NoRepair", flag(entry.no_repair)},
      {"X-Tolvane-EstimatedSize", std::to_string(entry.estimated_size_kib)},
  };
  // The mode is 0644, unlike a shortcut's, so the record is not executable.
  return desktop_entry::write_whole(uninstall_entry_file(menu_folder, entry.key),
                                    desktop_entry::render(keys),
                                    fs::perms::owner_read | fs::perms::owner_write |
                                        fs::perms::group_read | fs::perms::others_read);
}

std::error_code remove_uninstall_entry(const std::string& key, const fs::path& menu_folder) {
  if (std::error_code ec = check_folder(menu_folder, key)) return ec;
  std::error_code ec;
  // A file that is already gone leaves ec clear, so removing a missing entry succeeds.
  fs::remove(uninstall_entry_file(menu_folder, key), ec);
  return ec;
}

}  // namespace platform
