// The instance commands: create, update and delete an instance and keep the
// selection in settings.json in step.
#include "lib/args.h"
#include "lib/commands.h"

namespace tolvane {

Result<Json> cmd_create_instance(CoreState& state, const Json& args) {
  TRY(Instance given, instance_from_value(arg_value(args, "instance")));
  TRY(Instance created, new_instance(state.paths, std::move(given)));
  // Appended: the list keeps the start-up order (never played, oldest first).
  state.instances.with([&](std::vector<Instance>& list) { list.push_back(created); });
  state.settings.write([&](Settings& s) { s.selected_instance = created.id; });
  TRY_STATUS(write_settings(state));
  return instance_to_value(created);
}

Result<Json> cmd_update_instance(CoreState& state, const Json& args) {
  TRY(Instance given, instance_from_value(arg_value(args, "instance")));
  TRY_STATUS(validate_instance(given));
  return state.instances.with([&](std::vector<Instance>& list) -> Result<Json> {
    Instance* stored = find_instance_mut(list, given.id);
    if (!stored) return Error("Instance not found");
    given.created_at = stored->created_at;
    given.last_played = stored->last_played;
    given.play_time_secs = stored->play_time_secs;
    TRY_STATUS(save_instance(state.paths, given));
    *stored = given;
    return instance_to_value(given);
  });
}

Result<Json> cmd_delete_instance(CoreState& state, const Json& args) {
  TRY(std::string id, arg_str(args, "id"));
  bool running = state.running.with([&](auto& map) { return map.contains(id); });
  if (running) return Error("Stop the game before deleting this instance");
  // A launch writes into the folder until it ends.
  bool launching = state.launching.with([&](auto& set) { return set.contains(id); });
  if (launching) return Error("Wait for the launch to finish before deleting this instance");
  TRY_STATUS(instance_dir(state.paths, id));  // a bad id touches nothing
  // The records leave the list before the folder goes. Every save of a
  // record (an update, a launch's stamps) looks it up in the list and writes
  // while holding the instances lock: a save that came first has finished
  // when the records are taken, and a later one finds nothing. So nothing
  // writes into the folder being removed, and a deleted instance never
  // comes back.
  std::vector<TakenRecord> taken = state.instances.with(
      [&](std::vector<Instance>& list) { return take_instance_records(list, id); });
  Status removed = delete_instance_dir(state.paths, id);
  if (!removed) {
    // What was removed stays removed; the instance stays listed.
    state.instances.with([&](std::vector<Instance>& list) { put_back_instance_records(list, std::move(taken)); });
    return std::move(removed).error();
  }
  state.settings.write([&](Settings& s) {
    if (s.selected_instance == id) s.selected_instance.reset();
  });
  TRY_STATUS(write_settings(state));
  return Json(nullptr);
}

}  // namespace tolvane
