// The "skin_upload" and "skin_reset" commands against a fake Minecraft
// services API on loopback, with PNG fixtures made at test time by the
// image library's own encoder.
#include "auth/skins.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "auth/account.h"
#include "content/image.h"
#include "ctx/event_queue.h"
#include "lib/commands.h"
#include "support/fake_service.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

using namespace tolvane;
using namespace testing_support;

namespace {

// Every token contains this; no error text or reply may.
constexpr const char* kSecret = "SECRET";

void append_to(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                             static_cast<size_t>(size));
}

std::string pixels(int w, int h) {
  std::string rgba(size_t(w) * h * 4, '\0');
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<char>((i * 37) & 255);
  return rgba;
}

std::string png(int w, int h) {
  std::string out, rgba = pixels(w, h);
  EXPECT_TRUE(stbi_write_png_to_func(append_to, &out, w, h, 4, rgba.data(), w * 4));
  return out;
}

std::string jpeg(int w, int h) {
  std::string out, rgba = pixels(w, h);
  EXPECT_TRUE(stbi_write_jpg_to_func(append_to, &out, w, h, 4, rgba.data(), 90));
  return out;
}

constexpr const char* kUploaded =
    R"({"id":"uuid-1","name":"Alex","skins":[{"id":"old","state":"INACTIVE","url":"http://textures.example/old"},)"
    R"({"id":"new","state":"ACTIVE","url":"http://textures.example/new","variant":"SLIM"}],"capes":[]})";

Account stored_account(const std::string& uuid) {
  Account a;
  a.uuid = uuid;
  a.name = "Player_" + uuid;
  a.ms_refresh_token = "ms-refresh-SECRET-" + uuid;
  a.mc_access_token = "mc-access-SECRET-" + uuid;
  a.mc_expires_at = static_cast<int64_t>(unix_now()) + 86400;
  a.skin_url = "http://textures.example/before";
  a.skin_variant = "classic";
  a.added_at = 1234;
  return a;
}

std::string stored_form(const std::vector<Account>& accounts) {
  return accounts_plain_text(accounts);
}

// Empties the event queue and counts its "accounts_changed" events.
size_t drain_accounts_changed() {
  size_t n = 0;
  while (auto text = pop_event()) n += *text == R"({"type":"accounts_changed"})";
  return n;
}

// A fake Minecraft services API answering both skin requests, a fake token
// endpoint that must stay silent unless a test renews a session, and two
// stored accounts with fresh sessions. The sealing key stays in the test's
// own folder.
struct Skins {
  FakeService minecraft{4};
  FakeService microsoft{4};
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
  std::shared_ptr<CoreState> state;
  std::vector<Account> before = {stored_account("uuid-0"), stored_account("uuid-1")};

  Skins() {
    minecraft.add("/minecraft/profile/skins", kUploaded);
    minecraft.add("/minecraft/profile/skins/active", R"({"id":"uuid-1","name":"Alex","skins":[]})");
    TestStateOptions options;
    options.endpoints.minecraft_services = minecraft.url();
    options.settings.auth.token_url = microsoft.url("/token");
    state = make_test_state(dir.path(), options);
    state->accounts.with([&](AccountStore& s) {
      s.path = dir / "accounts.dat";
      s.accounts = before;
    });
    drain_accounts_changed();
  }

  fs::path file(const std::string& name, const std::string& bytes) {
    fs::path p = dir / name;
    write_text(p, bytes);
    return p;
  }
  std::vector<Account> accounts() {
    return state->accounts.with([](AccountStore& s) { return s.accounts; });
  }
  Result<Json> upload(const fs::path& path, std::optional<Json> variant = std::nullopt) {
    Json args = {{"uuid", "uuid-1"}, {"path", path.string()}};
    if (variant) args["variant"] = *variant;
    return cmd_skin_upload(*state, args);
  }
  Result<Json> reset() { return cmd_skin_reset(*state, Json{{"uuid", "uuid-1"}}); }
  // The stored list with uuid-1's skin changed as given.
  std::vector<Account> with_skin(std::optional<std::string> url,
                                 std::optional<std::string> variant) const {
    std::vector<Account> list = before;
    list[1].skin_url = std::move(url);
    list[1].skin_variant = std::move(variant);
    return list;
  }
  void expect_unchanged() {
    EXPECT_EQ(stored_form(accounts()), stored_form(before));
    EXPECT_FALSE(fs::exists(dir / "accounts.dat"));
  }
};

