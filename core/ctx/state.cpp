/*
 * Reads and writes the shared state for commands. Each Guarded member is locked on its own and
 * released before the next is taken, so no two locks are held together here. Values are copied
 * under their lock and turned into JSON after it is released.
 */
#include "ctx/state.h"

#include "client_mod/client_mod.h"

namespace tolvane {

// Returns a copy, so the caller holds no lock and later changes to the list do not reach it.
std::optional<Instance> find_instance(CoreState& state, std::string_view id) {
  return state.instances.with([&](std::vector<Instance>& list) -> std::optional<Instance> {
    Instance* found = find_instance_mut(list, id);
    if (!found) return std::nullopt;
    return *found;
  });
}

// Members are copied one after another, each under its own lock, so the parts are taken at
// slightly different moments.
Json state_snapshot(CoreState& state) {
  Settings settings = state.settings.copy();
  Json accounts = state.accounts.with([](AccountStore& store) {
    Json list = Json::array();
    for (const Account& a : store.accounts) list.push_back(account_view(a));
    return list;
  });
  // Copying the whole list keeps the lock short, and instance_to_value then runs with no lock
  // held.
  std::vector<Instance> instances = state.instances.with([](std::vector<Instance>& l) { return l; });
  Json running = state.running.with([](auto& map) {
    Json ids = Json::array();
    for (auto& [id, game] : map) ids.push_back(id);
    return ids;
  });
  Json instance_list = Json::array();
  for (const Instance& i : instances) instance_list.push_back(instance_to_value(i));
  Json labels = Json::array();
  for (std::string_view label : kClientModVersions) labels.push_back(label);
  return Json{{"settings", settings_to_value(std::move(settings))},
              {"accounts", std::move(accounts)},
              {"instances", std::move(instance_list)},
              {"running", std::move(running)},
              {"data_dir", display(state.paths.root)},
              {"client_mod_versions", std::move(labels)}};
}

Status write_settings(CoreState& state) {
  // Taking the copy inside this lock means that, of two writers, the one that writes last also
  // copied last.
  std::lock_guard file(state.settings_file_lock);
  Settings copy = state.settings.copy();
  return atomic_write(state.paths.root / "settings.json", settings_file_text(copy));
}

}  // namespace tolvane
