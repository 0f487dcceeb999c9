// The interactive sign-in: a fake browser (started by the system's opener,
// stood in for) sends the redirect to the loopback listener; the token
// endpoint, Xbox Live, XSTS and the Minecraft services are fakes on loopback.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>

#include "wide.h"  // the system's texts, as the listener reports them
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <thread>

#include "auth/sign_in.h"
#include "ctx/base64.h"
#include "ctx/event_queue.h"
#include "ctx/form.h"
#include "ctx/url.h"
#include "lib/commands.h"
#include "support/driver.h"
#include "support/fake_service.h"
#include "support/opener_stub.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

using namespace tolvane;
using namespace testing_support;

namespace {

const char kMsRefresh[] = "MS-REFRESH-SECRET";
const char kMcToken[] = "MC-ACCESS-SECRET";

std::map<std::string, std::string> params_of(const std::string& query) {
  std::map<std::string, std::string> out;
  for (auto& [k, v] : form_decode(query)) out[k] = v;
  return out;
}

// The token endpoint and the whole Xbox and Minecraft chain, answering as
// for a player "Steve" who owns the game.
struct Services {
  FakeService svc;
  void happy() {
    svc.add("/token", Json{{"access_token", "MS-ACCESS"}, {"refresh_token", kMsRefresh}, {"token_type", "bearer"}}.dump());
    svc.add("/user/authenticate", R"({"Token":"XBL-TOKEN","DisplayClaims":{"xui":[{"uhs":"HASH"}]}})");
    svc.add("/xsts/authorize", R"({"Token":"XSTS-TOKEN","DisplayClaims":{"xui":[{"uhs":"HASH"}]}})");
    svc.add("/mc/authentication/login_with_xbox", Json{{"access_token", kMcToken}, {"expires_in", 86400}}.dump());
    svc.add("/mc/minecraft/profile",
            R"({"id":"0f5e1bd3e4d54b1e9d9cb5c1a1e0d00d","name":"Steve",
                "skins":[{"state":"ACTIVE","url":"https://textures/skin","variant":"SLIM"}]})");
  }
  Endpoints endpoints() const {
    Endpoints e = loopback_endpoints();
    e.xbox_user_auth = svc.url("/user/authenticate");
    e.xsts = svc.url("/xsts/authorize");
    e.minecraft_services = svc.url("/mc");
    return e;
  }
  Settings settings(uint64_t timeout = 300) const {
    Settings s = default_settings();
    s.auth.authorize_url = "https://login.example/consumers/oauth2/v2.0/authorize?p=1";
    s.auth.token_url = svc.url("/token");
    s.auth.client_id = "my-client";
    s.auth.timeout_secs = timeout;
    return s;
  }
};

// A back end in this process whose opener hands addresses to the fake browser.
struct SignIn {
  TempDir dir;
  Services services;
  std::shared_ptr<CoreState> state;
  fs::path browser_log = dir / "browser.log";
  std::map<std::string, std::string> browser_env = browser_environment(dir);
  std::vector<std::unique_ptr<ScopedEnv>> env;  // set in order, put back in reverse

  explicit SignIn(const char* answer = "code", uint64_t timeout = 300) {
    services.happy();
    browser_env["FAKE_BROWSER_ANSWER"] = answer;
    for (auto& [name, value] : browser_env) env.push_back(std::make_unique<ScopedEnv>(name.c_str(), value));
    env.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", display(dir / "config")));
    TestStateOptions options;
    options.endpoints = services.endpoints();
    options.settings = services.settings(timeout);
    state = make_test_state(dir.path(), options);
    state->accounts.with([&](AccountStore& s) { s.path = state->paths.root / "accounts.dat"; });
    while (pop_event()) {
    }
  }
  ~SignIn() {
    while (!env.empty()) env.pop_back();
  }
  void answer(const char* how) { env.push_back(std::make_unique<ScopedEnv>("FAKE_BROWSER_ANSWER", how)); }

