/*
 * Tests of the accounts store and the sealing beneath it, with separate branches for Linux and
 * Windows. They cover round trips through protect and unprotect, fresh nonces, refused blobs and
 * the Linux key file, then loading and saving accounts.dat in both its plain JSON form and its
 * "TVDP1"-prefixed sealed form. They also cover the in-memory list operations and the
 * select_account and remove_account commands. AccountsTest points XDG_CONFIG_HOME at a temporary
 * folder, and AccountCommandsTest adds a core state whose accounts file lies under a temporary
 * data root. On Linux a sealed blob is a 12-byte nonce, the ciphertext and a 16-byte tag.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>

#include "auth/account.h"
#include "ctx/paths.h"
#include "lib/commands.h"
#include "platform/paths.h"
#include "platform/protect.h"
#include "support/scoped_env.h"
#include "support/start_gate.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

using namespace tolvane;
using testing_support::ScopedEnv;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

namespace {

// Compared exactly on Linux, where it means mode 0600, and only as bits that must be present on
// Windows.
constexpr fs::perms kOwnerReadWrite = fs::perms::owner_read | fs::perms::owner_write;

// Every test keeps its key in its own temporary configuration folder, never
// in the user's.
class AccountsTest : public testing::Test {
 protected:
  fs::path config() const { return dir_ / "config"; }
  fs::path key_dir() const { return config() / "TolvaneLauncher"; }
  fs::path key_file() const { return key_dir() / "accounts.key"; }
  // The accounts file lies directly in the temporary folder, beside the configuration folder
  // rather than inside it; tests check that no "accounts.tmp" is left there after a save.
  fs::path file() const { return dir_ / "accounts.dat"; }

  TempDir dir_;
  // Declared after dir_, so dir_ is constructed first and its path exists when this member is
  // initialised.
  ScopedEnv config_env_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
};

// Every field is filled in, and both tokens carry the uuid, so each account's token bytes are
// distinct and can be searched for in a written file.
Account sample(const std::string& uuid) {
  Account a;
  a.uuid = uuid;
  a.name = "Player_" + uuid;
  a.ms_refresh_token = "ms-refresh-SECRET-" + uuid;
  a.mc_access_token = "mc-access-SECRET-" + uuid;
  a.mc_expires_at = 1700000000;
  a.skin_url = "http://textures.example/" + uuid;
  a.skin_variant = "slim";
  a.added_at = 1600000000;
  return a;
}

std::vector<std::string> uuids(const std::vector<Account>& list) {
  std::vector<std::string> out;
  for (const Account& a : list) out.push_back(a.uuid);
  return out;
}

// Only the permission bits are kept, so equality with kOwnerReadWrite means exactly owner read and
// write and nothing else.
fs::perms mode_of(const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; }

// Whether the accounts file is kept for its user alone. Linux: mode 0600.
// Windows has no mode bits (the private data folder's access list keeps
// others out); the file must be an ordinary one the user can rewrite.
bool owner_only(const fs::path& p) {
#ifdef _WIN32
  return (mode_of(p) & kOwnerReadWrite) == kOwnerReadWrite;
#else
  return mode_of(p) == kOwnerReadWrite;
#endif
}

// Opening a blob that is not a sealed one fails with this text. Windows
// reports DPAPI's own reason after "opening failed: ".
void expect_refused(const platform::Sealed& opened, const std::string& linux_error,
                    const std::string& what) {
  // A refused blob must yield no partial plaintext.
  EXPECT_FALSE(opened.ok) << what;
  EXPECT_EQ(opened.data, "") << what;
#ifdef _WIN32
  (void)linux_error;
  // The reason text comes from the system, so only the prefix is compared and linux_error goes
  // unused.
  EXPECT_TRUE(opened.error.starts_with("opening failed: ")) << what << ": " << opened.error;
#else
  EXPECT_EQ(opened.error, linux_error) << what;
#endif
}

// n copies of one filler byte, used to plant keys of the wrong length; every caller is in a
// Linux-only block, hence maybe_unused.
[[maybe_unused]] std::string key_of_size(size_t n) { return std::string(n, '\x42'); }

// Searches the raw file bytes for each token. Absent or empty tokens are skipped, because find of
// an empty string matches at position 0.
void expect_no_token_bytes(const std::string& bytes, const std::vector<Account>& accounts) {
  for (const Account& a : accounts) {
    if (a.ms_refresh_token && !a.ms_refresh_token->empty()) {
      EXPECT_EQ(bytes.find(*a.ms_refresh_token), std::string::npos) << a.uuid;
    }
    if (!a.mc_access_token.empty()) {
      EXPECT_EQ(bytes.find(a.mc_access_token), std::string::npos) << a.uuid;
    }
  }
}

}  // namespace

// ---- The configuration folder ----

#ifdef _WIN32
// Windows keeps configuration in the local application data folder, which
// no variable of the XDG kind moves.
TEST(UserConfigDir, IsTheLocalAppDataFolderWhateverXdgSays) {
  // The value with the test's variables untouched serves as the reference that every XDG value
  // below must reproduce.
  TempDir dir;
  const std::optional<fs::path> known = platform::user_config_dir();
  ASSERT_TRUE(known.has_value());
  EXPECT_TRUE(known->is_absolute()) << display(*known);
  ScopedEnv home("HOME", (dir / "home").string());
  // An absolute, a relative and an empty XDG value must each leave the result unchanged.
  for (const std::string& xdg : {(dir / "cfg").string(), std::string("relative/cfg"), std::string()}) {
    ScopedEnv env("XDG_CONFIG_HOME", xdg);
    EXPECT_EQ(platform::user_config_dir(), known) << xdg;
  }
}
#else
TEST(UserConfigDir, FollowsXdgConfigHomeOnlyWhenAbsolute) {
  TempDir dir;
  ScopedEnv home("HOME", (dir / "home").string());
  struct Row {
    const char* name;
    std::string xdg;
    fs::path expected;
  };
  // An absolute value is used as it stands; a relative or empty one falls back to HOME/.config.
  const Row rows[] = {
      {"absolute", (dir / "cfg").string(), dir / "cfg"},
      {"relative", "relative/cfg", dir / "home" / ".config"},
      {"empty", "", dir / "home" / ".config"},
  };
  for (const Row& r : rows) {
    ScopedEnv xdg("XDG_CONFIG_HOME", r.xdg);
    std::optional<fs::path> got = platform::user_config_dir();
    ASSERT_TRUE(got.has_value()) << r.name;
    EXPECT_EQ(*got, r.expected) << r.name;
  }
}
#endif

// ---- Sealing for the current user ----

TEST_F(AccountsTest, SealedBytesOpenToTheSameBytes) {
  // The explicit length keeps the embedded zero byte, and 0xff and 0x80 are not UTF-8, so sealing
  // must treat its input as bytes rather than text.
  std::string binary = std::string("a\0b", 3) + "\xff\x80\x01";
  struct Row {
    const char* name;
    std::string plain;
  };
  const Row rows[] = {
      {"empty", ""},
      {"text", R"([{"uuid":"u"}])"},
      {"binary", binary},
      {"one MiB", std::string(1 << 20, 'z')},
  };
  for (const Row& r : rows) {
    // On Linux the size grows by exactly 28: an empty text seals to 28 bytes, and the 14-character
    // JSON row seals to 42.
    platform::Sealed sealed = platform::protect(r.plain);
    ASSERT_TRUE(sealed.ok) << r.name << ": " << sealed.error;
#ifdef _WIN32
    // DPAPI's blob: its header, salt and signature around the ciphertext.
    EXPECT_GT(sealed.data.size(), r.plain.size()) << r.name;
#else
    // nonce (12) + ciphertext + tag (16)
    EXPECT_EQ(sealed.data.size(), r.plain.size() + 28) << r.name;
#endif
    platform::Sealed opened = platform::unprotect(sealed.data);
    ASSERT_TRUE(opened.ok) << r.name << ": " << opened.error;
    EXPECT_EQ(opened.data, r.plain) << r.name;
  }
}

TEST_F(AccountsTest, EverySealDrawsAFreshNonce) {
  platform::Sealed first = platform::protect("same bytes");
  platform::Sealed second = platform::protect("same bytes");
  ASSERT_TRUE(first.ok && second.ok);
#ifndef _WIN32
  // The first 12 bytes are the nonce on Linux; on Windows only the whole blobs are compared.
  EXPECT_NE(first.data.substr(0, 12), second.data.substr(0, 12));
#endif
  EXPECT_NE(first.data, second.data);
}

TEST_F(AccountsTest, DamagedOrForeignBlobsDoNotOpen) {
  platform::Sealed sealed = platform::protect("the tokens");
  ASSERT_TRUE(sealed.ok) << sealed.error;
  const std::string damaged = "protected data was sealed under another key or is damaged";
  // Flips the lowest bit of one byte in a copy of the good blob.
  auto flip = [&](size_t at) {
    std::string b = sealed.data;
    b[at] = static_cast<char>(b[at] ^ 0x01);
    return b;
  };
  struct Row {
    const char* name;
    std::string blob;
    std::string error;
  };
  // 27 bytes is one short of nonce and tag, so it is refused for length; 28 zero bytes pass that
  // check and fail authentication. Offset 12 is the first ciphertext byte after the nonce, since
  // "the tokens" seals to 38 bytes on Linux.
  const Row rows[] = {
      {"nothing", "", "protected data is cut short"},
      {"shorter than nonce and tag", std::string(27, '\0'), "protected data is cut short"},
      {"nonce and tag of zeros", std::string(28, '\0'), damaged},
      {"nonce byte flipped", flip(0), damaged},
      {"ciphertext byte flipped", flip(12), damaged},
      {"tag byte flipped", flip(sealed.data.size() - 1), damaged},
      {"last byte cut", sealed.data.substr(0, sealed.data.size() - 1), damaged},
  };
  for (const Row& r : rows) {
    platform::Sealed opened = platform::unprotect(r.blob);
    // The empty blob must give the same text on both platforms, so it is compared exactly rather
    // than through expect_refused.
    if (r.blob.empty()) {
      EXPECT_FALSE(opened.ok) << r.name;
      EXPECT_EQ(opened.error, r.error) << r.name;
      EXPECT_EQ(opened.data, "") << r.name;
    } else {
      expect_refused(opened, r.error, r.name);
    }
  }
}

#ifdef _WIN32
// DPAPI keeps the user's keys with the profile: sealing and opening leave no
// key of the launcher's own anywhere.
TEST_F(AccountsTest, SealingKeepsNoKeyOfItsOwn) {
  platform::Sealed sealed = platform::protect("x");
  ASSERT_TRUE(sealed.ok) << sealed.error;
  ASSERT_TRUE(platform::unprotect(sealed.data).ok);
  // Neither sealing nor opening may even create the configuration folder.
  EXPECT_FALSE(fs::exists(config()));
}
#else
// The key file in the configuration folder exists on Linux only.

TEST_F(AccountsTest, BlobUnderAReplacedKeyDoesNotOpen) {
  platform::Sealed sealed = platform::protect("the tokens");
  ASSERT_TRUE(sealed.ok) << sealed.error;
  // The old key is removed, so the next protect creates a new one, under which the earlier blob
  // fails authentication.
  fs::remove(key_file());
  ASSERT_TRUE(platform::protect("makes a new key").ok);
  platform::Sealed opened = platform::unprotect(sealed.data);
  EXPECT_FALSE(opened.ok);
  EXPECT_EQ(opened.error, "protected data was sealed under another key or is damaged");
}

TEST_F(AccountsTest, OpeningNeverMakesAKey) {
  // 40 zero bytes pass the length check, so opening reaches the key lookup. It must report the
  // missing file by its path and must not create its folder.
  platform::Sealed opened = platform::unprotect(std::string(40, '\0'));
  EXPECT_FALSE(opened.ok);
  EXPECT_EQ(opened.error, "no key file at " + key_file().string());
  EXPECT_FALSE(fs::exists(key_dir()));
}

TEST_F(AccountsTest, KeyIsPrivateToTheUser) {
  ASSERT_TRUE(platform::protect("x").ok);
  // Folder 0700, key file 0600, and exactly 32 bytes of key.
  EXPECT_EQ(mode_of(key_dir()), fs::perms::owner_all);
  EXPECT_EQ(mode_of(key_file()), kOwnerReadWrite);
  EXPECT_EQ(fs::file_size(key_file()), 32u);
  // No temporary file is left beside the key.
  EXPECT_EQ(std::distance(fs::directory_iterator(key_dir()), fs::directory_iterator()), 1);
}

TEST_F(AccountsTest, ExistingKeyIsReadBackNotReplaced) {
  ASSERT_TRUE(platform::protect("x").ok);
  std::string key = read_text(key_file());
  // Three more seals must leave the key byte for byte as it was.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(platform::protect("again").ok);
  EXPECT_EQ(read_text(key_file()), key);
}

#endif

// 20 rounds of 8 threads, each round with a fresh configuration folder, so that every round races
// to create the key from nothing.
TEST_F(AccountsTest, LaunchersStartingAtOnceEndWithOneKey) {
  constexpr int kRounds = 20;
  constexpr int kThreads = 8;
  for (int round = 0; round < kRounds; ++round) {
    ScopedEnv env("XDG_CONFIG_HOME", (dir_ / ("race" + std::to_string(round))).string());
    std::vector<platform::Sealed> blobs(kThreads);
    testing_support::StartGate start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        // Every thread calls protect only after arrive_and_wait on a gate sized for all eight
        // threads.
        start.arrive_and_wait();
        blobs[i] = platform::protect("launcher " + std::to_string(i));
      });
    }
    for (auto& t : threads) t.join();
#ifndef _WIN32
    fs::path folder = dir_ / ("race" + std::to_string(round)) / "TolvaneLauncher";
    // Exactly one entry in the folder: the key, with no temporary file left by a losing thread.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << round;
    EXPECT_EQ(fs::file_size(folder / "accounts.key"), 32u) << round;
#endif
    // Every launcher sealed under the key that stayed.
    for (int i = 0; i < kThreads; ++i) {
      // Every blob must open under the surviving key, so no thread sealed under a key it created
      // and then lost to another thread.
      ASSERT_TRUE(blobs[i].ok) << round << "/" << i << ": " << blobs[i].error;
      platform::Sealed opened = platform::unprotect(blobs[i].data);
      ASSERT_TRUE(opened.ok) << round << "/" << i << ": " << opened.error;
      EXPECT_EQ(opened.data, "launcher " + std::to_string(i));
    }
  }
}

#ifndef _WIN32
// Rows that make the user's key unusable, with the reason sealing gives.
struct BrokenKey {
  const char* name;
  // Plants the broken key at the given path.
  std::function<void(const fs::path& key)> make;
  // The exact error text expected from both protect and unprotect.
  std::function<std::string(const fs::path& key)> reason;
};

std::vector<BrokenKey> broken_keys() {
  // Builds a row for a key of n bytes, with its name set afterwards; n = 31 expects "key file
  // <path> holds 31 bytes, expected 32".
  auto sized = [](size_t n) {
    return BrokenKey{"", [n](const fs::path& key) { write_text(key, key_of_size(n)); },
                     [n](const fs::path& key) {
                       return "key file " + key.string() + " holds " + std::to_string(n) + " bytes, expected 32";
                     }};
  };
  BrokenKey shorter = sized(31), longer = sized(33), empty = sized(0);
  shorter.name = "31-byte key";
  longer.name = "33-byte key";
  empty.name = "empty key";
  BrokenKey folder{"key is a folder", [](const fs::path& key) { fs::create_directories(key); },
                   [](const fs::path& key) { return "key file " + key.string() + " is not a regular file"; }};
  return {shorter, longer, empty, folder};
}

TEST_F(AccountsTest, KeyOfTheWrongKindIsAnErrorAndLeftAlone) {
  for (const BrokenKey& row : broken_keys()) {
    // Each row gets its own configuration folder named after the row, so no row sees another's
    // key.
    fs::path config = dir_ / row.name;
    ScopedEnv env("XDG_CONFIG_HOME", config.string());
    fs::path key = config / "TolvaneLauncher" / "accounts.key";
    row.make(key);
    // The folder row keeps "" here and is checked as a folder at the end.
    std::string before = fs::is_regular_file(key) ? read_text(key) : "";

    platform::Sealed sealed = platform::protect("x");
    EXPECT_FALSE(sealed.ok) << row.name;
    EXPECT_EQ(sealed.error, row.reason(key)) << row.name;
    // Opening reports the same reason, so the key is checked before the blob is looked at.
    platform::Sealed opened = platform::unprotect(std::string(40, '\0'));
    EXPECT_EQ(opened.error, row.reason(key)) << row.name;

    // The broken key is neither repaired nor replaced.
    if (fs::is_regular_file(key)) {
      EXPECT_EQ(read_text(key), before) << row.name;
    } else {
      EXPECT_TRUE(fs::is_directory(key)) << row.name;
    }
  }
}
#endif

// ---- Loading accounts.dat ----

TEST_F(AccountsTest, UnreadableFilesLoadAsNoAccountsAndStayUntouched) {
  ASSERT_TRUE(platform::protect("").ok);  // a key exists, so "TVDP1" rows reach the cipher
  struct Row {
    const char* name;
    std::string bytes;
  };
  // Magic-prefixed rows that are not valid sealed data, and plain rows that are not exactly one
  // JSON array of well-typed objects. A byte-order mark and a repeated key are refused too;
  // 9223372036854775808 is 2^63, one past the largest int64.
  const Row rows[] = {
      {"empty file", ""},
      {"shorter than the magic", "TVD"},
      {"magic alone", "TVDP1"},
      {"magic and garbage", "TVDP1" + std::string(64, '\x5a')},
      {"magic and a plain list", "TVDP1[]"},
      {"object instead of array", R"({"uuid":"a"})"},
      {"text after the array", R"([{"uuid":"a"}]x)"},
      {"second array", "[] []"},
      {"byte-order mark", "\xEF\xBB\xBF[]"},
      {"unterminated", R"([{"uuid":"a"})"},
      {"same key twice", R"([{"uuid":"a","name":"n","uuid":"b"}])"},
      {"number for uuid", R"([{"uuid":1}])"},
      {"null for name", R"([{"uuid":"a","name":null}])"},
      {"expiry beyond 64 bits", R"([{"uuid":"a","mc_expires_at":9223372036854775808}])"},
      {"element that is not an object", R"([{"uuid":"a"},1])"},
  };
  for (const Row& r : rows) {
    write_text(file(), r.bytes);
    AccountStore store = load_accounts(file());
    // The path is kept even on failure, so a later save goes back to the same file.
    EXPECT_EQ(store.path, file()) << r.name;
    EXPECT_TRUE(store.accounts.empty()) << r.name;
    // A file that cannot be read is never rewritten or removed by loading.
    EXPECT_EQ(read_text(file()), r.bytes) << r.name;
  }
}

TEST_F(AccountsTest, MissingOrFolderLoadsAsNoAccounts) {
  EXPECT_TRUE(load_accounts(file()).accounts.empty());
  // Loading a missing file does not create it.
  EXPECT_FALSE(fs::exists(file()));
  fs::create_directories(file());
  EXPECT_TRUE(load_accounts(file()).accounts.empty());
}

TEST_F(AccountsTest, SealedFileThatDoesNotOpenLoadsAsNoAccounts) {
  // Returns a change that flips the lowest bit at one position; offset 5 is the first byte after
  // the 5-byte magic.
  auto changed_at = [](size_t at) {
    return [at](std::string& bytes) { bytes[at] = static_cast<char>(bytes[at] ^ 0x01); };
  };
  struct Row {
    const char* name;
    std::function<void(std::string& bytes)> change;  // of the file's bytes
    bool remove_key;
  };
  const Row rows[] = {
      {"first byte after the magic changed", changed_at(5), false},
      {"a middle byte changed", [&](std::string& b) { changed_at(b.size() / 2)(b); }, false},
      {"last byte changed", [&](std::string& b) { changed_at(b.size() - 1)(b); }, false},
      {"last byte cut", [](std::string& b) { b.pop_back(); }, false},
#ifndef _WIN32
      {"sealed under another key", [](std::string&) {}, true},
#endif
  };
  for (const Row& r : rows) {
    // Each row starts from a freshly saved file, so changes do not accumulate.
    ASSERT_TRUE(save_accounts({file(), {sample("a")}}).ok()) << r.name;
    std::string bytes = read_text(file());
    r.change(bytes);
    write_text(file(), bytes);
    // Linux only: the untouched blob now meets a different key.
    if (r.remove_key) fs::remove(key_file());
    EXPECT_TRUE(load_accounts(file()).accounts.empty()) << r.name;
    EXPECT_EQ(read_text(file()), bytes) << r.name;
  }
}

TEST_F(AccountsTest, PlainListIsReadWithSurroundingWhitespace) {
  // Surrounding whitespace, an unknown field with a nested value, a negative expiry and null for
  // the optional fields are all accepted, unlike the refused rows above.
  write_text(file(),
             " \t\r\n[{\"uuid\":\"a\",\"name\":\"Alex\",\"ms_refresh_token\":\"R\",\"mc_access_token\":\"A\","
             "\"mc_expires_at\":-5,\"skin_url\":null,\"skin_variant\":\"classic\",\"added_at\":42,"
             "\"unknown\":{\"x\":[1]}},{\"uuid\":\"b\",\"ms_refresh_token\":null}]\n");
  AccountStore store = load_accounts(file());
  ASSERT_EQ(store.accounts.size(), 2u);
  const Account& a = store.accounts[0];
  EXPECT_EQ(a.uuid, "a");
  EXPECT_EQ(a.name, "Alex");
  EXPECT_EQ(a.ms_refresh_token, "R");
  EXPECT_EQ(a.mc_access_token, "A");
  EXPECT_EQ(a.mc_expires_at, -5);
  EXPECT_EQ(a.skin_url, std::nullopt);
  EXPECT_EQ(a.skin_variant, "classic");
  EXPECT_EQ(a.added_at, 42);
  EXPECT_EQ(store.accounts[1].uuid, "b");
  EXPECT_EQ(store.accounts[1].ms_refresh_token, std::nullopt);
}

// Every absent field takes its default: an empty text, 0 or no value.
TEST_F(AccountsTest, AccountWithOnlyUuidTakesDefaults) {
  write_text(file(), R"([{"uuid":"only"}])");
  AccountStore store = load_accounts(file());
  ASSERT_EQ(store.accounts.size(), 1u);
  const Account& a = store.accounts[0];
  EXPECT_EQ(a.uuid, "only");
  EXPECT_EQ(a.name, "");
  EXPECT_EQ(a.ms_refresh_token, std::nullopt);
  EXPECT_EQ(a.mc_access_token, "");
  EXPECT_EQ(a.mc_expires_at, 0);
  EXPECT_EQ(a.skin_url, std::nullopt);
  EXPECT_EQ(a.skin_variant, std::nullopt);
  EXPECT_EQ(a.added_at, 0);
}

// ---- Saving accounts.dat ----

TEST_F(AccountsTest, PlainFileIsWrittenBackSealed) {
  std::vector<Account> list = {sample("a"), sample("b")};
  // Clearing the second account's optional fields makes the round trip cover absent values too.
  list[1].ms_refresh_token.reset();
  list[1].skin_url.reset();
  list[1].skin_variant.reset();
  const std::string plain = accounts_plain_text(list);
  write_text(file(), plain);
  // The file starts as 0644, so the check that the save leaves it owner-only is meaningful.
  fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);

  AccountStore store = load_accounts(file());
  // Loading the plain file reproduces its exact text, so comparing the sealed content with `plain`
  // below is meaningful.
  ASSERT_EQ(accounts_plain_text(store.accounts), plain);
  ASSERT_TRUE(save_accounts(store).ok());

  std::string bytes = read_text(file());
  ASSERT_EQ(bytes.substr(0, 5), "TVDP1");
#ifndef _WIN32
  // Magic, nonce, ciphertext and tag.
  EXPECT_EQ(bytes.size(), 5 + 12 + plain.size() + 16);
#endif
  // Everything after the 5-byte magic is exactly one protect blob.
  platform::Sealed opened = platform::unprotect(std::string_view(bytes).substr(5));
  ASSERT_TRUE(opened.ok) << opened.error;
  EXPECT_EQ(opened.data, plain);
  expect_no_token_bytes(bytes, list);
  // The player name is absent as well: the whole list is sealed, not just the tokens.
  EXPECT_EQ(bytes.find("Player_a"), std::string::npos);
  EXPECT_TRUE(owner_only(file()));
  EXPECT_FALSE(fs::exists(dir_ / "accounts.tmp"));

  EXPECT_EQ(accounts_plain_text(load_accounts(file()).accounts), plain);
}

TEST_F(AccountsTest, EmptyStoreIsSealedToo) {
  ASSERT_TRUE(save_accounts({file(), {}}).ok());
  std::string bytes = read_text(file());
  ASSERT_EQ(bytes.substr(0, 5), "TVDP1");
  platform::Sealed opened = platform::unprotect(std::string_view(bytes).substr(5));
  ASSERT_TRUE(opened.ok) << opened.error;
  // The empty list's plain text is "[]", sealed like any other list.
  EXPECT_EQ(opened.data, "[]");
  EXPECT_TRUE(owner_only(file()));
}

#ifdef _WIN32
// Sealing with DPAPI does not fail for the signed-in user: every list is
// written sealed, with no token readable in the file.
TEST_F(AccountsTest, TokensAreNeverWrittenInTheClear) {
  Account refresh_only;
  refresh_only.uuid = "r";
  refresh_only.ms_refresh_token = "ms-refresh-SECRET-r";
  Account access_only;
  access_only.uuid = "m";
  access_only.mc_access_token = "mc-access-SECRET-m";
  Account bare;
  bare.uuid = "bare";
  // A refresh token that is present but empty; on Windows even this list is sealed.
  bare.ms_refresh_token = "";
  struct Case {
    const char* name;
    std::vector<Account> accounts;
  };
  const Case cases[] = {{"both tokens", {sample("a")}},
                        {"refresh token", {refresh_only}},
                        {"access token", {access_only}},
                        {"no token", {bare}},
                        {"no account", {}}};
  for (const Case& c : cases) {
    ASSERT_TRUE(save_accounts({file(), c.accounts}).ok()) << c.name;
    std::string bytes = read_text(file());
    EXPECT_EQ(bytes.substr(0, 5), "TVDP1") << c.name;
    expect_no_token_bytes(bytes, c.accounts);
    EXPECT_EQ(accounts_plain_text(load_accounts(file()).accounts), accounts_plain_text(c.accounts))
        << c.name;
    EXPECT_TRUE(owner_only(file())) << c.name;
    EXPECT_FALSE(fs::exists(dir_ / "accounts.tmp")) << c.name;
  }
}
#else
TEST_F(AccountsTest, TokensAreNeverWrittenInTheClear) {
  const std::string old_file = accounts_plain_text({sample("old")});
  // For every broken key, each list holding a token must fail to save with the sealing reason and
  // leave the old file byte for byte as it was.
  for (const BrokenKey& row : broken_keys()) {
    fs::path config = dir_ / row.name;
    ScopedEnv env("XDG_CONFIG_HOME", config.string());
    fs::path key = config / "TolvaneLauncher" / "accounts.key";
    row.make(key);
    write_text(file(), old_file);

    struct Case {
      const char* name;
      Account account;
    };
    Account refresh_only;
    refresh_only.uuid = "r";
    refresh_only.ms_refresh_token = "ms-refresh-SECRET-r";
    Account access_only;
    access_only.uuid = "m";
    access_only.mc_access_token = "mc-access-SECRET-m";
    const Case cases[] = {{"both tokens", sample("a")}, {"refresh token", refresh_only}, {"access token", access_only}};
    for (const Case& c : cases) {
      Status s = save_accounts({file(), {c.account}});
      ASSERT_FALSE(s.ok()) << row.name << " / " << c.name;
      EXPECT_EQ(s.error().text(), "protecting accounts file: " + row.reason(key)) << row.name << " / " << c.name;
      EXPECT_EQ(read_text(file()), old_file) << row.name << " / " << c.name;
      EXPECT_FALSE(fs::exists(dir_ / "accounts.tmp")) << row.name << " / " << c.name;
    }

    // With no token anywhere in the list there is nothing to protect.
    Account bare;
    bare.uuid = "bare";
    // An empty refresh token and no access token leave nothing to protect, so the list is written
    // plain.
    bare.ms_refresh_token = "";
    ASSERT_TRUE(save_accounts({file(), {bare}}).ok()) << row.name;
    EXPECT_EQ(read_text(file()), accounts_plain_text({bare})) << row.name;
    ASSERT_TRUE(save_accounts({file(), {}}).ok()) << row.name;
    EXPECT_EQ(read_text(file()), "[]") << row.name;
    // Even a plain file is written owner-only.
    EXPECT_EQ(mode_of(file()), kOwnerReadWrite) << row.name;
  }
}
#endif

// ---- The list in memory ----

TEST(AccountStoreList, UpsertKeepsPlaceAndFirstAddedTime) {
  AccountStore store{"accounts.dat", {sample("a"), sample("b")}};
  store.accounts[0].added_at = 100;
  store.accounts[1].added_at = 200;

  Account renamed = sample("a");
  renamed.name = "Renamed";
  renamed.added_at = 5;
  // An existing uuid is replaced in place but keeps its first added time: 100, not the incoming 5.
  upsert_account(store, renamed);
  ASSERT_EQ(uuids(store.accounts), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(store.accounts[0].name, "Renamed");
  EXPECT_EQ(store.accounts[0].added_at, 100);

  Account fresh = sample("c");
  fresh.added_at = 7;
  int64_t before = static_cast<int64_t>(unix_now());
  // A new uuid is appended and its added time is taken from the clock, not from the incoming 7, so
  // it falls between before and after.
  upsert_account(store, fresh);
  int64_t after = static_cast<int64_t>(unix_now());
  ASSERT_EQ(uuids(store.accounts), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_GE(store.accounts[2].added_at, before);
  EXPECT_LE(store.accounts[2].added_at, after);
}

TEST(AccountStoreList, RemoveTakesEveryMatchAndKeepsOrder) {
  AccountStore store{"accounts.dat", {sample("a"), sample("b"), sample("a"), sample("c")}};
  // Both entries for "a" go, the others keep their order, and an unknown uuid changes nothing.
  remove_account_entry(store, "a");
  EXPECT_EQ(uuids(store.accounts), (std::vector<std::string>{"b", "c"}));
  remove_account_entry(store, "nobody");
  EXPECT_EQ(uuids(store.accounts), (std::vector<std::string>{"b", "c"}));
}

TEST(AccountStoreList, ViewShowsNoTokens) {
  // "now" is read once, and the rows are built relative to it.
  const int64_t now = static_cast<int64_t>(unix_now());
  auto with = [](std::function<void(Account&)> change) {
    Account a = sample("u");
    change(a);
    return a;
  };
  struct Row {
    const char* name;
    Account account;
    Json view;
  };
  // An expiry at or before now counts as expired, can_refresh follows whether a refresh token is
  // present, a missing variant shows as "classic", and no token appears in the view.
  const Row rows[] = {
      {"expires this second", with([&](Account& a) { a.mc_expires_at = now; }),
       Json{{"uuid", "u"}, {"name", "Player_u"}, {"skin_url", "http://textures.example/u"},
            {"skin_variant", "slim"}, {"expired", true}, {"can_refresh", true}}},
      {"expires in an hour", with([&](Account& a) { a.mc_expires_at = now + 3600; }),
       Json{{"uuid", "u"}, {"name", "Player_u"}, {"skin_url", "http://textures.example/u"},
            {"skin_variant", "slim"}, {"expired", false}, {"can_refresh", true}}},
      {"negative expiry", with([&](Account& a) { a.mc_expires_at = -1; }),
       Json{{"uuid", "u"}, {"name", "Player_u"}, {"skin_url", "http://textures.example/u"},
            {"skin_variant", "slim"}, {"expired", true}, {"can_refresh", true}}},
      {"no skin, no refresh token", with([&](Account& a) {
         a.mc_expires_at = now + 3600;
         a.skin_url.reset();
         a.skin_variant.reset();
         a.ms_refresh_token.reset();
       }),
       Json{{"uuid", "u"}, {"name", "Player_u"}, {"skin_url", nullptr}, {"skin_variant", "classic"},
            {"expired", false}, {"can_refresh", false}}},
  };
  for (const Row& r : rows) EXPECT_EQ(account_view(r.account), r.view) << r.name;
}

// ---- "select_account" and "remove_account" ----

class AccountCommandsTest : public AccountsTest {
 protected:
  void SetUp() override {
    state_ = testing_support::make_test_state(dir_ / "data");
    // The store's path is pointed into the temporary data root, so command saves land there.
    state_->accounts.with([&](AccountStore& s) { s.path = state_->paths.root / "accounts.dat"; });
  }

  fs::path accounts_file() const { return state_->paths.root / "accounts.dat"; }
  fs::path settings_file() const { return state_->paths.root / "settings.json"; }

  // Changes memory only: MissingUuidChangesNothing relies on neither file existing after this
  // call.
  void store(const std::vector<std::string>& ids, std::optional<std::string> selected) {
    state_->accounts.with([&](AccountStore& s) {
      s.accounts.clear();
      for (const std::string& id : ids) s.accounts.push_back(sample(id));
    });
    state_->settings.write([&](Settings& s) { s.selected_account = std::move(selected); });
  }
  std::vector<std::string> stored() {
    return state_->accounts.with([](AccountStore& s) { return uuids(s.accounts); });
  }
  std::optional<std::string> selected() {
    return state_->settings.write([](Settings& s) { return s.selected_account; });
  }
  // Parses the saved settings file, to show that the command persisted the selection rather than
  // only setting it in memory.
  std::optional<std::string> selected_in_file() {
    auto s = settings_from_text(read_text(settings_file()));
    EXPECT_TRUE(s.ok());
    return s ? s->selected_account : std::nullopt;
  }

  std::shared_ptr<CoreState> state_;
};

TEST_F(AccountCommandsTest, SelectTakesAnyText) {
  store({"a", "b"}, "a");
  // Unknown and empty uuids are accepted as they are, each is saved to the settings file, and the
  // account list is left unchanged.
  for (const char* uuid : {"b", "nobody", ""}) {
    Result<Json> reply = cmd_select_account(*state_, Json{{"uuid", uuid}});
    ASSERT_TRUE(reply.ok()) << uuid << ": " << reply.error().text();
    EXPECT_EQ(*reply, Json(nullptr));
    EXPECT_EQ(selected(), uuid);
    EXPECT_EQ(selected_in_file(), uuid);
  }
  EXPECT_EQ(stored(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(AccountCommandsTest, MissingUuidChangesNothing) {
  store({"a"}, "a");
  using Command = Result<Json> (*)(CoreState&, const Json&);
  const Command commands[] = {cmd_select_account, cmd_remove_account};
  // No key, a number, null, a key differing only in case, and a null document all give the same
  // error and write nothing.
  const Json args[] = {Json::object(), Json{{"uuid", 5}}, Json{{"uuid", nullptr}}, Json{{"UUID", "a"}}, Json(nullptr)};
  for (Command command : commands) {
    for (const Json& a : args) {
      Result<Json> reply = command(*state_, a);
      ASSERT_FALSE(reply.ok()) << a.dump();
      EXPECT_EQ(reply.error().text(), "missing argument 'uuid'") << a.dump();
    }
  }
  EXPECT_EQ(stored(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(selected(), "a");
  EXPECT_FALSE(fs::exists(settings_file()));
  EXPECT_FALSE(fs::exists(accounts_file()));
}

TEST_F(AccountCommandsTest, RemoveSavesTheListAndMovesTheSelection) {
  struct Row {
    const char* name;
    std::vector<std::string> before;
    std::optional<std::string> selected;
    const char* remove;
    std::vector<std::string> after;
    std::optional<std::string> selected_after;
  };
  // Removing the selected uuid moves the selection to the first remaining account, even when no
  // account matched it ("ghost" becomes "a"); removing another uuid keeps the selection, and an
  // empty result clears it.
  const Row rows[] = {
      {"selected, two others left", {"a", "b", "c"}, "b", "b", {"a", "c"}, "a"},
      {"selected first one", {"a", "b", "c"}, "a", "a", {"b", "c"}, "b"},
      {"last account", {"a"}, "a", "a", {}, std::nullopt},
      {"not the selected one", {"a", "b"}, "b", "a", {"b"}, "b"},
      {"nothing selected", {"a", "b"}, std::nullopt, "a", {"b"}, std::nullopt},
      {"unknown uuid that is selected", {"a", "b"}, "ghost", "ghost", {"a", "b"}, "a"},
      {"unknown uuid, not selected", {"a", "b"}, "b", "ghost", {"a", "b"}, "b"},
      {"unknown uuid, empty store", {}, "ghost", "ghost", {}, std::nullopt},
  };
  for (const Row& r : rows) {
    // Each row starts with neither file present.
    fs::remove(accounts_file());
    fs::remove(settings_file());
    store(r.before, r.selected);

    Result<Json> reply = cmd_remove_account(*state_, Json{{"uuid", r.remove}});
    ASSERT_TRUE(reply.ok()) << r.name << ": " << reply.error().text();
    EXPECT_EQ(*reply, Json(nullptr)) << r.name;
    EXPECT_EQ(stored(), r.after) << r.name;
    EXPECT_EQ(selected(), r.selected_after) << r.name;
    EXPECT_EQ(selected_in_file(), r.selected_after) << r.name;

    // The file is rewritten, sealed, even when nothing was removed.
    std::string bytes = read_text(accounts_file());
    EXPECT_EQ(bytes.substr(0, 5), "TVDP1") << r.name;
    EXPECT_TRUE(owner_only(accounts_file())) << r.name;
    EXPECT_EQ(uuids(load_accounts(accounts_file()).accounts), r.after) << r.name;
    std::vector<Account> all;
    for (const std::string& id : r.before) all.push_back(sample(id));
    // Includes the removed account, whose tokens must not survive in the rewritten file.
    expect_no_token_bytes(bytes, all);
  }
}

#ifndef _WIN32
// A broken key file is the one way a test can make sealing fail; Windows
// keeps no key file.
TEST_F(AccountCommandsTest, FailedSaveKeepsFileAndSelection) {
  // A 31-byte key makes every sealed save fail.
  write_text(key_file(), key_of_size(31));
  const std::string old_file = accounts_plain_text({sample("a"), sample("b")});
  write_text(accounts_file(), old_file);
  store({"a", "b"}, "a");

  Result<Json> reply = cmd_remove_account(*state_, Json{{"uuid", "a"}});
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().text(),
            "protecting accounts file: key file " + key_file().string() + " holds 31 bytes, expected 32");
  // The account is gone from memory, but the selection, the settings file, the accounts file and
  // the key are all left as they were, so settings are saved only after the accounts file has
  // been.
  EXPECT_EQ(stored(), (std::vector<std::string>{"b"}));  // gone from memory only
  EXPECT_EQ(selected(), "a");
  EXPECT_FALSE(fs::exists(settings_file()));
  EXPECT_EQ(read_text(accounts_file()), old_file);
  EXPECT_EQ(read_text(key_file()), key_of_size(31));
}
#endif

TEST_F(AccountCommandsTest, RemovingTheLastAccountWipesTokensOfAPlainFile) {
  const std::string plain = accounts_plain_text({sample("a")});
#ifndef _WIN32
  // Sealing does not work here, yet the old plain tokens must still go.
  write_text(key_file(), key_of_size(31));
#endif
  write_text(accounts_file(), plain);
  // Loaded from the plain file, so the tokens exist in memory and on disk before the removal.
  state_->accounts.with([&](AccountStore& s) { s = load_accounts(accounts_file()); });
  state_->settings.write([](Settings& s) { s.selected_account = "a"; });

  Result<Json> reply = cmd_remove_account(*state_, Json{{"uuid", "a"}});
  ASSERT_TRUE(reply.ok()) << reply.error().text();
#ifdef _WIN32
  // Sealing works for the Windows user: the empty list is sealed.
  const std::string bytes = read_text(accounts_file());
  EXPECT_EQ(bytes.substr(0, 5), "TVDP1");
  expect_no_token_bytes(bytes, {sample("a")});
  EXPECT_TRUE(load_accounts(accounts_file()).accounts.empty());
#else
  // With a broken key the empty list is still written, in plain form, because an empty list holds
  // no token to protect.
  EXPECT_EQ(read_text(accounts_file()), "[]");
#endif
  EXPECT_TRUE(owner_only(accounts_file()));
  EXPECT_EQ(selected_in_file(), std::nullopt);
}
