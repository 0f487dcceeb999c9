// The two account commands that need no network: choosing the account the
// game starts with, and forgetting an account. Both keep selected_account
// and settings.json in step with the store.
#include "lib/args.h"
#include "lib/commands.h"

namespace tolvane {

// Any text is taken, stored or not: the front end may select before the
// account list it shows has caught up.
Result<Json> cmd_select_account(CoreState& state, const Json& args) {
  TRY(std::string uuid, arg_str(args, "uuid"));
  state.settings.write([&](Settings& s) { s.selected_account = uuid; });
  TRY_STATUS(write_settings(state));
  return Json(nullptr);
}

// The file is rewritten even when no account had the uuid. When the save
// fails the account is already gone from memory and the selection is left
// alone; settings.json is written only after a save that worked.
Result<Json> cmd_remove_account(CoreState& state, const Json& args) {
  TRY(std::string uuid, arg_str(args, "uuid"));
  // Lock order: accounts, then settings inside it; write_settings takes
  // neither, so it runs after both are released.
  TRY_STATUS(state.accounts.with([&](AccountStore& store) -> Status {
    remove_account_entry(store, uuid);
    TRY_STATUS(save_accounts(store));
    state.settings.write([&](Settings& s) {
      if (s.selected_account != uuid) return;
      if (store.accounts.empty()) {
        s.selected_account.reset();
      } else {
        s.selected_account = store.accounts.front().uuid;
      }
    });
    return ok();
  }));
  TRY_STATUS(write_settings(state));
  return Json(nullptr);
}

}  // namespace tolvane
