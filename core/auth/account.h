// The signed-in accounts as kept in accounts.dat, and the public view of an
// account that leaves the back end (tokens never do). The store lives in the
// shared state under the accounts lock; it is read once at start and
// written whole after every change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ctx/json.h"
#include "ctx/paths.h"

namespace tolvane {

struct Account {
  std::string uuid;
  std::string name;
  std::optional<std::string> ms_refresh_token;
  std::string mc_access_token;
  int64_t mc_expires_at = 0;
  std::optional<std::string> skin_url;
  std::optional<std::string> skin_variant;
  int64_t added_at = 0;
};

struct AccountStore {
  fs::path path;
  std::vector<Account> accounts;
};

Status read_account(JsonReader& r, Account& out);
// The plain form: a compact array of the accounts, keys in stored order.
std::string accounts_plain_text(const std::vector<Account>& accounts);
Result<std::vector<Account>> accounts_from_text(std::string_view text);

// accounts.dat is the magic below followed by the plain form sealed for the
// current user (platform/protect.h), or, from older launchers, the plain
// form alone.
inline constexpr std::string_view kAccountsMagic = "TVDP1";

// Never fails: a missing, damaged, foreign or unopenable file gives an empty
// store, and the file stays as it is until the next save replaces it.
AccountStore load_accounts(const fs::path& path);
// Writes the whole list, owner read and write only. Tokens are never written
// in the clear: when sealing fails the save fails with "protecting accounts
// file: {reason}" and writes nothing, unless the list holds no token at all.
// The caller holds the accounts lock.
Status save_accounts(const AccountStore& store);
// Replaces the entry with the same uuid in place (keeping its added_at) or
// appends with added_at = now. Does not save.
void upsert_account(AccountStore& store, Account account);
void remove_account_entry(AccountStore& store, std::string_view uuid);

Json account_view(const Account& a);

}  // namespace tolvane
