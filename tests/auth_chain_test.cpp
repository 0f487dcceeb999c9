// The token endpoint's replies, the Xbox Live, XSTS and Minecraft services
// chain and the session refresh, against fake Microsoft, Xbox and Minecraft
// services on loopback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "auth/account.h"
#include "auth/session.h"
#include "auth/token.h"
#include "auth/xbox.h"
#include "ctx/event_queue.h"
#include "lib/commands.h"
#include "support/fake_service.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

using namespace tolvane;
using namespace testing_support;

namespace {

// Every token the fakes hand out or hold contains this, and so do the
// bodies of refusals: no error text may.
constexpr const char* kSecret = "SECRET";

// Checks the whole error text, frames included, so a token or a refused body that leaked into any
// frame fails the test, and the failure message prints the text that leaked.
void expect_no_secret(const Error& error) {
  EXPECT_EQ(error.text().find(kSecret), std::string::npos) << error.text();
}

// Used both to register the token route on the Microsoft fake and, in owner(), to tell that route
// apart from the Xbox and Minecraft ones.
constexpr const char* kTokenPath = "/consumers/oauth2/v2.0/token";

// The three services, answering a whole sign-in by default, and a state
// whose endpoints and sign-in settings point at them. The key that seals
// accounts.dat lives in the test's own folder.
struct Services {
  FakeService microsoft{4};
  FakeService xbox{4};
  FakeService minecraft{4};
  // Declared before config and state, which are built from its path. Members are built in
  // declaration order and destroyed in reverse, so XDG_CONFIG_HOME is restored before the folder
  // goes.
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
  std::shared_ptr<CoreState> state;