// ---- the file, checked before any request ----

TEST(SkinUpload, FileIsCheckedBeforeAnyRequest) {
  std::string cut = png(64, 64);
  cut.resize(60);  // signature and header whole, the pixel data gone
  std::string large_cut = png(128, 128);
  large_cut.resize(60);
  struct Row {
    const char* name;
    std::optional<std::string> bytes;  // nothing: no such file
    const char* error;                 // nullptr: "reading {path}: " and the system's message
  };
  const Row rows[] = {
      {"missing_file", std::nullopt, nullptr},
      {"jpeg_named_png", jpeg(64, 64), "Skins must be PNG files: decoding image: not a PNG image"},
      {"text_named_png", std::string("just some text, not a picture"),
       "Skins must be PNG files: decoding image: not a PNG image"},
      {"empty_file", std::string(), "Skins must be PNG files: decoding image: not a PNG image"},
      {"cut_short", cut, ""},
      {"tall", png(32, 64), "Skins must be 64x64 or 64x32 pixels (this one is 32x64)"},
      {"in_between", png(64, 48), "Skins must be 64x64 or 64x32 pixels (this one is 64x48)"},
      {"high_resolution", png(128, 128),
       "Skins must be 64x64 or 64x32 pixels (this one is 128x128)"},
      {"tiny", png(1, 1), "Skins must be 64x64 or 64x32 pixels (this one is 1x1)"},
      // A PNG past the decoder's 4-megapixel cap was refused as not a PNG.
      {"past_the_decoders_cap", png(2049, 2048),
       "Skins must be 64x64 or 64x32 pixels (this one is 2049x2048)"},
      {"wrong_size_cut_short", large_cut,
       "Skins must be 64x64 or 64x32 pixels (this one is 128x128)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Skins s;
    // An expiring session: reaching the network would renew it first.
    s.state->accounts.with([](AccountStore& store) { store.accounts[1].mc_expires_at = 0; });
    s.before[1].mc_expires_at = 0;
    fs::path path = row.bytes ? s.file("skin.png", *row.bytes) : s.dir / "no such skin.png";
    auto reply = s.upload(path);
    ASSERT_FALSE(reply.ok());
    std::string expected;
    if (!row.error) {
      expected = "reading " + path.string() + ": " + read_file(path).error().text();
    } else if (*row.error == '\0') {
      expected = "Skins must be PNG files: " + decode_image(*row.bytes, 0).error().text();
    } else {
      expected = row.error;
    }
    EXPECT_EQ(reply.error().text(), expected);
    EXPECT_EQ(s.minecraft.total_requests(), 0u);
    EXPECT_EQ(s.microsoft.total_requests(), 0u);
    s.expect_unchanged();
  }
}

TEST(SkinUpload, ArgumentsAreRequiredTexts) {
  Skins s;
  fs::path path = s.file("skin.png", png(64, 64));
  struct Row {
    const char* name;
    Json args;
    const char* error;
  };
  const Row rows[] = {
      {"nothing", Json::object(), "missing argument 'uuid'"},
      {"no_uuid", Json{{"path", path.string()}}, "missing argument 'uuid'"},
      {"no_path", Json{{"uuid", "uuid-1"}}, "missing argument 'path'"},
      {"path_not_text", Json{{"uuid", "uuid-1"}, {"path", 7}}, "missing argument 'path'"},
      {"unknown_account", Json{{"uuid", "uuid-404"}, {"path", path.string()}}, "Account not found"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto reply = cmd_skin_upload(*s.state, row.args);
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().text(), row.error);
  }
  EXPECT_EQ(s.minecraft.total_requests(), 0u);
  s.expect_unchanged();
}

// ---- the upload ----

TEST(SkinUpload, SendsTheFileAndStoresTheActiveSkin) {
  struct Row {
    const char* name;
    std::optional<Json> variant;  // nothing: not given
    int height;
    const char* sent;
  };
  const Row rows[] = {
      {"no_variant", std::nullopt, 64, "classic"},
      {"slim", Json("slim"), 64, "slim"},
      {"capital_slim", Json("Slim"), 64, "classic"},
      {"slim_with_space", Json("slim "), 64, "classic"},
      {"number", Json(1), 64, "classic"},
      {"null", Json(nullptr), 64, "classic"},
      {"classic", Json("classic"), 64, "classic"},
      {"older_layout", Json("slim"), 32, "slim"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Skins s;
    std::string bytes = png(64, row.height);
    auto reply = s.upload(s.file("skin.png", bytes), row.variant);
    ASSERT_TRUE(reply.ok()) << reply.error().text();

    auto log = s.minecraft.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].path, "/minecraft/profile/skins");
    EXPECT_EQ(log[0].header("Authorization"), "Bearer mc-access-SECRET-uuid-1");
    EXPECT_TRUE(log[0].header("Content-Type").starts_with("multipart/form-data; boundary="))
        << log[0].header("Content-Type");
    ASSERT_EQ(log[0].files.size(), 2u);
    const auto& variant = log[0].files.find("variant")->second;
    EXPECT_EQ(variant.content, row.sent);
    EXPECT_EQ(variant.filename, "");
    EXPECT_EQ(variant.content_type, "");
    const auto& file = log[0].files.find("file")->second;
    EXPECT_EQ(file.content, bytes);
    EXPECT_EQ(file.filename, "skin.png");
    EXPECT_EQ(file.content_type, "image/png");
    EXPECT_EQ(s.microsoft.total_requests(), 0u);

    // Tokens, place and added_at stay; only the skin changes.
    auto expected = s.with_skin("http://textures.example/new", "slim");
    EXPECT_EQ(*reply, account_view(expected[1]));
    EXPECT_EQ(stored_form(s.accounts()), stored_form(expected));
    EXPECT_EQ(stored_form(load_accounts(s.dir / "accounts.dat").accounts), stored_form(expected));
    EXPECT_EQ(reply->dump().find(kSecret), std::string::npos);
    EXPECT_EQ(drain_accounts_changed(), 0u);
  }
}

