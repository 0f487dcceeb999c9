// The install and uninstall work: runInstall puts the launcher it is given
// into a folder, copies the running program there as the uninstaller, adds
// shortcuts and the uninstall entry; runUninstall takes them away again. Both
// run on the setup's worker thread, report through SetupState and end with
// done set, whatever happens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "setup_state.h"

namespace setup {

// Where the work reads and writes besides the install folder. The program's
// entry fills it from the system (systemPlaces); tests hand in their own. A
// folder that is empty or relative stands for "the system names none" and its
// step is skipped, so nothing lands in, or is removed from, the current folder.
struct SetupPlaces {
  std::span<const std::byte> payload;   // the launcher, byte for byte
  std::filesystem::path ownFile;        // the running program's file
  std::filesystem::path menuFolder;     // menu shortcuts and the uninstall entry
  std::filesystem::path desktopFolder;  // the desktop shortcut
  std::filesystem::path dataFolder;     // the launcher's data folder, removed on request
};

SetupPlaces systemPlaces(std::span<const std::byte> payload);

// File names inside the install folder and of the shortcut.
std::string launcherFileName();   // "TolvaneLauncher" (".exe" on Windows)
std::string uninstallFileName();  // "uninstall" (".exe" on Windows)
inline constexpr const char* kShortcutName = "Tolvane Launcher";
inline constexpr const char* kEntryKey = "TolvaneLauncher";
inline constexpr const char* kUninstallSwitch = "/uninstall";

// The payload is written in chunks of 256 KiB with a pause of 4 ms after each,
// so the progress bar moves in visible steps even on a fast disk (a launcher
// of 8,833,536 bytes takes 34 chunks).
inline constexpr size_t kChunkBytes = 262144;

// The size the uninstall entry reports, in KiB, rounded down.
uint32_t estimatedSizeKib(size_t payloadBytes);

// The folder offered at start: <per-user programs>/Programs/Tolvane.
std::filesystem::path defaultInstallFolder();

// The editable text of a folder and back, lossless for any path (UTF-8, as the
// UI library edits text). folderFromText makes a relative text absolute
// against the current folder, "~" and "~/..." against `home`, so no entry
// ever holds a relative path; an empty text stays empty and fails at the
// first step.
std::string folderText(const std::filesystem::path& folder);
std::filesystem::path folderFromText(const std::string& text, const std::filesystem::path& home);

void runInstall(SetupState& state, const std::filesystem::path& folder, bool desktopShortcut,
                bool menuShortcut, const SetupPlaces& places);
void runUninstall(SetupState& state, const std::filesystem::path& folder, bool deleteGameData,
                  const SetupPlaces& places);

}  // namespace setup