  // Waits for the next "login_status" event of the stage and returns it.
  Json wait_status(const std::string& stage) {
    for (int i = 0; i < 6000; ++i) {
      while (auto text = pop_event()) {
        Json e = Json::parse(*text);
        if (e["type"] == "login_status" && e["stage"] == stage) return e;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "no login_status " << stage;
    return nullptr;
  }
  // What the browser was shown: the address it opened and the page it got,
  // once it holds `expected` (the browser writes it after the sign-in has
  // moved on).
  std::string browser_saw(const std::string& expected = "") const {
    std::string text;
    for (int i = 0; i < 3000; ++i) {
      text = fs::exists(browser_log) ? read_text(browser_log) : "";
      if (text.find(expected) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return text;
  }
};

std::string error_text(const Result<Json>& r) { return r.ok() ? "(ok) " + r.value().dump() : r.error().text(); }

#ifdef _WIN32
using Socket = SOCKET;
void close_socket(Socket s) { closesocket(s); }
constexpr int kSendFlags = 0;
// Winsock for the life of the object (its starts and stops are counted).
struct Winsock {
  Winsock() {
    WSADATA data;
    started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~Winsock() {
    if (started) WSACleanup();
  }
  bool started = false;
};
#else
using Socket = int;
void close_socket(Socket s) { close(s); }
constexpr int kSendFlags = MSG_NOSIGNAL;
#endif

// Sends raw bytes to the listener and returns all it answers.
std::string raw_request(uint16_t port, const std::string& bytes) {
#ifdef _WIN32
  Winsock winsock;
  if (!winsock.started) return "no Winsock";
#endif
  Socket fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close_socket(fd);
    return "connect failed";
  }
  send(fd, bytes.data(), static_cast<int>(bytes.size()), kSendFlags);
  std::string out;
  char buf[4096];
  int n;
  while ((n = static_cast<int>(recv(fd, buf, sizeof buf, 0))) > 0) out.append(buf, static_cast<size_t>(n));
  close_socket(fd);
  return out;
}

// What binding an address this machine does not have gives, in the system's words.
std::string address_not_available() {
#ifdef _WIN32
  return platform::system_message(WSAEADDRNOTAVAIL);
#else
  return "Cannot assign requested address";
#endif
}

uint16_t port_of(const Json& browser_event) {
  std::string redirect = params_of(*query_of(browser_event["url"].get<std::string>()))["redirect_uri"];
  return static_cast<uint16_t>(std::stoi(redirect.substr(redirect.rfind(':') + 1)));
}

}  // namespace

TEST(SignIn, PkceAndPages) {
  std::string verifier = *random_b64url(64);
  EXPECT_EQ(verifier.size(), 86u);
  EXPECT_EQ(random_b64url(32)->size(), 43u);
  EXPECT_NE(*random_b64url(32), *random_b64url(32));
  EXPECT_EQ(verifier.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"), std::string::npos);
  // The example of RFC 7636, appendix B.
  EXPECT_EQ(code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");

  std::string page = callback_page("Signed in", "You can close this tab and return to Tolvane.");
  size_t head_end = page.find("\r\n\r\n");
  ASSERT_NE(head_end, std::string::npos);
  std::string body = page.substr(head_end + 4);
  EXPECT_EQ(page.substr(0, head_end + 4), "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n");
  EXPECT_NE(body.find("<h1>Signed in</h1><p>You can close this tab and return to Tolvane.</p>"), std::string::npos);
  EXPECT_NE(body.find(".r{width:64px;height:64px;border-radius:50%;margin:0 auto 18px;background:conic-gradient("
                      "#8b5cf6,#22d3ee,#8b5cf6);animation:s 1.6s linear infinite}"),
            std::string::npos);
  EXPECT_EQ(body.find("{TITLE}"), std::string::npos);

  for (auto [given, wait] : {std::pair<uint64_t, int64_t>{0, 30}, {10, 30}, {30, 30}, {300, 300}})
    EXPECT_EQ(sign_in_wait(given).count(), wait) << given;
  EXPECT_GT(sign_in_wait(UINT64_MAX).count(), 0);  // no overflow into the past
}

TEST(SignIn, AuthorizeAddress) {
  AuthConfig auth = default_auth_config();
  auth.authorize_url = "https://login.example/authorize?p=1";
  auth.client_id = "id 1";
  auto url = authorize_address(auth, "http://127.0.0.1:5555", "STATE", "CHAL");
  ASSERT_TRUE(url.ok()) << url.error().text();
  EXPECT_EQ(*url,
            "https://login.example/authorize?p=1&client_id=id+1&response_type=code&redirect_uri=http%3A%2F%2F127.0.0.1"
            "%3A5555&scope=XboxLive.SignIn+XboxLive.offline_access&state=STATE&response_mode=query&prompt=select_account"
            "&code_challenge=CHAL&code_challenge_method=S256");
  auth.authorize_url = "not a url";
  EXPECT_FALSE(authorize_address(auth, "http://127.0.0.1:1", "S", "C").ok());
}

TEST(SignIn, WholeSignInStoresTheAccount) {
  SignIn s;
  auto reply = cmd_login_start(*s.state, Json::object());
  ASSERT_TRUE(reply.ok()) << reply.error().text();
  EXPECT_EQ(compact_text(*reply),
            R"({"can_refresh":true,"expired":false,"name":"Steve","skin_url":"https://textures/skin","skin_variant":"slim","uuid":"0f5e1bd3e4d54b1e9d9cb5c1a1e0d00d"})");

  // The browser got the authorize address and was shown the success page.
  std::string saw = s.browser_saw("</html>");
  std::string opened = saw.substr(0, saw.find('\n'));
  EXPECT_EQ(opened.rfind("https://login.example/consumers/oauth2/v2.0/authorize?p=1&client_id=my-client&response_type=code&redirect_uri=http%3A%2F%2F127.0.0.1%3A", 0), 0u) << opened;
  EXPECT_NE(saw.find("\n200\n"), std::string::npos) << saw;
  EXPECT_NE(saw.find("<h1>Signed in</h1>"), std::string::npos) << saw;
  auto sent = params_of(*query_of(opened));

  // The code exchange: the form in its order, with the verifier behind the challenge.
  auto log = s.services.svc.requests();
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(log[0].path, "/token");
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].header("Content-Type"), "application/x-www-form-urlencoded");
  FormPairs form = form_decode(log[0].body);
  ASSERT_EQ(form.size(), 6u);
  std::vector<std::string> keys;
  for (auto& [k, v] : form) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"client_id", "grant_type", "code", "redirect_uri", "code_verifier", "scope"}));
  EXPECT_EQ(form[1].second, "authorization_code");
  EXPECT_EQ(form[2].second, "the-code");
  EXPECT_EQ(form[3].second, sent["redirect_uri"]);
  EXPECT_EQ(code_challenge(form[4].second), sent["code_challenge"]);
  EXPECT_EQ(form[5].second, "XboxLive.SignIn XboxLive.offline_access");
  EXPECT_EQ(log[1].path, "/user/authenticate");
  EXPECT_EQ(log[4].path, "/mc/minecraft/profile");

  // Stored, selected and written; the tokens are not in the file as bytes.
  s.state->accounts.with([&](AccountStore& store) {
    ASSERT_EQ(store.accounts.size(), 1u);
    EXPECT_EQ(store.accounts[0].ms_refresh_token, kMsRefresh);
    EXPECT_EQ(store.accounts[0].mc_access_token, kMcToken);
  });
  EXPECT_EQ(s.state->settings.copy().selected_account, "0f5e1bd3e4d54b1e9d9cb5c1a1e0d00d");
  std::string file = read_text(s.state->paths.root / "accounts.dat");
  EXPECT_EQ(file.rfind("TVDP1", 0), 0u);
  EXPECT_EQ(file.find(kMsRefresh), std::string::npos);
  EXPECT_EQ(file.find(kMcToken), std::string::npos);
  EXPECT_NE(read_text(s.state->paths.root / "settings.json").find("0f5e1bd3e4d54b1e9d9cb5c1a1e0d00d"), std::string::npos);
}

TEST(SignIn, RedirectOutcomes) {
  struct Row {
    const char* answer;
    const char* error;  // null: signed in
    const char* page;
  };
  const Row rows[] = {
      {"stray", nullptr, "<h1>Signed in</h1>"},
      {"error", "Microsoft sign-in failed: access_denied", "<h1>Sign-in failed</h1>"},
      // Both "error" and "code": an error, shown with its whole description.
      {"error_description", "Microsoft sign-in failed: Line one\nLine two", "<h1>Sign-in failed</h1>"},
      {"wrong_state", "Sign-in rejected: state mismatch", "<h1>Sign-in rejected</h1>"},
      {"no_state", "Sign-in rejected: state mismatch", "<p>State mismatch. Start sign-in again from the launcher.</p>"},
  };
  for (const Row& r : rows) {
    SignIn s(r.answer);
    auto reply = cmd_login_start(*s.state, Json::object());
    if (r.error) {
      ASSERT_FALSE(reply.ok()) << r.answer;
      EXPECT_EQ(reply.error().text(), r.error);
      EXPECT_EQ(s.services.svc.count("/token"), 0u) << r.answer;
    } else {
      EXPECT_TRUE(reply.ok()) << r.answer << ": " << error_text(reply);
    }
    std::string saw = s.browser_saw(r.page);
    EXPECT_NE(saw.find(r.page), std::string::npos) << r.answer << ": " << saw;
  }
}

TEST(SignIn, TokenEndpointRefusals) {
  struct Row {
    const char* name;
    std::string body;
    int status;
    const char* error;
  };
  const Row rows[] = {
      {"refused with a description", R"({"error":"invalid_grant","error_description":"AADSTS70000: bad code\r\nTrace ID: 1"})", 400,
       "Microsoft sign-in failed: AADSTS70000: bad code"},
      {"empty access token", R"({"access_token":""})", 200, "Microsoft returned no access token"},
  };
  for (const Row& r : rows) {
    SignIn s;
    s.services.svc.add("/token", r.body, r.status);
    auto reply = cmd_login_start(*s.state, Json::object());
    ASSERT_FALSE(reply.ok()) << r.name;
    EXPECT_EQ(reply.error().text(), r.error) << r.name;
  }
  SignIn s;
  s.services.svc.add("/token", "<html>refresh_token=SECRET</html>");
  auto reply = cmd_login_start(*s.state, Json::object());
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().text().rfind("bad token response: ", 0), 0u) << reply.error().text();
  EXPECT_EQ(reply.error().text().find("SECRET"), std::string::npos);
}