TEST(SkinUpload, ReplyWithoutActiveSkinStoresNone) {
  Skins s;
  s.minecraft.add("/minecraft/profile/skins",
                  R"({"id":"uuid-1","skins":[{"state":"active","url":"http://x"}]})");
  auto reply = s.upload(s.file("skin.png", png(64, 64)));
  ASSERT_TRUE(reply.ok()) << reply.error().text();
  EXPECT_EQ((*reply)["skin_url"], nullptr);
  EXPECT_EQ((*reply)["skin_variant"], "classic");
  EXPECT_EQ(stored_form(s.accounts()), stored_form(s.with_skin(std::nullopt, std::nullopt)));
}

TEST(SkinUpload, RefusalsShowTheStatusAndTheServicesWords) {
  struct Row {
    const char* name;
    int status;
    const char* body;
    const char* error;
  };
  const Row rows[] = {
      {"with_message", 400,
       R"({"errorMessage":"Could not validate image data","path":"/minecraft/profile/skins"})",
       "Skin upload failed (400 Bad Request): Could not validate image data"},
      {"empty_body", 400, "", "Skin upload failed (400 Bad Request): try again later"},
      {"not_json", 401, "<html>SECRET</html>",
       "Skin upload failed (401 Unauthorized): try again later"},
      {"message_not_text", 429, R"({"errorMessage":5})",
       "Skin upload failed (429 Too Many Requests): try again later"},
      {"no_message", 500, R"({"error":"SECRET"})",
       "Skin upload failed (500 Internal Server Error): try again later"},
      {"not_an_object", 400, R"(["errorMessage"])",
       "Skin upload failed (400 Bad Request): try again later"},
      {"no_reason_phrase", 599, "", "Skin upload failed (599): try again later"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Skins s;
    s.minecraft.add("/minecraft/profile/skins", row.body, row.status);
    auto reply = s.upload(s.file("skin.png", png(64, 64)));
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().text(), row.error);
    s.expect_unchanged();
  }
}

TEST(SkinUpload, AcceptedReplyThatIsNoJsonIsAnError) {
  Skins s;
  const std::string body = "{\"skins\":[";
  s.minecraft.add("/minecraft/profile/skins", body);
  auto reply = s.upload(s.file("skin.png", png(64, 64)));
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().text(), "error decoding response body from " +
                                      s.minecraft.url("/minecraft/profile/skins") + ": " +
                                      parse_json(body).error().text());
  s.expect_unchanged();
}

