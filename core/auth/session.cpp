#include "auth/session.h"

#include <algorithm>

#include "auth/token.h"
#include "auth/xbox.h"
#include "ctx/event_queue.h"
#include "lib/args.h"
#include "lib/commands.h"

namespace tolvane {
namespace {

// More than the margin left. Both values are compared unsigned once the
// expiry is known to lie ahead, so no value read from accounts.dat can
// overflow the difference.
bool still_fresh(int64_t expires_at, uint64_t now) {
  if (expires_at <= 0 || static_cast<uint64_t>(expires_at) <= now) return false;
  return static_cast<uint64_t>(expires_at) - now > static_cast<uint64_t>(kSessionMarginSecs);
}

bool has_account(const AccountStore& store, std::string_view uuid) {
  return std::any_of(store.accounts.begin(), store.accounts.end(),
                     [&](const Account& a) { return a.uuid == uuid; });
}

}  // namespace

Result<Account> ensure_fresh_session(CoreState& state, std::string_view uuid) {
  std::optional<Account> stored =
      state.accounts.with([&](AccountStore& store) -> std::optional<Account> {
        for (const Account& a : store.accounts) {
          if (a.uuid == uuid) return a;
        }
        return std::nullopt;
      });
  if (!stored) return Error("Account not found");
  if (still_fresh(stored->mc_expires_at, unix_now())) return std::move(*stored);
  if (!stored->ms_refresh_token) return Error("Session expired. Sign in again.");

  AuthConfig auth = state.settings.copy().auth;
  TRY(MicrosoftTokens tokens, request_tokens(*state.http, auth.token_url,
                                             {{"client_id", auth.client_id},
                                              {"grant_type", "refresh_token"},
                                              {"refresh_token", *stored->ms_refresh_token},
                                              {"scope", auth.scope}},
                                             kRefreshFrames));
  TRY(MinecraftSession session, minecraft_login(*state.http, state.endpoints, tokens.access_token));

  Account renewed;
  renewed.uuid = std::move(session.id);
  renewed.name = std::move(session.name);
  renewed.ms_refresh_token =
      tokens.refresh_token ? std::move(tokens.refresh_token) : stored->ms_refresh_token;
  renewed.mc_access_token = std::move(session.access_token);
  renewed.mc_expires_at = session.expires_at;
  renewed.skin_url = std::move(session.skin.url);
  renewed.skin_variant = std::move(session.skin.variant);
  renewed.added_at = stored->added_at;

  // The list is whatever it has become during the network work. A renewal
  // that names another profile still goes in as a new entry, but only while
  // the account it started from is stored: one removed meanwhile must not
  // come back with fresh tokens.
  TRY(Account saved, state.accounts.with([&](AccountStore& store) -> Result<Account> {
    if (!has_account(store, uuid)) return Error("Account not found");
    std::string key = renewed.uuid;
    upsert_account(store, std::move(renewed));
    TRY_STATUS(save_accounts(store));
    return *std::find_if(store.accounts.begin(), store.accounts.end(),
                         [&](const Account& a) { return a.uuid == key; });
  }));
  push_event(Json{{"type", "accounts_changed"}});
  return saved;
}

Result<Json> cmd_refresh_account(CoreState& state, const Json& args) {
  TRY(std::string uuid, arg_str(args, "uuid"));
  TRY(Account account, ensure_fresh_session(state, uuid));
  return account_view(account);
}

}  // namespace tolvane
