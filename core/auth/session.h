// Keeping an account's Minecraft token usable: renewal through the stored
// Microsoft refresh token and the Xbox chain. Blocks the calling thread on
// the network, with no lock held; the accounts lock is taken only to copy
// the account and to store the renewed one.
#pragma once

#include <string_view>

#include "ctx/state.h"

namespace tolvane {

// Renewal starts when the token has this many seconds or fewer to live, so
// that a game started now does not lose its session on the way in.
inline constexpr int64_t kSessionMarginSecs = 300;

// A copy of the stored account, renewed, stored and saved first when its
// token is within the margin ("accounts_changed" is queued after the save).
// An account removed while its renewal was on the network stays removed:
// the call then fails with "Account not found" and stores nothing.
Result<Account> ensure_fresh_session(CoreState& state, std::string_view uuid);

}  // namespace tolvane