TEST(SkinUpload, UnsentRequestCarriesTheClientsText) {
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
  TestStateOptions options;
  options.endpoints.minecraft_services = "http://127.0.0.1:9";
  auto state = make_test_state(dir.path(), options);
  state->accounts.with([&](AccountStore& s) {
    s.path = dir / "accounts.dat";
    s.accounts = {stored_account("uuid-1")};
  });
  write_text(dir / "skin.png", png(64, 64));
  auto reply =
      cmd_skin_upload(*state, Json{{"uuid", "uuid-1"}, {"path", (dir / "skin.png").string()}});
  ASSERT_FALSE(reply.ok());
  EXPECT_TRUE(reply.error().text().starts_with(
      "request for http://127.0.0.1:9/minecraft/profile/skins failed: "))
      << reply.error().text();
  EXPECT_EQ(reply.error().frames().size(), 1u);
  EXPECT_EQ(reply.error().text().find(kSecret), std::string::npos);
}

// An expiring session is renewed first, and the upload carries the new token.
TEST(SkinUpload, RenewsAnExpiringSessionFirst) {
  Skins s;
  FakeService xbox{4};
  s.microsoft.add("/token", R"({"access_token":"ms-access-SECRET"})");
  xbox.add("/user/authenticate", R"({"Token":"xbl-SECRET"})");
  xbox.add("/xsts/authorize", R"({"Token":"xsts-SECRET","DisplayClaims":{"xui":[{"uhs":"h"}]}})");
  s.minecraft.add("/authentication/login_with_xbox",
                  R"({"access_token":"mc-new-SECRET","expires_in":86400})");
  s.minecraft.add("/minecraft/profile", R"({"id":"uuid-1","name":"Alex"})");
  TestStateOptions options;
  options.endpoints.minecraft_services = s.minecraft.url();
  options.endpoints.xbox_user_auth = xbox.url("/user/authenticate");
  options.endpoints.xsts = xbox.url("/xsts/authorize");
  options.settings.auth.token_url = s.microsoft.url("/token");
  auto state = make_test_state(s.dir / "renewing", options);
  Account expiring = stored_account("uuid-1");
  expiring.mc_expires_at = 0;
  state->accounts.with([&](AccountStore& store) {
    store.path = s.dir / "renewing" / "accounts.dat";
    store.accounts = {expiring};
  });

  auto reply = cmd_skin_upload(
      *state, Json{{"uuid", "uuid-1"}, {"path", s.file("skin.png", png(64, 64)).string()}});
  ASSERT_TRUE(reply.ok()) << reply.error().text();
  auto log = s.minecraft.requests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[2].path, "/minecraft/profile/skins");
  EXPECT_EQ(log[2].header("Authorization"), "Bearer mc-new-SECRET");
  auto list = state->accounts.with([](AccountStore& store) { return store.accounts; });
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].mc_access_token, "mc-new-SECRET");
  EXPECT_EQ(list[0].skin_url, "http://textures.example/new");
  EXPECT_EQ(list[0].skin_variant, "slim");
  EXPECT_EQ(drain_accounts_changed(), 1u);
}

TEST(SkinUpload, ExpiredSessionWithoutRefreshTokenSendsNothing) {
  Skins s;
  s.state->accounts.with([](AccountStore& store) {
    store.accounts[1].mc_expires_at = 0;
    store.accounts[1].ms_refresh_token.reset();
  });
  auto reply = s.upload(s.file("skin.png", png(64, 64)));
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().text(), "Session expired. Sign in again.");
  EXPECT_EQ(s.minecraft.total_requests() + s.microsoft.total_requests(), 0u);
}

// ---- the reset ----