TEST(SignIn, ListenerAnswersStrayRequestsAndStopsAtAnUnreadableTarget) {
  SignIn s("none");
  auto pending = std::async(std::launch::async, [&] { return cmd_login_start(*s.state, Json::object()); });
  uint16_t port = port_of(s.wait_status("browser"));
  const std::string not_found = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  EXPECT_EQ(not_found.size(), 64u);
  EXPECT_EQ(raw_request(port, "GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n"), not_found);
  EXPECT_EQ(raw_request(port, "GET /?state=x HTTP/1.1\r\n\r\n"), not_found);
  EXPECT_EQ(raw_request(port, "\r\n\r\n"), not_found);  // no target at all counts as "/"
  // "http://localhost:abc" has no valid port: the sign-in ends, nothing is answered.
  EXPECT_EQ(raw_request(port, "GET :abc HTTP/1.1\r\n\r\n"), "");
  auto reply = pending.get();
  ASSERT_FALSE(reply.ok());
  EXPECT_NE(reply.error().text().find("Port"), std::string::npos) << reply.error().text();
}

TEST(SignIn, CancelAndSupersede) {
  SignIn s("none");
  auto first = std::async(std::launch::async, [&] { return cmd_login_start(*s.state, Json::object()); });
  s.wait_status("browser");
  ASSERT_TRUE(cmd_login_cancel(*s.state, Json::object()).ok());
  EXPECT_EQ(error_text(first.get()), "Sign-in cancelled");
  EXPECT_TRUE(cmd_login_cancel(*s.state, Json::object()).ok());  // nothing running: still null

  // A newer sign-in ends an older one that still waits, and goes on by itself.
  auto older = std::async(std::launch::async, [&] { return cmd_login_start(*s.state, Json::object()); });
  Json opened = s.wait_status("browser");
  // The answer is read by the browser when it starts: only change it once
  // the older one's browser has come and gone.
  s.browser_saw(opened["url"].get<std::string>());
  s.answer("code");
  auto newer = cmd_login_start(*s.state, Json::object());
  EXPECT_EQ(error_text(older.get()), "Sign-in cancelled");
  ASSERT_TRUE(newer.ok()) << newer.error().text();
  EXPECT_EQ((*newer)["name"], "Steve");
}

