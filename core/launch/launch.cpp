#include "launch/launch.h"

#include "auth/session.h"
#include "ctx/event_queue.h"
#include "ctx/text.h"
#include "download/download.h"
#include "java/runtime.h"
#include "launch/arguments.h"
#include "launch/assets.h"
#include "launch/companion.h"
#include "launch/game.h"
#include "launch/libraries.h"
#include "launch/natives.h"
#include "lib/args.h"
#include "lib/commands.h"
#include "manifest/fabric.h"

namespace tolvane {
namespace {

// The log configuration the version asks for: its path and the JVM argument
// naming it; none when the version has no logging file.
struct LoggingSetup {
  DownloadItem job;
  std::string argument;
};
Result<std::optional<LoggingSetup>> logging_setup(const Paths& paths, const VersionJson& version) {
  if (!version.logging || !version.logging->client || version.logging->client->file.url.empty())
    return std::optional<LoggingSetup>();
  const LoggingClient& client = *version.logging->client;
  TRY(fs::path file, child_path(paths.assets / "log_configs", client.file.id));
  return std::optional<LoggingSetup>(LoggingSetup{
      DownloadItem::make(client.file.url, file, client.file.sha1, client.file.size),
      replace_all(client.argument, "${path}", display(file))});
}

}  // namespace

Result<Json> launch_instance(CoreState& state, std::string_view id) {
  const std::string task(id);
  // 1. The record and a copy of the settings.
  std::optional<Instance> instance = find_instance(state, id);
  if (!instance) return Error("Instance not found");
  const Settings settings = state.settings.copy();

  // 2-3. A usable session.
  emit_progress(task, "Signing in", 0, 0);
  if (!settings.selected_account) return Error("Add a Microsoft account first");
  TRY(Account account, ensure_fresh_session(state, *settings.selected_account));

  // 4. The companion mod.
  TRY_STATUS(install_companion_mod(state, *instance));

  // 5. The version, with the Fabric profile merged over it.
  emit_progress(task, "Resolving version", 0, 0);
  TRY(VersionJson version, resolve_version(state, instance->game_version, instance->loader, instance->loader_version));

  // 6. Game folder, libraries, client jar, logging.
  TRY(fs::path game_dir, instance_game_dir(state.paths, instance->id));
  std::error_code ec;
  fs::create_directories(game_dir, ec);
  if (ec) return os_error(ec);
  const bool custom_resolution = wants_custom_resolution(*instance);
  TRY(ResolvedLibraries libraries,
      collect_libraries(version.libraries, state.paths.libraries, state.endpoints.libraries, custom_resolution));
  TRY(fs::path client_jar, client_jar_path(state.paths, instance->game_version));
  if (!version.downloads || !version.downloads->client) return Error("Version has no client download");
  const Artifact& client = *version.downloads->client;
  TRY(std::optional<LoggingSetup> logging, logging_setup(state.paths, version));

  // 7. Game files: what is missing or of the wrong size.
  std::vector<DownloadItem> jobs = libraries.downloads;
  jobs.push_back(DownloadItem::make(client.url, client_jar, client.sha1, client.size));
  if (logging) jobs.push_back(logging->job);
  TRY_STATUS(download_all(*state.http, settings.concurrent_downloads, ProgressTarget{task, "Downloading game files"},
                          std::move(jobs)));

  // 8. Assets.
  TRY(AssetPaths assets, download_assets(state, version, game_dir, task));

  // 9. Java.
  TRY(fs::path java, prepare_java(state, settings, version, task));

  // 10. Native libraries (this command already runs on the blocking pool).
  emit_progress(task, "Extracting natives", 0, 0);
  TRY(fs::path version_dir, child_path(state.paths.versions, version.id));
  const fs::path natives_dir = version_dir / "natives";
  TRY_STATUS(extract_natives(libraries.native_jars, natives_dir));

  // 11. Command line.
  CommandLineInputs inputs{version,
                           *instance,
                           settings,
                           account,
                           libraries,
                           assets,
                           client_jar,
                           game_dir,
                           natives_dir,
                           state.paths.libraries,
                           logging ? std::optional<std::string>(logging->argument) : std::nullopt};
  CommandLine command = build_command_line(inputs);

  // 12. The game.
  TRY(std::optional<uint32_t> pid,
      start_game(state, GameStart{java, std::move(command.arguments), game_dir, *instance, version.id, account.name,
                                  account.mc_access_token}));
  return Json{{"pid", pid ? Json(*pid) : Json(nullptr)}};
}

Result<Json> cmd_launch(CoreState& state, const Json& args) {
  TRY(std::string id, arg_str(args, "id"));
  if (state.running.with([&](auto& running) { return running.contains(id); }))
    return Error("This instance is already running");
  if (!state.launching.with([&](auto& launching) { return launching.insert(id).second; }))
    return Error("This instance is already launching");
  // However the task ends (an escaping fault included) the mark goes and
  // "progress_done" is queued, before the reply.
  struct Done {
    CoreState& state;
    const std::string& id;
    ~Done() {
      state.launching.with([&](auto& launching) { launching.erase(id); });
      emit_progress_done(id);
    }
  };
  Done done{state, id};
  return launch_instance(state, id);
}

}  // namespace tolvane
