/*
 * Stores the account list in a file that holds a JSON array of records in a fixed field order,
 * normally sealed by platform::protect and marked by the kAccountsMagic prefix. load_accounts
 * strips the prefix, unseals the rest and parses it, and every failure yields an empty list rather
 * than an error. save_accounts seals the serialized list and falls back to plain text only when no
 * account holds a token, then writes the file atomically with owner-only permissions. The other
 * functions edit the in-memory list and build a front-end view that carries no token.
 */
#include "auth/account.h"

#include <algorithm>
#include <array>

#include "platform/protect.h"

namespace tolvane {
namespace {

// Field table read_record uses to fill an Account by member name; it lists the same eight keys
// account_ordered writes.
const std::array<FieldSpec<Account>, 8> kAccountFields = {{
    {"uuid", read_field<&Account::uuid>},
    {"name", read_field<&Account::name>},
    {"ms_refresh_token", read_field<&Account::ms_refresh_token>},
    {"mc_access_token", read_field<&Account::mc_access_token>},
    {"mc_expires_at", read_field<&Account::mc_expires_at>},
    {"skin_url", read_field<&Account::skin_url>},
    {"skin_variant", read_field<&Account::skin_variant>},
    {"added_at", read_field<&Account::added_at>},
}};

// Keys are written in a fixed order, and an empty optional string is written as JSON null.
OrderedJson account_ordered(const Account& a) {
  auto opt = [](const std::optional<std::string>& v) { return v ? OrderedJson(*v) : OrderedJson(nullptr); };
  OrderedJson o = OrderedJson::object();
  o["uuid"] = a.uuid;
  o["name"] = a.name;
  o["ms_refresh_token"] = opt(a.ms_refresh_token);
  o["mc_access_token"] = a.mc_access_token;
  o["mc_expires_at"] = a.mc_expires_at;
  o["skin_url"] = opt(a.skin_url);
  o["skin_variant"] = opt(a.skin_variant);
  o["added_at"] = a.added_at;
  return o;
}

// An empty token string counts the same as no token.
bool has_token(const std::optional<std::string>& token) { return token && !token->empty(); }

// Only such a list may be written in the clear: it is what lets removing the
// last account wipe the tokens of a file from before sealing, on a machine
// where sealing does not work.
bool holds_no_token(const std::vector<Account>& accounts) {
  return std::ranges::none_of(accounts, [](const Account& a) {
    return has_token(a.ms_refresh_token) || !a.mc_access_token.empty();
  });
}

}  // namespace

Status read_account(JsonReader& r, Account& out) {
  // Out is reset first, so fields missing from the record keep their defaults rather than values
  // from an earlier account.
  out = Account{};
  return read_record<Account>(r, "Account", kAccountFields, out);
}

std::string accounts_plain_text(const std::vector<Account>& accounts) {
  OrderedJson list = OrderedJson::array();
  for (const Account& a : accounts) list.push_back(account_ordered(a));
  return compact_text(list);
}

Result<std::vector<Account>> accounts_from_text(std::string_view text) {
  TRY(Tape tape, parse_tape(text));
  JsonReader r(tape);
  // The top level must be an array, and the loop reads records until its closing token.
  if (r.peek().kind != Tok::ArrayStart) return r.invalid_type("a sequence");
  r.advance();
  std::vector<Account> out;
  while (r.peek().kind != Tok::ArrayEnd) {
    Account a;
    TRY_STATUS(read_account(r, a));
    out.push_back(std::move(a));
  }
  return out;
}

AccountStore load_accounts(const fs::path& path) {
  AccountStore store{path, {}};
  auto bytes = read_file(path);
  // A missing or unreadable file gives an empty store bound to the same path.
  if (!bytes) return store;
  std::string_view text = *bytes;
  platform::Sealed opened;
  // Only text that starts with the magic prefix is unsealed; other text is parsed as plain JSON.
  if (text.starts_with(kAccountsMagic)) {
    opened = platform::unprotect(text.substr(kAccountsMagic.size()));
    // If unsealing fails the store comes back empty, and a later save_accounts would write over
    // the file at this path.
    if (!opened.ok) return store;
    text = opened.data;
  }
  auto list = accounts_from_text(text);
  // A parse error likewise leaves the accounts list empty.
  if (list) store.accounts = std::move(list).value();
  return store;
}

Status save_accounts(const AccountStore& store) {
  std::string plain = accounts_plain_text(store.accounts);
  platform::Sealed sealed = platform::protect(plain);
  std::string bytes;
  if (sealed.ok) {
    bytes.reserve(kAccountsMagic.size() + sealed.data.size());
    bytes.append(kAccountsMagic).append(sealed.data);
  } else if (holds_no_token(store.accounts)) {
    bytes = std::move(plain);
  } else {
    return Error(std::move(sealed.error)).context("protecting accounts file");
  }
  // The file is readable and writable only by its owner, whether its contents are sealed or plain.
  return atomic_write(store.path, bytes, fs::perms::owner_read | fs::perms::owner_write);
}

void upsert_account(AccountStore& store, Account account) {
  for (Account& a : store.accounts) {
    if (a.uuid == account.uuid) {
      // The entry with the same uuid is replaced whole, but it keeps its original added_at.
      account.added_at = a.added_at;
      a = std::move(account);
      return;
    }
  }
  account.added_at = static_cast<int64_t>(unix_now());
  store.accounts.push_back(std::move(account));
}

void remove_account_entry(AccountStore& store, std::string_view uuid) {
  // Every entry with this uuid is removed; an unknown uuid changes nothing.
  std::erase_if(store.accounts, [&](const Account& a) { return a.uuid == uuid; });
}

Json account_view(const Account& a) {
  Json v = Json::object();
  v["uuid"] = a.uuid;
  v["name"] = a.name;
  v["skin_url"] = a.skin_url ? Json(*a.skin_url) : Json(nullptr);
  v["skin_variant"] = a.skin_variant.value_or("classic");
  // An account counts as expired from the exact second of mc_expires_at onward.
  v["expired"] = a.mc_expires_at <= static_cast<int64_t>(unix_now());
  // Any stored refresh token, even an empty one, sets can_refresh.
  v["can_refresh"] = a.ms_refresh_token.has_value();
  return v;
}

}  // namespace tolvane
