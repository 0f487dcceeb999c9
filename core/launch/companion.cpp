/*
 * Keeps the companion jar in an instance's mods folder in step with three things: the settings,
 * the loader, and whether a build exists for the game version. It also installs any listed
 * Modrinth dependencies the instance lacks. The jar is rewritten only when its bytes differ, and
 * dependencies are matched by project id against the instance's mod list.
 */
#include "launch/companion.h"

#include <fstream>

#include "client_mod/client_mod.h"
#include "content/folder.h"
#include "content/install.h"
#include "ctx/event_queue.h"

namespace tolvane {
namespace {

// Any read failure counts as different, so the jar is then written.
bool same_bytes(const fs::path& file, std::span<const unsigned char> bytes) {
  auto have = read_file(file);
  return have && have->size() == bytes.size() &&
         std::equal(bytes.begin(), bytes.end(), reinterpret_cast<const unsigned char*>(have->data()));
}

Status write_in_place(const fs::path& file, std::span<const unsigned char> bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (out) out.close();
  // A stream failure need not set errno, so EIO is reported when errno is zero.
  if (!out) return os_error(std::error_code(errno ? errno : EIO, std::generic_category()));
  return ok();
}

}  // namespace

Status install_companion_mod(CoreState& state, const Instance& instance) {
  TRY(fs::path game, instance_game_dir(state.paths, instance.id));
  const fs::path mods = game / "mods";
  const fs::path jar = mods / std::string(kCompanionJarName);
  const bool wanted = state.settings.copy().client_mod;
  const bool fabric = instance.loader == "fabric";
  std::optional<EmbeddedClientMod> build = select_client_mod_jar(instance.game_version);

  // Unless all three conditions hold, the jar is removed. symlink_status makes a dangling link
  // count as present too.
  if (!(wanted && fabric && build)) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(jar, ec))) fs::remove(jar, ec);
    // The note is logged only when the mod was wanted on Fabric but no build matches the game
    // version.
    if (wanted && fabric) {
      emit_log(instance.id, "launcher", "Tolvane Client isn't available for " + instance.game_version + " yet");
    }
    return ok();
  }

  emit_progress(instance.id, "Installing Tolvane Client", 0, 0);
  std::error_code ec;
  fs::create_directories(mods, ec);
  if (ec) return os_error(ec);
  if (!same_bytes(jar, build->bytes)) TRY_STATUS(write_in_place(jar, build->bytes));

  TRY(Json listed, list_content(state.paths, instance.id, "mod"));
  std::vector<const CompanionDependency*> missing;
  for (const CompanionDependency& dep : kCompanionDependencies) {
    bool present = false;
    for (const Json& item : listed) present = present || item.value("project_id", "") == dep.project_id;
    if (!present) missing.push_back(&dep);
  }
  // Missing dependencies install in the array's order, so a failed Fabric API stops the step
  // before the optional mods are tried. Optional failures are only logged.
  for (size_t i = 0; i < missing.size(); ++i) {
    const CompanionDependency& dep = *missing[i];
    emit_progress(instance.id, "Installing " + std::string(dep.name), i, missing.size());
    auto installed = install_project(state, instance.id, "mod", dep.project_id);
    if (installed) continue;
    if (dep.required) return std::move(installed).error().context(std::string(dep.name) + " is needed by Tolvane Client");
    emit_log(instance.id, "launcher", "Skipped " + std::string(dep.name) + ": " + installed.error().text());
  }
  return ok();
}

}  // namespace tolvane
