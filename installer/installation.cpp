/*
 * Carries out the installer's two jobs inside runToEnd. Installing writes the launcher from the
 * embedded payload, copies the setup program in as the uninstaller, then adds shortcuts and an
 * uninstall entry. Uninstalling removes the shortcuts, the launcher, optionally the data folder,
 * and the entry. Each required step returns an optional message, and the first message stops the
 * sequence and goes to fail; the shortcut and entry steps report nothing. During an install,
 * state.progress climbs in stages (0.1 after the folder, 0.1 to 0.7 while writing, then 0.8, 0.9,
 * 1.0), and systemPlaces gathers the folders and payload that both jobs read.
 */
#include "installation.h"

#include <chrono>
#include <optional>
#include <thread>

#include "platform/known_folders.h"
#include "platform/paths.h"
#include "platform/program_file.h"
#include "platform/self_removal.h"
#include "platform/shortcut.h"
#include "platform/uninstall_entry.h"

namespace setup {

namespace fs = std::filesystem;

namespace {

// The message a failed step shows on the finished page; none when it went well.
using StepError = std::optional<std::string>;

std::string shown(const fs::path& path) {
  return folderText(path);
}

// The system names no such folder: the step that needs it is skipped.
bool usable(const fs::path& folder) {
  return !folder.empty() && folder.is_absolute();
}

StepError prepareFolder(const fs::path& folder) {
  std::error_code ec;
  if (folder.empty()) ec = std::make_error_code(std::errc::invalid_argument);
  // create_directories leaves ec clear when the folder already exists, so installing over an
  // existing folder passes this step.
  if (!ec) fs::create_directories(folder, ec);
  if (ec) return "Can't create the folder " + shown(folder) + ": " + ec.message();
  return std::nullopt;
}

StepError extractLauncher(SetupState& state, const fs::path& folder,
                          std::span<const std::byte> payload) {
  // An empty payload is as good as none: a launcher of no bytes cannot start.
  if (payload.empty()) return "Installer is missing its payload";
  const fs::path target = folder / launcherFileName();
  const double total = static_cast<double>(payload.size());
  std::error_code ec =
      platform::write_program_file(target, payload, kChunkBytes, [&](size_t written) {
        // Maps the bytes written onto 0.1 to 0.7: with a 10 MiB payload, 5 MiB written gives 0.1 +
        // 0.6 × 0.5 = 0.4.
        state.progress.store(static_cast<float>(0.1 + 0.6 * static_cast<double>(written) / total));
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
      });
  // A file in use gets its own message asking the user to close the launcher; any other error
  // shows the system's text.
  if (ec && platform::program_busy(ec)) {
    return "Can't write " + shown(target) + ". Close the launcher if it's running.";
  }
  if (ec) return "Can't write " + shown(target) + ": " + ec.message();
  return std::nullopt;
}

StepError copyUninstaller(const fs::path& folder, const fs::path& ownFile) {
  const fs::path target = folder / uninstallFileName();
  if (ownFile.empty()) return "Can't copy the uninstaller: the setup can't find its own file.";
  std::error_code ec;
  // Started from the installed uninstaller, by whatever path (a link, ".."):
  // the file is already in place, and copying it onto itself would fail.
  if (fs::equivalent(ownFile, target, ec)) return std::nullopt;
  ec.clear();  // most often: there is no uninstaller yet
  fs::copy_file(ownFile, target, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    return "Can't copy " + shown(ownFile) + " to " + shown(target) + ": " + ec.message();
  }
  // Sets owner rwx and group and others r-x (0755), replacing whatever bits the copy carried over.
  fs::permissions(target,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec,
                  fs::perm_options::replace, ec);
  if (ec) return "Can't write " + shown(target) + ": " + ec.message();
  return std::nullopt;
}

platform::Shortcut launcherShortcut(const fs::path& folder) {
  return {folder / launcherFileName(), folder, kShortcutName, kShortcutName, {"Game"}};
}

// Shortcuts are a convenience: one that cannot be written does not fail the
// install.
void createShortcuts(const fs::path& folder, bool desktop, bool menu, const SetupPlaces& places) {
  const platform::Shortcut shortcut = launcherShortcut(folder);
  if (menu && usable(places.menuFolder)) {
    platform::write_shortcut(platform::shortcut_file(places.menuFolder, kShortcutName), shortcut);
  }
  if (desktop && usable(places.desktopFolder)) {
    platform::write_shortcut(platform::shortcut_file(places.desktopFolder, kShortcutName),
                             shortcut);
  }
}

// Like the shortcuts, the entry is best effort.
void registerEntry(const fs::path& folder, size_t payloadBytes, const SetupPlaces& places) {
  platform::UninstallEntry entry;
  entry.key = kEntryKey;
  entry.title = "Uninstall Tolvane";
  entry.display_name = "Tolvane Launcher";
  entry.display_version = TOLVANE_VERSION;
  entry.publisher = "Tolvane";
  entry.install_location = folder;
  entry.display_icon = folder / launcherFileName();
  entry.uninstaller = folder / uninstallFileName();
  entry.uninstall_switch = kUninstallSwitch;
  entry.no_modify = true;
  entry.no_repair = true;
  entry.estimated_size_kib = estimatedSizeKib(payloadBytes);
  platform::write_uninstall_entry(entry, places.menuFolder);
}

void removeShortcuts(const SetupPlaces& places) {
  // Every error, including a shortcut that is already gone, is ignored; ec is shared by both calls
  // and never read.
  std::error_code ec;
  if (usable(places.menuFolder)) {
    fs::remove(platform::shortcut_file(places.menuFolder, kShortcutName), ec);
  }
  if (usable(places.desktopFolder)) {
    fs::remove(platform::shortcut_file(places.desktopFolder, kShortcutName), ec);
  }
}

}  // namespace

SetupPlaces systemPlaces(std::span<const std::byte> payload) {
  SetupPlaces places;
  places.payload = payload;
  places.ownFile = platform::own_program_file();
  places.menuFolder = platform::known_folder(platform::KnownFolder::Menu);
  places.desktopFolder = platform::known_folder(platform::KnownFolder::Desktop);
  // The launcher's default data folder, as its back end chooses it at start.
  if (std::optional<fs::path> data = platform::launcher_data_dir()) places.dataFolder = *data;
  return places;
}

std::string launcherFileName() {
  return platform::program_file_name("TolvaneLauncher");
}

std::string uninstallFileName() {
  return platform::program_file_name("uninstall");
}

uint32_t estimatedSizeKib(size_t payloadBytes) {
  // Whole KiB, rounded down: 1,500,000 bytes gives 1464, and anything under 1024 bytes gives 0.
  return static_cast<uint32_t>(payloadBytes / 1024);
}

fs::path defaultInstallFolder() {
  fs::path base = platform::known_folder(platform::KnownFolder::LocalData);
  // With no local data folder the result is empty, and prepareFolder then refuses it with
  // invalid_argument.
  return base.empty() ? fs::path() : base / "Programs" / "Tolvane";
}

std::string folderText(const fs::path& folder) {
  // The UTF-8 bytes are copied one to one into std::string, so folderFromText rebuilds the same
  // path from this text.
  const std::u8string text = folder.u8string();
  return std::string(text.begin(), text.end());
}

fs::path folderFromText(const std::string& text, const fs::path& home) {
  if (text.empty()) return {};
  fs::path folder(std::u8string(text.begin(), text.end()));
  // Only "~" on its own and a "~/" prefix expand; other text starting with "~" is treated as
  // relative. With home /home/user, "~/games" gives /home/user/games.
  if (text == "~") return home;
  if (text.starts_with("~/")) {
    const std::string rest = text.substr(2);
    return home / fs::path(std::u8string(rest.begin(), rest.end()));
  }
  if (folder.is_absolute()) return folder;
  std::error_code ec;
  fs::path absolute = fs::absolute(folder, ec);
  // If fs::absolute fails, the relative path is returned unchanged, and the usable check in
  // runUninstall then refuses it.
  return ec ? folder : absolute;
}

void runInstall(SetupState& state, const fs::path& folder, bool desktopShortcut, bool menuShortcut,
                const SetupPlaces& places) {
  runToEnd(state, [&] {
    // The steps return the first message they meet, so fail is called from a single place and the
    // later steps never run.
    auto steps = [&]() -> StepError {
      state.setStatus("Preparing folder");
      if (StepError e = prepareFolder(folder)) return e;
      state.progress.store(0.1f);

      state.setStatus("Extracting launcher");
      if (StepError e = extractLauncher(state, folder, places.payload)) return e;

      state.setStatus("Installing uninstaller");
      // The uninstaller is the running setup program itself, as found by own_program_file in
      // systemPlaces.
      if (StepError e = copyUninstaller(folder, places.ownFile)) return e;
      state.progress.store(0.8f);

      state.setStatus("Creating shortcuts");
      createShortcuts(folder, desktopShortcut, menuShortcut, places);
      state.progress.store(0.9f);

      state.setStatus("Registering");
      // The size is estimated from the payload alone, without the uninstaller copied beside it.
      registerEntry(folder, places.payload.size(), places);
      state.progress.store(1.0f);
      state.setStatus("Done");
      return std::nullopt;
    };
    if (StepError e = steps()) fail(state, *e);
  });
}

void runUninstall(SetupState& state, const fs::path& folder, bool deleteGameData,
                  const SetupPlaces& places) {
  runToEnd(state, [&] {
    state.setStatus("Removing shortcuts");
    removeShortcuts(places);
    state.progress.store(0.3f);

    state.setStatus("Removing files");
    // A truthy result from remove_program_file counts as failure, as does an unusable folder, such
    // as an empty or relative one; the shortcuts are already gone by then.
    if (!usable(folder) || platform::remove_program_file(folder / launcherFileName())) {
      // The entry and the data stay, so the uninstall can be repeated.
      fail(state, "Couldn't remove the launcher. Close it and try again.");
      return;
    }
    state.progress.store(0.6f);

    if (deleteGameData && usable(places.dataFolder)) {
      state.setStatus("Removing game data");
      std::error_code ec;
      fs::remove_all(places.dataFolder, ec);  // what cannot be removed stays
    }

    // Reached only once the launcher file is gone; this function removes neither the uninstaller
    // nor the install folder.
    platform::remove_uninstall_entry(kEntryKey, places.menuFolder);
    state.progress.store(1.0f);
    state.setStatus("Done");
  });
}

}  // namespace setup