TEST(SkinReset, StoresWhatTheReplyWears) {
  struct Row {
    const char* name;
    int status;
    const char* body;
    std::optional<std::string> url;
    std::optional<std::string> variant;
  };
  const Row rows[] = {
      {"empty_body", 200, "", std::nullopt, std::nullopt},
      {"no_content", 204, "", std::nullopt, std::nullopt},
      {"not_json", 200, "<html>ok</html>", std::nullopt, std::nullopt},
      {"no_active_skin", 200, R"({"id":"uuid-1","skins":[]})", std::nullopt, std::nullopt},
      {"default_skin", 200,
       R"({"skins":[{"state":"ACTIVE","url":"http://textures.example/steve","variant":"CLASSIC"}]})",
       "http://textures.example/steve", "classic"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Skins s;
    s.minecraft.add("/minecraft/profile/skins/active", row.body, row.status);
    auto reply = s.reset();
    ASSERT_TRUE(reply.ok()) << reply.error().text();
    auto log = s.minecraft.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "DELETE");
    EXPECT_EQ(log[0].path, "/minecraft/profile/skins/active");
    EXPECT_EQ(log[0].header("Authorization"), "Bearer mc-access-SECRET-uuid-1");
    EXPECT_EQ(log[0].body, "");

    auto expected = s.with_skin(row.url, row.variant);
    EXPECT_EQ(*reply, account_view(expected[1]));
    EXPECT_EQ(stored_form(s.accounts()), stored_form(expected));
    EXPECT_EQ(stored_form(load_accounts(s.dir / "accounts.dat").accounts), stored_form(expected));
  }
}

TEST(SkinReset, EmptyReplyShowsTheDefaultInTheView) {
  Skins s;
  s.minecraft.add("/minecraft/profile/skins/active", "");
  auto reply = s.reset();
  ASSERT_TRUE(reply.ok()) << reply.error().text();
  EXPECT_EQ((*reply)["skin_url"], nullptr);
  EXPECT_EQ((*reply)["skin_variant"], "classic");
}

TEST(SkinReset, RefusalIsTheStatusError) {
  struct Row {
    const char* name;
    int status;
    const char* error;
  };
  const Row rows[] = {
      {"unauthorized", 401,
       "Skin reset failed: HTTP status 401 Unauthorized for {mc}/minecraft/profile/skins/active"},
      {"server_error", 500,
       "Skin reset failed: HTTP status 500 Internal Server Error for "
       "{mc}/minecraft/profile/skins/active"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Skins s;
    s.minecraft.add("/minecraft/profile/skins/active", R"({"errorMessage":"SECRET"})", row.status);
    auto reply = s.reset();
    ASSERT_FALSE(reply.ok());
    std::string expected = row.error;
    expected.replace(expected.find("{mc}"), 4, s.minecraft.url());
    EXPECT_EQ(reply.error().text(), expected);
    s.expect_unchanged();
  }
}

TEST(SkinReset, ArgumentsAndUnknownAccount) {
  Skins s;
  struct Row {
    const char* name;
    Json args;
    const char* error;
  };
  const Row rows[] = {
      {"no_uuid", Json::object(), "missing argument 'uuid'"},
      {"uuid_not_text", Json{{"uuid", false}}, "missing argument 'uuid'"},
      {"unknown_account", Json{{"uuid", "uuid-404"}}, "Account not found"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto reply = cmd_skin_reset(*s.state, row.args);
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().text(), row.error);
  }
  EXPECT_EQ(s.minecraft.total_requests(), 0u);
}

// ---- both ----

// Regression: an account removed while its skin request was on the network
// came back when the reply was stored.
TEST(Skins, AccountRemovedMeanwhileStaysRemoved) {
  struct Row {
    const char* name;
    const char* path;
    bool upload;
  };
  const Row rows[] = {
      {"upload", "/minecraft/profile/skins", true},
      {"reset", "/minecraft/profile/skins/active", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Skins s;
    // Not a shared pointer: the route would keep the state's client, and its
    // open connection, alive past the state.
    CoreState* state = s.state.get();
    s.minecraft.handle(row.path, [state](const httplib::Request&, httplib::Response& res) {
      state->accounts.with([](AccountStore& store) { remove_account_entry(store, "uuid-1"); });
      res.set_content(kUploaded, "application/json");
    });
    auto reply = row.upload ? s.upload(s.file("skin.png", png(64, 64))) : s.reset();
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().text(), "Account not found");
    EXPECT_EQ(stored_form(s.accounts()), stored_form({s.before[0]}));
    EXPECT_FALSE(fs::exists(s.dir / "accounts.dat"));
  }
}

}  // namespace
