// "login_start" and "login_cancel": one interactive sign-in at a time; a
// newer one cancels an older one that is still waiting for its browser.
#include "auth/sign_in.h"
#include "auth/xbox.h"
#include "ctx/event_queue.h"
#include "lib/commands.h"

namespace tolvane {

Result<Json> cmd_login_start(CoreState& state, const Json&) {
  CancelFlag flag = std::make_shared<std::atomic<bool>>(false);
  state.login_cancel.with([&](CancelFlag& slot) {
    if (slot) slot->store(true);
    slot = flag;
  });
  AuthConfig auth = state.settings.copy().auth;

  TRY(MicrosoftTokens tokens, sign_in_interactive(state, auth, flag));
  push_event(Json{{"type", "login_status"}, {"stage", "xbox"}});
  TRY(MinecraftSession session, minecraft_login(*state.http, state.endpoints, tokens.access_token));

  Account account;
  account.uuid = session.id;
  account.name = session.name;
  account.ms_refresh_token = tokens.refresh_token;
  account.mc_access_token = session.access_token;
  account.mc_expires_at = session.expires_at;
  account.skin_url = session.skin.url;
  account.skin_variant = session.skin.variant;
  Json view = account_view(account);

  Status saved = state.accounts.with([&](AccountStore& store) -> Status {
    state.settings.write([&](Settings& s) { s.selected_account = account.uuid; });
    upsert_account(store, std::move(account));
    return save_accounts(store);
  });
  TRY_STATUS(saved);
  TRY_STATUS(write_settings(state));
  return view;
}

Result<Json> cmd_login_cancel(CoreState& state, const Json&) {
  state.login_cancel.with([](CancelFlag& slot) {
    if (slot) slot->store(true);
    slot.reset();
  });
  return Json(nullptr);
}

}  // namespace tolvane
