// The back end's own commands: the state, the settings, the selection and
// opening folders.
#include <algorithm>

#include "lib/args.h"
#include "lib/commands.h"
#include "platform/opener.h"

namespace tolvane {

Result<Json> cmd_get_state(CoreState& state, const Json&) { return state_snapshot(state); }

Result<Json> cmd_save_settings(CoreState& state, const Json& args) {
  const Json* given = arg_object(args, "settings");
  // The merge runs under the write lock, so a selection stored by another
  // command in the meantime is neither lost nor written back stale.
  Status stored = state.settings.write([&](Settings& live) -> Status {
    Json merged = settings_to_value(live);
    if (given) {
      for (auto it = given->begin(); it != given->end(); ++it) merged[it.key()] = it.value();
    }
    TRY(Settings next, settings_from_value(merged));
    next.concurrent_downloads = std::clamp<uint64_t>(next.concurrent_downloads, 1, 64);
    next.default_memory_mb = std::clamp<uint32_t>(next.default_memory_mb, 512, 65536);
    live = std::move(next);
    return ok();
  });
  TRY_STATUS(stored);
  TRY_STATUS(write_settings(state));
  return Json(nullptr);
}

Result<Json> cmd_select_instance(CoreState& state, const Json& args) {
  std::optional<std::string> id = arg_opt_str(args, "id");
  state.settings.write([&](Settings& s) { s.selected_instance = std::move(id); });
  TRY_STATUS(write_settings(state));
  return Json(nullptr);
}

Result<Json> cmd_open_folder(CoreState& state, const Json& args) {
  fs::path folder = state.paths.root;
  if (arg_opt_str(args, "target") == std::optional<std::string>("instance")) {
    TRY(std::string id, arg_str(args, "id"));
    TRY(folder, instance_game_dir(state.paths, id));
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return os_error(ec);
  platform::OpenResult opened = platform::open_with_default_app(display(folder));
  if (!opened.ok) return Error(opened.error);
  return Json(nullptr);
}

}  // namespace tolvane