TEST(SignIn, ListenerThatCannotBind) {
  SignIn s;
  Settings settings = s.state->settings.copy();
  AuthConfig auth = settings.auth;
  auth.redirect_host = "192.0.2.1";  // a documentation address no machine of ours has
  auto tokens = sign_in_interactive(*s.state, auth, std::make_shared<std::atomic<bool>>(false));
  ASSERT_FALSE(tokens.ok());
  EXPECT_EQ(tokens.error().text(), "opening sign-in listener: " + address_not_available());
}

// The shortest wait there is: thirty seconds without any redirect.
TEST(SignIn, TimesOut) {
  SignIn s("none", 0);
  auto started = std::chrono::steady_clock::now();
  auto reply = cmd_login_start(*s.state, Json::object());
  EXPECT_EQ(error_text(reply), "Sign-in timed out. Try again.");
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

TEST(SignIn, ThroughTheDriverAndAfterARestart) {
  TempDir dir;
  Services services;
  services.happy();
  Json settings = {{"auth",
                    {{"client_id", "my-client"},
                     {"authorize_url", "https://login.example/authorize"},
                     {"token_url", services.svc.url("/token")},
                     {"scope", "XboxLive.SignIn XboxLive.offline_access"},
                     {"redirect_host", "127.0.0.1"},
                     {"timeout_secs", 60}}}};
  write_text(dir / "data" / "settings.json", settings.dump());
  DriverOptions options;
  Endpoints e = services.endpoints();
  options.endpoints = Json{{"xbox_user_auth", e.xbox_user_auth}, {"xsts", e.xsts}, {"minecraft_services", e.minecraft_services}};
  options.env = browser_environment(dir);
  options.env["XDG_CONFIG_HOME"] = display(dir / "config");
  DriverRun run = run_driver(dir / "data", {R"({"cmd":"login_start"})", R"({"cmd":"get_state"})"}, options);
  ASSERT_EQ(run.exit_code, 0);
  ASSERT_TRUE(run.reply(1)["ok"].get<bool>()) << run.reply(1).dump();
  std::vector<Json> stages = run.events("login_status");
  ASSERT_EQ(stages.size(), 2u);
  EXPECT_EQ(stages[0]["stage"], "browser");
  EXPECT_EQ(stages[1]["stage"], "xbox");
  EXPECT_EQ(run.reply(2)["data"]["settings"]["selected_account"], "0f5e1bd3e4d54b1e9d9cb5c1a1e0d00d");
  for (const std::string& line : run.lines) {
    EXPECT_EQ(line.find(kMsRefresh), std::string::npos) << line;
    EXPECT_EQ(line.find(kMcToken), std::string::npos) << line;
  }

  DriverRun again = run_driver(dir / "data", {R"({"cmd":"get_state"})"}, options);
  Json accounts = again.reply(1)["data"]["accounts"];
  ASSERT_EQ(accounts.size(), 1u) << again.reply(1).dump();
  EXPECT_EQ(accounts[0]["name"], "Steve");
  std::string file = read_text(dir / "data" / "accounts.dat");
  EXPECT_EQ(file.find(kMsRefresh), std::string::npos);
  EXPECT_EQ(file.find(kMcToken), std::string::npos);
}
