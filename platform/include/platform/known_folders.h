// The current user's own folders by role, as a program installed for one user
// needs them: home, per-user programs, the menu and the desktop. Stateless
// look-ups; safe on any thread.
#pragma once

#include <filesystem>

namespace platform {

enum class KnownFolder {
  // The user's home (profile) folder.
  Home,
  // Where programs installed for this user alone go with their data (Windows:
  // the local application-data folder; here the XDG data home).
  LocalData,
  // The folder of the program menu's entries (Windows: the Start menu's
  // programs; here <data home>/applications). Created when missing.
  Menu,
  // The desktop (Windows: the shell's; here XDG_DESKTOP_DIR as xdg-user-dir
  // reads it, else ~/Desktop). None when it does not exist or is the home
  // folder itself, which is how xdg-user-dirs says "no desktop".
  Desktop,
};

// An absolute path, or empty when the system names no such folder.
std::filesystem::path known_folder(KnownFolder folder);

}  // namespace platform