  // Each route starts with a default reply. A test that wants a refusal adds the same path again
  // with its own body and status, and the tests below expect that later reply to be the one the
  // chain gets.
  Services() {
    microsoft.add(kTokenPath,
                  R"({"token_type":"Bearer","expires_in":3600,"access_token":"ms-access-SECRET",)"
                  R"("refresh_token":"ms-refresh-new-SECRET"})");
    xbox.add("/user/authenticate",
             R"({"IssueInstant":"2024-05-01T10:00:00Z","Token":"xbl-user-SECRET",)"
             R"("DisplayClaims":{"xui":[{"uhs":"uhs-user"}]}})");
    // Its uhs differs from the user-auth reply's, so the login body shows which hash is used: the
    // expected identityToken carries uhs-42 from this reply.
    xbox.add("/xsts/authorize",
             R"({"Token":"xsts-SECRET","DisplayClaims":{"xui":[{"uhs":"uhs-42"}]}})");
    // The username here goes unused: the session's name comes from the profile reply, "Alex".
    minecraft.add(
        "/authentication/login_with_xbox",
        R"({"username":"ignored","access_token":"mc-access-SECRET","token_type":"Bearer",)"
        R"("expires_in":86400})");
    minecraft.add("/minecraft/profile",
                  R"({"id":"uuid-1","name":"Alex","skins":[{"id":"s1","state":"ACTIVE",)"
                  R"("url":"http://textures.example/skin/abc","variant":"SLIM"}],"capes":[]})");

    TestStateOptions options;
    // The Xbox endpoints are whole URLs, while minecraft_services is a base to which the chain
    // adds /authentication/login_with_xbox and /minecraft/profile, as the logged paths show.
    options.endpoints.xbox_user_auth = xbox.url("/user/authenticate");
    options.endpoints.xsts = xbox.url("/xsts/authorize");
    options.endpoints.minecraft_services = minecraft.url();
    options.settings.auth.client_id = "client-7";
    options.settings.auth.token_url = microsoft.url(kTokenPath);
    options.settings.auth.scope = "XboxLive.signin XboxLive.offline_access";
    state = make_test_state(dir.path(), options);
    // Set after make_test_state so that a save writes into the test folder, where Refresh::file()
    // looks. Tests that expect no save check that this file is absent.
    state->accounts.with([&](AccountStore& store) { store.path = dir / "accounts.dat"; });
  }

  // The service a path of the chain belongs to.
  FakeService& owner(const std::string& path) {
    // The token path goes to microsoft, paths starting "/user/" or "/xsts/" go to xbox, and
    // anything else, e.g. "/minecraft/profile", goes to minecraft.
    if (path == kTokenPath) return microsoft;
    return path.starts_with("/user/") || path.starts_with("/xsts/") ? xbox : minecraft;
  }
  // Summed over the three fakes. The refusal tables compare it with how many steps ran before the
  // chain stopped.
  size_t requests() const {
    return microsoft.total_requests() + xbox.total_requests() + minecraft.total_requests();
  }
  // "{ms}", "{xbox}" and "{mc}" replaced by the services' addresses.
  std::string expand(std::string text) const {
    // Each mark is replaced at every occurrence, e.g. "{xbox}/xsts/authorize" becomes xbox.url()
    // followed by "/xsts/authorize", so expected texts need not hold the fakes' addresses.
    for (auto [mark, base] : {std::pair{std::string("{ms}"), microsoft.url()},
                              std::pair{std::string("{xbox}"), xbox.url()},
                              std::pair{std::string("{mc}"), minecraft.url()}}) {
      for (size_t at; (at = text.find(mark)) != std::string::npos;)
        text.replace(at, mark.size(), base);
    }
    return text;
  }
  // Passes the same Microsoft access token that the default token reply hands out, so the
  // user-auth body can be checked for "d=ms-access-SECRET".
  Result<MinecraftSession> login() {
    return minecraft_login(*state->http, state->endpoints, "ms-access-SECRET");
  }
};

// Whole seconds as int64_t, the type of expires_at, so bounds like before + 86400 are computed in
// that type.
int64_t now_secs() {
  return static_cast<int64_t>(unix_now());
}

// ---- Token endpoint replies ----

TEST(TokenResponse, ReadsTheFourMembersOfAnObject) {
  HttpResponse response;
  response.status = 400;  // not looked at
  response.body =
      R"({"access_token":"a","refresh_token":null,"error":"e","error_description":"d","other":[1]})";
  // A null refresh_token comes back as no value rather than an empty text, and the extra "other"
  // member does not make the read fail.
  auto reply = read_token_response(response, "http://token.test/t");
  ASSERT_TRUE(reply.ok()) << reply.error().text();
  EXPECT_EQ(reply->access_token, "a");
  EXPECT_EQ(reply->refresh_token, std::nullopt);
  EXPECT_EQ(reply->error, "e");
  EXPECT_EQ(reply->error_description, "d");
}

TEST(TokenResponse, RefusesBodiesThatAreNoTokenReply) {
  struct Row {
    const char* name;
    const char* body;
  };
  // Every row fails with the same text, which names only the URL. Wrong syntax, a non-object top
  // level, a member of the wrong type and a repeated key are all refused alike, and none of the
  // body reaches the error.
  const Row rows[] = {
      {"not_json", "access_token=SECRET"},
      {"cut_short", R"({"access_token":"SECRET)"},
      {"empty", ""},
      {"array_form", R"(["SECRET","r"])"},
      {"string", R"("SECRET")"},
      {"number_for_text", R"({"access_token":"SECRET","refresh_token":5})"},
      {"object_for_text", R"({"access_token":{"value":"SECRET"}})"},
      {"same_key_twice", R"({"access_token":"SECRET","access_token":"SECRET2"})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HttpResponse response;
    response.status = 200;
    response.body = row.body;
    auto reply = read_token_response(response, "http://token.test/t");
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().text(), "error decoding response body from http://token.test/t");
  }
}

TEST(TokenResponse, CheckGivesTokensOrTheRefusalsFirstLine) {
  struct Row {
    const char* name;
    TokenResponse reply;
    const char* error;  // nullptr: succeeds
  };
  // An error member wins over a present access token, as in description_first_line. The message
  // takes the description's first line when there is a description, else the error's first line,
  // cutting at "\r" or "\n": "Line one.\r\nLine two." gives "Line one.". An empty description
  // stays empty instead of falling back to the error, and an empty access token counts as none.
  const Row rows[] = {
      {"tokens", {"acc", "ref", {}, {}}, nullptr},
      {"no_refresh_token", {"acc", {}, {}, {}}, nullptr},
      {"description_first_line",
       {"acc", {}, "invalid_grant", "Line one.\r\nLine two.\nThree"},
       "Microsoft sign-in failed: Line one."},
      {"error_without_description",
       {{}, {}, "access_denied", {}},
       "Microsoft sign-in failed: access_denied"},
      {"error_first_line", {{}, {}, "bad\nworse", {}}, "Microsoft sign-in failed: bad"},
      {"empty_description", {{}, {}, "invalid_grant", ""}, "Microsoft sign-in failed: "},
      {"empty_access_token", {"", "ref", {}, {}}, "Microsoft returned no access token"},
      {"nothing", {}, "Microsoft returned no access token"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto tokens = check_token_response(row.reply);
    if (!row.error) {
      ASSERT_TRUE(tokens.ok()) << tokens.error().text();
      // Only success rows get here, and each of them holds an access token, so the dereference has
      // a value.
      EXPECT_EQ(tokens->access_token, *row.reply.access_token);
      EXPECT_EQ(tokens->refresh_token, row.reply.refresh_token);
    } else {
      ASSERT_FALSE(tokens.ok());
      EXPECT_EQ(tokens.error().text(), row.error);
    }
  }
}

TEST(TokenRequest, SendsTheFormInOrder) {
  Services s;
  auto tokens =
      request_tokens(*s.state->http, s.microsoft.url(kTokenPath),
                     {{"client_id", "c 1"}, {"grant_type", "authorization_code"}, {"code", "a/b"}},
                     kCodeExchangeFrames);
  ASSERT_TRUE(tokens.ok()) << tokens.error().text();
  EXPECT_EQ(tokens->access_token, "ms-access-SECRET");
  EXPECT_EQ(tokens->refresh_token, "ms-refresh-new-SECRET");
  auto log = s.microsoft.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "POST");
  // The pairs go out form-encoded in the given order: the space in "c 1" becomes "+" and the slash
  // in "a/b" becomes "%2F".
  EXPECT_EQ(log[0].body, "client_id=c+1&grant_type=authorization_code&code=a%2Fb");
  EXPECT_EQ(log[0].header("Content-Type"), "application/x-www-form-urlencoded");
}

// Each caller names the failures its own way.
TEST(TokenRequest, FailuresCarryTheCallersFrames) {
  struct Row {
    const char* name;
    const TokenRequestFrames& frames;
    int status;
    const char* body;
    const char* error;
  };
  // Code-exchange failures stand alone, while refresh failures are framed by "Session expired.
  // Sign in again.". An unreadable exchange reply keeps the decoding text under "bad token
  // response". Every unreadable or server-error refresh reply, whatever its status, reduces to
  // "Microsoft returned no access token". Descriptions are cut at their first line break, which
  // keeps the SECRET on the next line out of the text.
  const Row rows[] = {
      {"exchange_refused", kCodeExchangeFrames, 400,
       R"({"error":"invalid_grant","error_description":"Gone.\r\nSECRET"})",
       "Microsoft sign-in failed: Gone."},
      {"exchange_unreadable", kCodeExchangeFrames, 200, "access_token=SECRET",
       "bad token response: error decoding response body from {ms}/consumers/oauth2/v2.0/token"},
      {"exchange_empty_token", kCodeExchangeFrames, 200, R"({"access_token":""})",
       "Microsoft returned no access token"},
      {"refresh_refused", kRefreshFrames, 400,
       R"({"error":"invalid_grant","error_description":"Gone.\nSECRET"})",
       "Session expired. Sign in again.: Microsoft sign-in failed: Gone."},
      {"refresh_unreadable", kRefreshFrames, 200, "access_token=SECRET",
       "Session expired. Sign in again.: Microsoft returned no access token"},
      {"refresh_server_error", kRefreshFrames, 500, "<html>SECRET</html>",
       "Session expired. Sign in again.: Microsoft returned no access token"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Services s;
    // Replaces the default token reply for this row only, since each row builds its own fakes and
    // state.
    s.microsoft.add(kTokenPath, row.body, row.status);
    auto tokens = request_tokens(*s.state->http, s.microsoft.url(kTokenPath), {{"code", "SECRET"}},
                                 row.frames);
    ASSERT_FALSE(tokens.ok());
    EXPECT_EQ(tokens.error().text(), s.expand(row.error));
    expect_no_secret(tokens.error());
  }
}

TEST(TokenRequest, UnsentRequestNamesTheCallersAction) {
  Services s;
  // The tests expect no answer from this address, so the request itself fails. The error's first
  // frame is then the caller's exchange name, and the client's failure text follows it.
  for (const auto* frames : {&kCodeExchangeFrames, &kRefreshFrames}) {
    auto tokens = request_tokens(*s.state->http, "http://127.0.0.1:9/token",
                                 {{"refresh_token", "SECRET"}}, *frames);
    ASSERT_FALSE(tokens.ok());
    EXPECT_EQ(tokens.error().frames().front(), frames->exchange);
    EXPECT_TRUE(tokens.error().text().starts_with(
        frames->exchange + ": request for http://127.0.0.1:9/token failed: "))
        << tokens.error().text();
    expect_no_secret(tokens.error());
  }
}

// ---- Xbox Live, XSTS and Minecraft services ----

TEST(MinecraftLogin, SendsTheFourRequestsAndBuildsTheSession) {
  // The chain makes two Xbox requests, two Minecraft requests and none to Microsoft. The user-auth
  // token goes into XSTS's UserTokens, XSTS's token and user hash form the identityToken, and the
  // login's access token is the Bearer for the profile. The profile's "SLIM" is lowered to "slim".
  // expires_at lies between before and after plus the login reply's expires_in of 86400.
  Services s;
  int64_t before = now_secs();
  auto session = s.login();
  int64_t after = now_secs();
  ASSERT_TRUE(session.ok()) << session.error().text();
  EXPECT_EQ(session->access_token, "mc-access-SECRET");
  EXPECT_EQ(session->id, "uuid-1");
  EXPECT_EQ(session->name, "Alex");
  EXPECT_EQ(session->skin.url, "http://textures.example/skin/abc");
  EXPECT_EQ(session->skin.variant, "slim");
  EXPECT_GE(session->expires_at, before + 86400);
  EXPECT_LE(session->expires_at, after + 86400);

  auto xbox = s.xbox.requests();
  ASSERT_EQ(xbox.size(), 2u);
  EXPECT_EQ(xbox[0].method, "POST");
  EXPECT_EQ(xbox[0].path, "/user/authenticate");
  EXPECT_EQ(
      xbox[0].body,
      R"({"Properties":{"AuthMethod":"RPS","RpsTicket":"d=ms-access-SECRET","SiteName":"user.auth.xboxlive.com"},)"
      R"("RelyingParty":"http://auth.xboxlive.com","TokenType":"JWT"})");
  EXPECT_EQ(xbox[1].method, "POST");
  EXPECT_EQ(xbox[1].path, "/xsts/authorize");
  EXPECT_EQ(xbox[1].body,
            R"({"Properties":{"SandboxId":"RETAIL","UserTokens":["xbl-user-SECRET"]},)"
            R"("RelyingParty":"rp://api.minecraftservices.com/","TokenType":"JWT"})");
  // Both Xbox requests carry JSON headers and the client's user agent.
  for (const LoggedRequest& r : xbox) {
    EXPECT_EQ(r.header("Accept"), "application/json");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.user_agent, kUserAgent);
  }

  auto mc = s.minecraft.requests();
  ASSERT_EQ(mc.size(), 2u);
  EXPECT_EQ(mc[0].method, "POST");
  EXPECT_EQ(mc[0].path, "/authentication/login_with_xbox");
  EXPECT_EQ(mc[0].body, R"({"identityToken":"XBL3.0 x=uhs-42;xsts-SECRET"})");
  EXPECT_EQ(mc[0].header("Content-Type"), "application/json");
  // The login request goes without an Authorization header and without a JSON Accept header,
  // unlike the Xbox requests. Only the profile request is authorized.
  EXPECT_NE(mc[0].header("Accept"), "application/json");
  EXPECT_EQ(mc[0].header("Authorization"), "");
  EXPECT_EQ(mc[1].method, "GET");
  EXPECT_EQ(mc[1].path, "/minecraft/profile");
  EXPECT_EQ(mc[1].header("Authorization"), "Bearer mc-access-SECRET");
  EXPECT_EQ(mc[1].body, "");
  EXPECT_EQ(s.microsoft.total_requests(), 0u);
}

TEST(MinecraftLogin, EachRefusalHasItsOwnText) {
  struct Row {
    const char* name;
    const char* path;
    int status;
    const char* body;
    const char* error;
    size_t requests;  // made before the chain stopped
  };
  // Steps run in the order user auth, XSTS, login, profile, so a refusal at step n leaves n
  // requests. Only a 401 from XSTS reads XErr. Each code listed here maps to its own message, and
  // other whole codes such as 2148916239, 0 or the largest 64-bit value are shown as numbers. A
  // missing, negative, fractional, too large or textual XErr, or a body that is not JSON, shows 0.
  // A 403 from XSTS gives the plain status text even with an XErr. A login 403 and a profile 404
  // have texts of their own.
  const Row rows[] = {
      {"user_auth_400", "/user/authenticate", 400, "denied SECRET",
       "Xbox Live authentication failed: HTTP status 400 Bad Request for {xbox}/user/authenticate",
       1},
      {"user_auth_503", "/user/authenticate", 503, "",
       "Xbox Live authentication failed: HTTP status 503 Service Unavailable for "
       "{xbox}/user/authenticate",
       1},
      {"user_auth_no_token", "/user/authenticate", 200,
       R"({"DisplayClaims":{"xui":[{"uhs":"h"}]}})", "Xbox Live returned no token", 1},
      {"user_auth_token_not_text", "/user/authenticate", 200, R"({"Token":42})",
       "Xbox Live returned no token", 1},
      {"user_auth_not_json", "/user/authenticate", 200, "Token=xbl-SECRET",
       "error decoding response body from {xbox}/user/authenticate", 1},
      {"user_auth_cut_short", "/user/authenticate", 200, R"({"Token":"xbl-SECRET)",
       "error decoding response body from {xbox}/user/authenticate", 1},

      {"xerr_no_profile", "/xsts/authorize", 401,
       R"({"Identity":"0","XErr":2148916233,"Message":"SECRET"})",
       "This Microsoft account has no Xbox profile. Sign in at xbox.com once to create one.", 2},
      {"xerr_country", "/xsts/authorize", 401, R"({"XErr":2148916235})",
       "Xbox Live is not available in your country.", 2},
      {"xerr_adult", "/xsts/authorize", 401, R"({"XErr":2148916236})",
       "This account needs adult verification on xbox.com.", 2},
      {"xerr_adult_too", "/xsts/authorize", 401, R"({"XErr":2148916237})",
       "This account needs adult verification on xbox.com.", 2},
      {"xerr_child", "/xsts/authorize", 401, R"({"XErr":2148916238})",
       "This is a child account. An adult must add it to a Microsoft family first.", 2},
      {"xerr_other", "/xsts/authorize", 401, R"({"XErr":2148916239})",
       "Xbox Live refused the sign-in (XErr 2148916239).", 2},
      {"xerr_zero", "/xsts/authorize", 401, R"({"XErr":0})",
       "Xbox Live refused the sign-in (XErr 0).", 2},
      {"xerr_largest", "/xsts/authorize", 401, R"({"XErr":18446744073709551615})",
       "Xbox Live refused the sign-in (XErr 18446744073709551615).", 2},
      {"xerr_missing", "/xsts/authorize", 401, R"({"Message":"SECRET"})",
       "Xbox Live refused the sign-in (XErr 0).", 2},
      {"xerr_negative", "/xsts/authorize", 401, R"({"XErr":-5})",
       "Xbox Live refused the sign-in (XErr 0).", 2},
      {"xerr_fraction", "/xsts/authorize", 401, R"({"XErr":2148916233.5})",
       "Xbox Live refused the sign-in (XErr 0).", 2},
      {"xerr_above_64_bits", "/xsts/authorize", 401, R"({"XErr":18446744073709551616})",
       "Xbox Live refused the sign-in (XErr 0).", 2},
      {"xerr_as_text", "/xsts/authorize", 401, R"({"XErr":"2148916233"})",
       "Xbox Live refused the sign-in (XErr 0).", 2},
      {"xerr_body_not_json", "/xsts/authorize", 401, "Unauthorized SECRET",
       "Xbox Live refused the sign-in (XErr 0).", 2},
      {"xerr_body_empty", "/xsts/authorize", 401, "", "Xbox Live refused the sign-in (XErr 0).", 2},
      {"xsts_403", "/xsts/authorize", 403, R"({"XErr":2148916233})",
       "XSTS authorization failed: HTTP status 403 Forbidden for {xbox}/xsts/authorize", 2},
      {"xsts_500", "/xsts/authorize", 500, "SECRET",
       "XSTS authorization failed: HTTP status 500 Internal Server Error for {xbox}/xsts/authorize",
       2},
      {"xsts_no_token", "/xsts/authorize", 200, R"({"DisplayClaims":{"xui":[{"uhs":"uhs-42"}]}})",
       "XSTS returned no token", 2},
      {"xsts_nothing", "/xsts/authorize", 200, "{}", "XSTS returned no token", 2},
      {"xsts_no_claims", "/xsts/authorize", 200, R"({"Token":"xsts-SECRET"})",
       "XSTS returned no user hash", 2},
      {"xsts_empty_xui", "/xsts/authorize", 200,
       R"({"Token":"xsts-SECRET","DisplayClaims":{"xui":[]}})", "XSTS returned no user hash", 2},
      {"xsts_xui_not_array", "/xsts/authorize", 200,
       R"({"Token":"xsts-SECRET","DisplayClaims":{"xui":{"uhs":"uhs-42"}}})",
       "XSTS returned no user hash", 2},
      {"xsts_uhs_not_text", "/xsts/authorize", 200,
       R"({"Token":"xsts-SECRET","DisplayClaims":{"xui":[{"uhs":42}]}})",
       "XSTS returned no user hash", 2},
      {"xsts_not_json", "/xsts/authorize", 200, "xsts-SECRET",
       "error decoding response body from {xbox}/xsts/authorize", 2},

      {"login_403", "/authentication/login_with_xbox", 403, "SECRET",
       "Minecraft services rejected this app's client ID. It must be approved by Mojang for "
       "Minecraft sign-in.",
       3},
      {"login_400", "/authentication/login_with_xbox", 400, R"({"errorMessage":"SECRET"})",
       "Minecraft login failed: HTTP status 400 Bad Request for "
       "{mc}/authentication/login_with_xbox",
       3},
      {"login_429", "/authentication/login_with_xbox", 429, "",
       "Minecraft login failed: HTTP status 429 Too Many Requests for "
       "{mc}/authentication/login_with_xbox",
       3},
      {"login_no_token", "/authentication/login_with_xbox", 200, R"({"expires_in":86400})",
       "Minecraft returned no token", 3},
      {"login_token_not_text", "/authentication/login_with_xbox", 200,
       R"({"access_token":["SECRET"]})", "Minecraft returned no token", 3},
      {"login_not_json", "/authentication/login_with_xbox", 200, "access_token=mc-SECRET",
       "error decoding response body from {mc}/authentication/login_with_xbox", 3},

      {"profile_404", "/minecraft/profile", 404, R"({"error":"NOT_FOUND"})",
       "This account doesn't own Minecraft: Java Edition.", 4},
      {"profile_401", "/minecraft/profile", 401, "",
       "Fetching profile failed.: HTTP status 401 Unauthorized for {mc}/minecraft/profile", 4},
      {"profile_500", "/minecraft/profile", 500, "SECRET",
       "Fetching profile failed.: HTTP status 500 Internal Server Error for {mc}/minecraft/profile",
       4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Services s;
    // owner() picks the fake that serves the path, and this reply takes the default's place.
    s.owner(row.path).add(row.path, row.body, row.status);
    auto session = s.login();
    ASSERT_FALSE(session.ok());
    EXPECT_EQ(session.error().text(), s.expand(row.error));
    EXPECT_EQ(s.requests(), row.requests);
    expect_no_secret(session.error());
  }
}

// Only a profile reply keeps the parser's words: it carries no token.
TEST(MinecraftLogin, UnreadableProfileNamesTheParserFault) {
  Services s;
  // The reply is cut off after its first member.
  s.minecraft.add("/minecraft/profile", "{\"id\":\"uuid-1\",");
  auto session = s.login();
  ASSERT_FALSE(session.ok());
  // The expected text ends with parse_json's own message for the same body, so the test holds
  // whatever words the parser uses.
  EXPECT_EQ(session.error().text(),
            s.expand("error decoding response body from {mc}/minecraft/profile: ") +
                parse_json("{\"id\":\"uuid-1\",").error().text());
}

TEST(MinecraftLogin, UnsentRequestsCarryTheClientsTextAlone) {
  struct Row {
    const char* name;
    bool xbox_closed;
    const char* prefix;
  };
  // user_auth points the first Xbox step at an unanswered address. login points the Minecraft base
  // there instead, so both Xbox steps succeed on the fakes and the chain stops at the login
  // request. Either way the error is a single frame of kind Offline, with no step name before the
  // client's text.
  const Row rows[] = {
      {"user_auth", true, "request for http://127.0.0.1:9/unset failed: "},
      {"login", false, "request for http://127.0.0.1:9/authentication/login_with_xbox failed: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Services s;
    // A copy, so the state's own endpoints keep pointing at the fakes.
    Endpoints endpoints = s.state->endpoints;
    if (row.xbox_closed) {
      endpoints.xbox_user_auth = "http://127.0.0.1:9/unset";
    } else {
      endpoints.minecraft_services = "http://127.0.0.1:9";
    }
    auto session = minecraft_login(*s.state->http, endpoints, "ms-access-SECRET");
    ASSERT_FALSE(session.ok());
    EXPECT_TRUE(session.error().text().starts_with(row.prefix)) << session.error().text();
    EXPECT_EQ(session.error().frames().size(), 1u);
    EXPECT_EQ(session.error().kind(), ErrorKind::Offline);
    expect_no_secret(session.error());
  }
}

TEST(MinecraftLogin, LifetimeComesFromExpiresInWhenItFits) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  struct Row {
    const char* name;
    const char* expires_in;           // nullptr: no member
    std::optional<int64_t> lifetime;  // nothing: saturates at the largest time
  };
  // Only a JSON integer within int64_t is used as the lifetime. A missing, null, fractional,
  // exponent, textual or out-of-range value falls back to 86400. Negative and zero values are
  // kept, giving an expiry at or before now. expires_at is now plus the lifetime, held at the
  // largest int64_t when the sum would pass it. With now positive, "largest" saturates, while
  // "smallest" plus now still fits and is kept as is.
  const Row rows[] = {
      {"given", "3600", 3600},
      {"missing", nullptr, 86400},
      {"null", "null", 86400},
      {"fraction", "3600.5", 86400},
      {"exponent", "1e3", 86400},
      {"text", "\"3600\"", 86400},
      {"negative", "-5", -5},
      {"zero", "0", 0},
      {"above_signed_range", "9223372036854775808", 86400},
      {"largest", "9223372036854775807", std::nullopt},
      {"smallest", "-9223372036854775808", std::numeric_limits<int64_t>::min()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Services s;
    std::string body = R"({"access_token":"mc-access-SECRET")";
    // Appended only when the row has a value, so "missing" leaves the member out entirely, unlike
    // "null".
    if (row.expires_in) body += std::string(R"(,"expires_in":)") + row.expires_in;
    s.minecraft.add("/authentication/login_with_xbox", body + "}");
    int64_t before = now_secs();
    auto session = s.login();
    int64_t after = now_secs();
    ASSERT_TRUE(session.ok()) << session.error().text();
    // No value marks the saturating row, whose expiry must be exactly the largest time.
    if (!row.lifetime) {
      EXPECT_EQ(session->expires_at, kMax);
    } else {
      EXPECT_GE(session->expires_at, before + *row.lifetime);
      EXPECT_LE(session->expires_at, after + *row.lifetime);
    }
  }
}

TEST(MinecraftLogin, ProfileWithoutIdOrNameGivesEmptyTexts) {
  Services s;
  // id is a number rather than text and name is absent. Both come back empty instead of failing
  // the login, and an empty skins array gives no skin.
  s.minecraft.add("/minecraft/profile", R"({"id":7,"skins":[]})");
  auto session = s.login();
  ASSERT_TRUE(session.ok()) << session.error().text();
  EXPECT_EQ(session->id, "");
  EXPECT_EQ(session->name, "");
  EXPECT_EQ(session->skin.url, std::nullopt);
  EXPECT_EQ(session->skin.variant, std::nullopt);
}

TEST(ActiveSkin, FirstSkinInStateActive) {
  struct Row {
    const char* name;
    const char* profile;
    std::optional<std::string> url;
    std::optional<std::string> variant;
  };
  // active_skin takes the first object in skins whose state is exactly "ACTIVE", with no change of
  // case and no trimming. Non-objects such as "odd" are skipped, and later active skins are
  // ignored. From the chosen skin the url is kept as written and the variant is lowered. Each is
  // absent on its own when it is not text. A profile that is not an object, or has no skins array,
  // gives an empty skin.
  const Row rows[] = {
      {"no_skins", R"({"id":"u"})", {}, {}},
      {"skins_not_array", R"({"skins":{"state":"ACTIVE","url":"http://a"}})", {}, {}},
      {"profile_not_object", "null", {}, {}},
      {"lower_case_state",
       R"({"skins":[{"state":"active","url":"http://a","variant":"slim"}]})",
       {},
       {}},
      {"longer_state", R"({"skins":[{"state":"ACTIVE ","url":"http://a"}]})", {}, {}},
      {"state_not_text", R"({"skins":[{"state":1,"url":"http://a"}]})", {}, {}},
      {"first_active_wins",
       R"({"skins":[{"state":"INACTIVE","url":"http://x"},"odd",{"state":"ACTIVE","url":"http://a","variant":"CLASSIC"},)"
       R"({"state":"ACTIVE","url":"http://b","variant":"slim"}]})",
       "http://a", "classic"},
      {"variant_lower_cased", R"({"skins":[{"state":"ACTIVE","url":"http://a","variant":"SLIM"}]})",
       "http://a", "slim"},
      {"url_kept_as_is",
       R"({"skins":[{"state":"ACTIVE","url":"HTTP://A/B?c=D"}]})",
       "HTTP://A/B?c=D",
       {}},
      {"url_not_text", R"({"skins":[{"state":"ACTIVE","url":5,"variant":"Slim"}]})", {}, "slim"},
      {"variant_not_text",
       R"({"skins":[{"state":"ACTIVE","url":"http://a","variant":null}]})",
       "http://a",
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ActiveSkin skin = active_skin(Json::parse(row.profile));
    EXPECT_EQ(skin.url, row.url);
    EXPECT_EQ(skin.variant, row.variant);
  }
}

// ---- Session refresh ----

// Empties the event queue and counts its "accounts_changed" events, which
// have no other member.
size_t drain_accounts_changed() {
  // Each popped text is compared whole, and a match adds one through the bool-to-integer
  // conversion. Every other event is popped and dropped, so the queue is empty afterwards.
  size_t n = 0;
  while (auto text = pop_event()) n += *text == R"({"type":"accounts_changed"})";
  return n;
}

// Every field that differs between accounts carries the uuid, so comparing stored forms catches an
// entry swapped with, or overwritten by, another's data. An expires_at of 0 makes an account long
// expired and due for refresh.
Account stored_account(const std::string& uuid, int64_t expires_at) {
  Account a;
  a.uuid = uuid;
  a.name = "Old_" + uuid;
  a.ms_refresh_token = "ms-refresh-SECRET-" + uuid;
  a.mc_access_token = "mc-old-SECRET-" + uuid;
  a.mc_expires_at = expires_at;
  a.skin_url = "http://textures.example/old";
  a.skin_variant = "classic";
  a.added_at = 1234;
  return a;
}

// Accounts compare by their stored form.
std::string stored_form(const std::vector<Account>& accounts) {
  // Going through accounts_plain_text makes every stored field count in a comparison and shows the
  // whole list when one fails.
  return accounts_plain_text(accounts);
}

struct Refresh : Services {
  // Clears events left by earlier work, so later counts see only those queued by the call under
  // test.
  Refresh() { drain_accounts_changed(); }

  void store(std::vector<Account> accounts) {
    // Replaces the in-memory list without saving, which is why a test can check afterwards that
    // accounts.dat was never written.
    state->accounts.with([&](AccountStore& s) { s.accounts = std::move(accounts); });
  }
  std::vector<Account> accounts() {
    return state->accounts.with([](AccountStore& s) { return s.accounts; });
  }
  // Matches the store path set in Services. FailedSaveQueuesNoEvent moves that path elsewhere.
  fs::path file() const { return dir / "accounts.dat"; }
};

TEST(SessionRefresh, FreshAccountIsReturnedWithoutRequests) {
  struct Row {
    const char* name;
    int64_t ahead;  // seconds after now; 0 means the largest time
  };
  // An expiry 301 s ahead counts as fresh, while one exactly 300 s ahead is renewed in the next
  // test, so the margin is 300 s. An ahead of 0 stands for the largest int64_t.
  const Row rows[] = {{"margin_exceeded", 301}, {"a_day", 86400}, {"largest", 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The margin is one second wide: a run during which the clock moved on
    // proves nothing and is done again.
    for (;;) {
      Refresh r;
      int64_t now = now_secs();
      int64_t expires = row.ahead ? now + row.ahead : std::numeric_limits<int64_t>::max();
      // uuid-0 comes before the target, so the lookup must go by uuid and not by position.
      r.store({stored_account("uuid-0", 0), stored_account("uuid-1", expires)});
      std::string before = stored_form(r.accounts());
      auto account = ensure_fresh_session(*r.state, "uuid-1");
      // A run during which now_secs() moved is dropped before any check and done again with a new
      // Refresh, since one tick makes 301 s ahead look like 300.
      if (now_secs() != now) continue;
      ASSERT_TRUE(account.ok()) << account.error().text();
      // Fresh means returned exactly as stored: no requests, no change in memory, no file and no
      // event.
      EXPECT_EQ(stored_form({*account}), stored_form({stored_account("uuid-1", expires)}));
      EXPECT_EQ(r.requests(), 0u);
      EXPECT_EQ(stored_form(r.accounts()), before);
      EXPECT_FALSE(fs::exists(r.file()));
      EXPECT_EQ(drain_accounts_changed(), 0u);
      break;
    }
  }
}

TEST(SessionRefresh, ExpiringAccountIsRenewedInPlace) {
  struct Row {
    const char* name;
    int64_t expires_offset;  // from now; nothing: the smallest time
    const char* token_reply;
    const char* refresh_token_after;
  };
  // at_margin expires exactly 300 s ahead, the first point that is renewed. The stored refresh
  // token is replaced only by a non-null one in the reply; a missing or null one keeps it.
  const Row rows[] = {
      {"at_margin_new_refresh_token", 300,
       R"({"access_token":"ms-access-SECRET","refresh_token":"ms-refresh-new-SECRET"})",
       "ms-refresh-new-SECRET"},
      {"expired_keeps_refresh_token", -10, R"({"access_token":"ms-access-SECRET"})",
       "ms-refresh-SECRET-uuid-1"},
      {"null_refresh_token_kept", 0, R"({"access_token":"ms-access-SECRET","refresh_token":null})",
       "ms-refresh-SECRET-uuid-1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Refresh r;
    r.microsoft.add(kTokenPath, row.token_reply);
    int64_t now = now_secs();
    r.store({stored_account("uuid-0", 0), stored_account("uuid-1", now + row.expires_offset),
             stored_account("uuid-2", 0)});

    // Each row expects one token request, then the whole chain run with the new Microsoft access
    // token.
    auto account = ensure_fresh_session(*r.state, "uuid-1");
    int64_t after = now_secs();
    ASSERT_TRUE(account.ok()) << account.error().text();

    auto token_requests = r.microsoft.requests();
    ASSERT_EQ(token_requests.size(), 1u);
    EXPECT_EQ(token_requests[0].method, "POST");
    // The form carries the settings' client id and scope around the stored refresh token, with the
    // scope's space encoded as "+".
    EXPECT_EQ(token_requests[0].body,
              "client_id=client-7&grant_type=refresh_token&refresh_token=ms-refresh-SECRET-uuid-1"
              "&scope=XboxLive.signin+XboxLive.offline_access");
    EXPECT_EQ(token_requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
    // The Microsoft access token from the refresh reply is what feeds Xbox user auth.
    EXPECT_NE(r.xbox.requests().at(0).body.find("\"d=ms-access-SECRET\""), std::string::npos);

    Account renewed = *account;
    EXPECT_EQ(renewed.uuid, "uuid-1");
    EXPECT_EQ(renewed.name, "Alex");
    EXPECT_EQ(renewed.ms_refresh_token, row.refresh_token_after);
    EXPECT_EQ(renewed.mc_access_token, "mc-access-SECRET");
    EXPECT_GE(renewed.mc_expires_at, now + 86400);
    EXPECT_LE(renewed.mc_expires_at, after + 86400);
    EXPECT_EQ(renewed.skin_url, "http://textures.example/skin/abc");
    EXPECT_EQ(renewed.skin_variant, "slim");
    // Every renewed field comes from the chain except added_at, which keeps the stored 1234.
    EXPECT_EQ(renewed.added_at, 1234);

    // Same place, same added_at; the others untouched; the file holds it.
    std::vector<Account> expected = {stored_account("uuid-0", 0), renewed,
                                     stored_account("uuid-2", 0)};
    EXPECT_EQ(stored_form(r.accounts()), stored_form(expected));
    // Reading the file back shows that the renewed list was saved, and the single event goes with
    // that save.
    EXPECT_EQ(stored_form(load_accounts(r.file()).accounts), stored_form(expected));
    EXPECT_EQ(drain_accounts_changed(), 1u);
  }
}

TEST(SessionRefresh, SmallestExpiryIsRenewedWithoutOverflow) {
  Refresh r;
  // The stored expiry is the smallest int64_t. The test expects it to be treated as due, with one
  // token request and a renewed token.
  r.store({stored_account("uuid-1", std::numeric_limits<int64_t>::min())});
  auto account = ensure_fresh_session(*r.state, "uuid-1");
  ASSERT_TRUE(account.ok()) << account.error().text();
  EXPECT_EQ(account->mc_access_token, "mc-access-SECRET");
  EXPECT_EQ(r.microsoft.total_requests(), 1u);
}

TEST(SessionRefresh, AnotherProfileIsAppended) {
  Refresh r;
  // The profile names a different uuid and has no skins, so the result is a new account rather
  // than an update of uuid-1.
  r.minecraft.add("/minecraft/profile", R"({"id":"uuid-9","name":"Other"})");
  r.store({stored_account("uuid-1", 0), stored_account("uuid-2", 0)});
  int64_t before = now_secs();
  auto account = ensure_fresh_session(*r.state, "uuid-1");
  int64_t after = now_secs();
  ASSERT_TRUE(account.ok()) << account.error().text();
  EXPECT_EQ(account->uuid, "uuid-9");
  EXPECT_EQ(account->name, "Other");
  EXPECT_EQ(account->skin_url, std::nullopt);
  EXPECT_EQ(account->skin_variant, std::nullopt);
  // A new entry: added now, like any account stored for the first time.
  EXPECT_GE(account->added_at, before);
  EXPECT_LE(account->added_at, after);
  // uuid-1 stays as stored, its old tokens included, and the new account is appended last.
  auto list = r.accounts();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(stored_form({list[0], list[1]}),
            stored_form({stored_account("uuid-1", 0), stored_account("uuid-2", 0)}));
  EXPECT_EQ(stored_form({list[2]}), stored_form({*account}));
  EXPECT_EQ(drain_accounts_changed(), 1u);
}

// Regression: an account removed while its refresh was on the network came
// back with the renewed tokens.
TEST(SessionRefresh, AccountRemovedMeanwhileStaysRemoved) {
  struct Row {
    const char* name;
    const char* profile;
  };
  const Row rows[] = {
      {"same_profile", R"({"id":"uuid-1","name":"Alex"})"},
      {"other_profile", R"({"id":"uuid-9","name":"Other"})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Refresh r;
    r.store({stored_account("uuid-0", 0), stored_account("uuid-1", 0)});
    // Copied into the handler so it does not refer to the loop's row.
    std::string profile = row.profile;
    // Not a shared pointer: the route would keep the state's client, and its
    // open connection, alive past the state.
    CoreState* state = r.state.get();
    // The handler removes uuid-1 while the profile request is being answered, after the token
    // refresh and the Xbox and login steps have run. ensure_fresh_session must then fail with
    // "Account not found" rather than write its result back, whichever uuid the profile names.
    r.minecraft.handle(
        "/minecraft/profile", [state, profile](const httplib::Request&, httplib::Response& res) {
          state->accounts.with([](AccountStore& s) { remove_account_entry(s, "uuid-1"); });
          res.set_content(profile, "application/json");
        });
    auto account = ensure_fresh_session(*r.state, "uuid-1");
    ASSERT_FALSE(account.ok());
    EXPECT_EQ(account.error().text(), "Account not found");
    EXPECT_EQ(stored_form(r.accounts()), stored_form({stored_account("uuid-0", 0)}));
    EXPECT_FALSE(fs::exists(r.file()));
    EXPECT_EQ(drain_accounts_changed(), 0u);
  }
}

TEST(SessionRefresh, FailedSaveQueuesNoEvent) {
  Refresh r;
  // A regular file named "blocked" makes the path below it unusable as a folder, so the save
  // fails.
  write_text(r.dir / "blocked", "a file where a folder should be");
  r.state->accounts.with([&](AccountStore& s) { s.path = r.dir / "blocked" / "accounts.dat"; });
  r.store({stored_account("uuid-1", 0)});
  auto account = ensure_fresh_session(*r.state, "uuid-1");
  ASSERT_FALSE(account.ok());
  expect_no_secret(account.error());
  // The renewed account stays in memory; the next save writes it.
  auto list = r.accounts();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].mc_access_token, "mc-access-SECRET");
  // An event is queued only after a save succeeds.
  EXPECT_EQ(drain_accounts_changed(), 0u);
}

TEST(SessionRefresh, FailuresLeaveTheStoredAccount) {
  struct Row {
    const char* name;
    const char* path;  // the route that answers differently; nullptr: none
    int status;
    const char* body;
    bool refresh_token;
    const char* error;
    size_t requests;
  };
  // Every row starts from an account 10 s from expiry, inside the 300 s margin, so a refresh is
  // tried. Without a refresh token no request is made at all. Otherwise the request count shows
  // the steps done: 1 for a token failure, 3 for an XSTS refusal and 5 for a missing game. The
  // description is cut at its first line break, which leaves out the trace line.
  const Row rows[] = {
      {"no_refresh_token", nullptr, 0, "", false, "Session expired. Sign in again.", 0},
      {"token_refused", kTokenPath, 400,
       R"({"error":"invalid_grant","error_description":"AADSTS70000: The grant has expired.\r\nTrace ID: SECRET\r\n"})",
       true,
       "Session expired. Sign in again.: Microsoft sign-in failed: AADSTS70000: The grant has "
       "expired.",
       1},
      {"token_error_only", kTokenPath, 400, R"({"error":"invalid_grant"})", true,
       "Session expired. Sign in again.: Microsoft sign-in failed: invalid_grant", 1},
      {"token_not_json", kTokenPath, 200, "access_token=ms-SECRET", true,
       "Session expired. Sign in again.: Microsoft returned no access token", 1},
      {"token_without_access_token", kTokenPath, 200, R"({"refresh_token":"ms-refresh-SECRET"})",
       true, "Session expired. Sign in again.: Microsoft returned no access token", 1},
      {"token_server_error", kTokenPath, 502, "SECRET", true,
       "Session expired. Sign in again.: Microsoft returned no access token", 1},
      {"xsts_refused", "/xsts/authorize", 401, R"({"XErr":2148916238})", true,
       "This is a child account. An adult must add it to a Microsoft family first.", 3},
      {"no_game", "/minecraft/profile", 404, "", true,
       "This account doesn't own Minecraft: Java Edition.", 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Refresh r;
    if (row.path) r.owner(row.path).add(row.path, row.body, row.status);
    // Each row copies this account and keeps the original to compare with afterwards.
    Account a = stored_account("uuid-1", now_secs() + 10);
    if (!row.refresh_token) a.ms_refresh_token.reset();
    r.store({a});
    auto account = ensure_fresh_session(*r.state, "uuid-1");
    ASSERT_FALSE(account.ok());
    EXPECT_EQ(account.error().text(), row.error);
    expect_no_secret(account.error());
    EXPECT_EQ(r.requests(), row.requests);
    // On each failure the stored entry, the file and the event queue stay as they were.
    EXPECT_EQ(stored_form(r.accounts()), stored_form({a}));
    EXPECT_FALSE(fs::exists(r.file()));
    EXPECT_EQ(drain_accounts_changed(), 0u);
  }
}

TEST(SessionRefresh, UnsentTokenRequestIsNamed) {
  Refresh r;
  // The token URL is changed through settings after setup, and the refresh reads it from there, so
  // the request goes to an address the test expects to stay unanswered.
  r.state->settings.write([](Settings& s) { s.auth.token_url = "http://127.0.0.1:9/token"; });
  r.store({stored_account("uuid-1", 0)});
  auto account = ensure_fresh_session(*r.state, "uuid-1");
  ASSERT_FALSE(account.ok());
  // Only the start is fixed; the client's own failure text follows it.
  EXPECT_TRUE(account.error().text().starts_with(
      "refreshing Microsoft session: request for http://127.0.0.1:9/token failed: "))
      << account.error().text();
  expect_no_secret(account.error());
}

TEST(RefreshAccountCommand, RepliesWithTheAccountView) {
  Refresh r;
  r.store({stored_account("uuid-1", 0)});
  // The command refreshes the account, whose stored expiry of 0 makes it due, and replies with
  // account_view of the entry as now stored.
  auto view = cmd_refresh_account(*r.state, Json{{"uuid", "uuid-1"}});
  ASSERT_TRUE(view.ok()) << view.error().text();
  EXPECT_EQ(*view, account_view(r.accounts().at(0)));
  EXPECT_EQ((*view)["name"], "Alex");
  EXPECT_EQ((*view)["expired"], false);
  // No token text appears anywhere in the view.
  EXPECT_EQ(view->dump().find(kSecret), std::string::npos);

  struct Row {
    const char* name;
    Json args;
    const char* error;
  };
  // A uuid that is not text counts as missing, and uuids match with case. These rows reuse the
  // state left by the refresh above.
  const Row rows[] = {
      {"missing_uuid", Json::object(), "missing argument 'uuid'"},
      {"uuid_not_text", Json{{"uuid", 1}}, "missing argument 'uuid'"},
      {"unknown_uuid", Json{{"uuid", "uuid-404"}}, "Account not found"},
      {"uuid_differs_in_case", Json{{"uuid", "UUID-1"}}, "Account not found"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto failed = cmd_refresh_account(*r.state, row.args);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().text(), row.error);
  }
}

}  // namespace
