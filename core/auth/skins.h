// Changing an account's skin at the Minecraft services: uploading a PNG and
// going back to the default. Runs inside the two commands on the blocking
// pool; the accounts lock is held only to store the result.
#pragma once

#include "ctx/state.h"

namespace tolvane {

// Stores the account with the active skin of the service's reply (both
// fields absent when it has none) and returns its account view. Only while
// the account is still stored: once removed it stays removed, and the call
// fails with "Account not found".
Result<Json> update_account_skin(CoreState& state, Account account, const Json& reply);

}  // namespace tolvane
