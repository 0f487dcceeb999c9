// The entry that lists a program installed for the current user where the
// user removes programs: Windows keeps it in the registry, under the current
// user's Software\Microsoft\Windows\CurrentVersion\Uninstall\<key>; here it
// is the desktop entry "<key>-uninstall.desktop" in the menu folder, named
// "Uninstall ..." and starting the uninstaller. Stateless; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace platform {

struct UninstallEntry {
  std::string key;    // "TolvaneLauncher"; one path component
  std::string title;  // the menu entry's name here ("Uninstall Tolvane"); unused on Windows
  std::string display_name, display_version, publisher;  // UTF-8
  std::filesystem::path install_location;
  std::filesystem::path display_icon;
  std::filesystem::path uninstaller;  // started with uninstall_switch as its one argument
  std::string uninstall_switch;       // "/uninstall"
  bool no_modify = true;
  bool no_repair = true;
  uint32_t estimated_size_kib = 0;
};

// A double quote, the uninstaller's path, a double quote, a space and the switch:
// the registry's UninstallString.
std::string uninstall_string(const UninstallEntry& entry);

// The file that holds the entry in the menu folder (empty on Windows, where the
// registry holds it).
std::filesystem::path uninstall_entry_file(const std::filesystem::path& menu_folder,
                                           const std::string& key);

// Writes the entry with its values in this order: DisplayName, DisplayVersion,
// Publisher, InstallLocation, DisplayIcon, UninstallString, NoModify, NoRepair,
// EstimatedSize. `menu_folder` is known_folder(KnownFolder::Menu), where this
// platform keeps the entry as a file; Windows ignores it. A menu folder that
// is empty or relative is refused (no entry lands in the current folder).
std::error_code write_uninstall_entry(const UninstallEntry& entry,
                                      const std::filesystem::path& menu_folder);

// Removes the entry; one that is not there is no failure.
std::error_code remove_uninstall_entry(const std::string& key,
                                       const std::filesystem::path& menu_folder);

}  // namespace platform
