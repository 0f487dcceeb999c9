#include "lib/router.h"

#include <array>
#include <exception>

#include "ctx/event_queue.h"
#include "ctx/runtime.h"
#include "lib/args.h"
#include "lib/commands.h"

namespace tolvane {
namespace {

enum class Pool { Worker, Blocking, Images };

struct Route {
  const char* name;
  CommandHandler handler;
  Pool pool;
};

// All 24 commands. Those that wait on the network, a process or the user
// run on the blocking pool so that short commands never queue behind them.
// Picture fetches come by the card, from hosts that may stall; they take
// turns on a pool of their own, so that no other command waits behind them.
const std::array<Route, 24> kRoutes = {{
    {"get_state", cmd_get_state, Pool::Worker},
    {"save_settings", cmd_save_settings, Pool::Worker},
    {"select_instance", cmd_select_instance, Pool::Worker},
    {"list_versions", cmd_list_versions, Pool::Blocking},
    {"fabric_loaders", cmd_fabric_loaders, Pool::Blocking},
    {"open_folder", cmd_open_folder, Pool::Blocking},
    {"create_instance", cmd_create_instance, Pool::Worker},
    {"update_instance", cmd_update_instance, Pool::Worker},
    {"delete_instance", cmd_delete_instance, Pool::Worker},
    {"content_search", cmd_content_search, Pool::Blocking},
    {"content_list", cmd_content_list, Pool::Worker},
    {"content_install", cmd_content_install, Pool::Blocking},
    // Waits for the folder's lock while an install into it runs.
    {"content_remove", cmd_content_remove, Pool::Blocking},
    {"content_toggle", cmd_content_toggle, Pool::Worker},
    {"fetch_image", cmd_fetch_image, Pool::Images},
    {"login_start", cmd_login_start, Pool::Blocking},
    {"login_cancel", cmd_login_cancel, Pool::Worker},
    {"select_account", cmd_select_account, Pool::Worker},
    {"remove_account", cmd_remove_account, Pool::Worker},
    {"refresh_account", cmd_refresh_account, Pool::Blocking},
    {"skin_upload", cmd_skin_upload, Pool::Blocking},
    {"skin_reset", cmd_skin_reset, Pool::Blocking},
    {"launch", cmd_launch, Pool::Blocking},
    {"kill", cmd_kill, Pool::Worker},
}};

const Route* find_route(const std::string& name) {
  for (const Route& r : kRoutes) {
    if (name == r.name) return &r;
  }
  return nullptr;
}

// The data is moved into the reply: a "get_state" carries the whole "ui"
// block of the settings, which may be large.
void queue_reply(uint64_t id, Result<Json> result) {
  Json reply = {{"type", "response"}, {"id", id}, {"ok", result.ok()}};
  if (result.ok()) {
    reply["data"] = std::move(result).value();
  } else {
    reply["error"] = result.error().text();
  }
  push_event(reply);
}

// Runs the handler; a fault that escapes it becomes "internal error: ...".
Result<Json> run_handler(CoreState& state, const std::string& name, const Json& args) {
  uint64_t task = state.runtime ? state.runtime->next_task_id() : 1;
  try {
    return handle_command(state, name, args);
  } catch (const std::exception& e) {
    return Error("internal error: task " + std::to_string(task) + " panicked with message " +
                 compact_text(Json(e.what())));
  } catch (...) {
    return Error("internal error: task " + std::to_string(task) + " panicked");
  }
}

}  // namespace

Result<Json> handle_command(CoreState& state, const std::string& name, const Json& args) {
  const Route* route = find_route(name);
  if (!route) return Error("unknown command '" + name + "'");
  return route->handler(state, args);
}

void run_command_task(StatePtr state, uint64_t id, std::string text) {
  auto parsed = parse_json(text);
  if (!parsed) {
    queue_reply(id, std::move(parsed).error());
    return;
  }
  Json args = std::move(parsed).value();
  std::string name;
  if (args.is_object()) {
    auto it = args.find("cmd");
    if (it != args.end() && it->is_string()) name = it->get<std::string>();
  }
  const Route* route = find_route(name);
  Runtime* rt = state->runtime;
  if (!route || route->pool == Pool::Worker || !rt) {
    queue_reply(id, run_handler(*state, name, args));
    return;
  }
  auto job = [state = std::move(state), id, name = std::move(name), args = std::move(args)] {
    queue_reply(id, run_handler(*state, name, args));
  };
  if (route->pool == Pool::Images) {
    rt->spawn_image_fetch(std::move(job));
  } else {
    rt->spawn_blocking(std::move(job));
  }
}

}  // namespace tolvane
