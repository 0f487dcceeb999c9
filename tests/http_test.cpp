// The shared HTTP client against real servers on loopback: statuses,
// redirects, connection reuse, streaming, TLS with a test authority
// (HTTP/2 on Linux, Schannel under Wine).
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "ctx/http.h"
#include "ctx/paths.h"
#include "support/fake_service.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#ifndef _WIN32
#include "support/h2_server.h"
#endif

using namespace tolvane;
using testing_support::Fault;
using testing_support::FakeService;
using testing_support::ScopedEnv;
using testing_support::TempDir;

namespace {

std::shared_ptr<HttpClient> make_client(HttpConfig config = {}) {
  auto client = HttpClient::create(std::move(config));
  EXPECT_TRUE(client.ok());
  return std::move(client).value();
}

TEST(Http, SendsUserAgentAndReadsBody) {
  FakeService svc;
  svc.add("/doc", "hello");
  auto client = make_client();
  auto res = client->get(svc.url("/doc"));
  ASSERT_TRUE(res.ok()) << res.error().text();
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "hello");
  ASSERT_EQ(svc.requests().size(), 1u);
  EXPECT_EQ(svc.requests()[0].user_agent, "TolvaneLauncher/4.0.0");
}

// Each row: a status the server answers and the error text the caller sees.
TEST(Http, ReportsErrorStatusesWithReasonPhrase) {
  struct Row {
    int status;
    const char* phrase;
  };
  const Row rows[] = {{404, "Not Found"}, {500, "Internal Server Error"}, {503, "Service Unavailable"},
                      {429, "Too Many Requests"}, {599, ""}};
  FakeService svc;
  auto client = make_client();
  for (const Row& row : rows) {
    svc.add("/s", "error page", row.status);
    auto res = client->get(svc.url("/s"));
    ASSERT_FALSE(res.ok()) << row.status;
    std::string expected = "HTTP status " + std::to_string(row.status) +
                           (row.phrase[0] ? std::string(" ") + row.phrase : "") + " for " + svc.url("/s");
    EXPECT_EQ(res.error().text(), expected);
    EXPECT_EQ(res.error().kind(), ErrorKind::Status);
    EXPECT_EQ(res.error().status(), row.status);
  }
}

TEST(Http, OnlySuccessIsKeptUnlessAsked) {
  FakeService svc;
  svc.add("/moved", "", 304);
  auto client = make_client();
  auto strict = client->get(svc.url("/moved"));
  ASSERT_FALSE(strict.ok());
  EXPECT_EQ(strict.error().text(), "HTTP status 304 Not Modified for " + svc.url("/moved"));
  RequestOptions lenient;
  lenient.require_success = false;
  auto res = client->get(svc.url("/moved"), lenient);
  ASSERT_TRUE(res.ok()) << res.error().text();
  EXPECT_EQ(res->status, 304);
}

TEST(Http, FollowsRedirectsOverHttpOnly) {
  FakeService svc;
  svc.add("/target", "landed");
  svc.redirect("/hop", svc.url("/target"));
  svc.redirect("/to-file", "file:///etc/passwd");
  svc.redirect("/to-ftp", "ftp://127.0.0.1/x");
  auto client = make_client();
  auto res = client->get(svc.url("/hop"));
  ASSERT_TRUE(res.ok()) << res.error().text();
  EXPECT_EQ(res->body, "landed");
  for (const char* path : {"/to-file", "/to-ftp"}) {
    auto refused = client->get(svc.url(path));
    ASSERT_FALSE(refused.ok()) << path;
    EXPECT_NE(refused.error().text().find("request for " + svc.url(path) + " failed: "), std::string::npos)
        << refused.error().text();
  }
  auto direct = client->get("file:///etc/hostname");
  ASSERT_FALSE(direct.ok());
}

TEST(Http, ConnectionRefusedIsOffline) {
  // A port that was just free: nothing listens there.
  int port;
  {
    FakeService gone;
    port = gone.port();
  }
  auto client = make_client();
  auto res = client->get("http://127.0.0.1:" + std::to_string(port) + "/x");
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(res.error().kind(), ErrorKind::Offline);
}

TEST(Http, ReusesOneConnectionAcrossRequests) {
  FakeService svc;
  svc.add("/a", "1");
  auto client = make_client();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(client->get(svc.url("/a")).ok());
  EXPECT_EQ(svc.total_requests(), 5u);
  EXPECT_EQ(svc.connections(), 1u);
}

TEST(Http, StreamsBodyToSinkAndStopsOnItsFailure) {
  FakeService svc;
  std::string big(1 << 20, 'z');
  svc.add("/big", big);
  auto client = make_client();
  size_t got = 0, chunks = 0;
  RequestOptions options;
  options.on_body = [&](std::string_view chunk) -> Status {
    got += chunk.size();
    ++chunks;
    return ok();
  };
  auto res = client->get(svc.url("/big"), options);
  ASSERT_TRUE(res.ok()) << res.error().text();
  EXPECT_EQ(got, big.size());
  EXPECT_GT(chunks, 1u);
  EXPECT_TRUE(res->body.empty());

  options.on_body = [](std::string_view) -> Status { return Error("disk full"); };
  auto failed = client->get(svc.url("/big"), options);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text(), "disk full");
}

// The system proxy variables are honoured: the request goes to the proxy
// in absolute form, and the named host is never resolved.
TEST(Http, HonoursTheProxyVariables) {
  FakeService proxy;
  proxy.add("http://launcher-test.invalid/doc", "via proxy");
  ScopedEnv http_proxy("http_proxy", proxy.url());
  // Empty: no host goes direct (Windows removes the variable; its names
  // ignore case, so this is NO_PROXY as well).
  ScopedEnv no_proxy("no_proxy", "");
  ScopedEnv no_proxy_upper("NO_PROXY", "");
  auto client = make_client();
  auto res = client->get("http://launcher-test.invalid/doc");
  ASSERT_TRUE(res.ok()) << res.error().text();
  EXPECT_EQ(res->body, "via proxy");
  EXPECT_EQ(proxy.count("http://launcher-test.invalid/doc"), 1u);
}

TEST(Http, BodyCutShortIsAnError) {
  FakeService svc;
  svc.add("/cut", std::string(10000, 'a'));
  svc.fault("/cut", Fault::cut_body(100));
  auto client = make_client();
  auto res = client->get(svc.url("/cut"));
  ASSERT_FALSE(res.ok());
  EXPECT_NE(res.error().text().find("request for " + svc.url("/cut") + " failed: "), std::string::npos);
}

#ifndef _WIN32  // curl turns ALPN off under Wine: HTTP/2 over TLS is tested on Linux only.
TEST(Http, NegotiatesHttp2OverTlsWithTheGivenAuthority) {
  TempDir dir;
  testing_support::Http2Server server(dir);
  ASSERT_TRUE(server.ok());
  testing_support::write_text(server.docs() / "hello.txt", "over h2");

  // Without the test authority the certificate is refused: checks stay on.
  auto plain = make_client();
  auto refused = plain->get(server.url("/hello.txt"));
  ASSERT_FALSE(refused.ok());

  HttpConfig config;
  config.extra_ca_file = server.ca().string();
  auto client = make_client(config);
  auto res = client->get(server.url("/hello.txt"));
  ASSERT_TRUE(res.ok()) << res.error().text();
  EXPECT_EQ(res->body, "over h2");
  EXPECT_EQ(res->http_version, 20);
}
#endif

#ifdef _WIN32
// TLS through Schannel, against the HTTPS servers that support/tls-server
// starts on the Linux side for the Windows tests (TLS_SERVER_DIR: their
// authority, ports and the folder they serve). curl 7.88's Schannel matches
// a certificate's DNS names only, so the servers are reached as "localhost".
struct SchannelServers {
  // A Linux path, on the current drive (Z:, Wine's view of /) when made absolute.
  std::filesystem::path dir = std::filesystem::absolute(path_from_utf8(TLS_SERVER_DIR));

  // "https://localhost:PORT/NAME" on the server `server`, which answers it
  // with `body`; empty when the fixture has not started that server.
  std::string serve(const std::string& server, const std::string& name, const std::string& body) const {
    std::error_code missing;
    if (!std::filesystem::exists(dir / (server + ".port"), missing)) return "";
    std::string port = testing_support::read_text(dir / (server + ".port"));
    while (!port.empty() && (port.back() == '\n' || port.back() == '\r')) port.pop_back();
    // The server sends the file as it is: the whole answer.
    testing_support::write_text(dir / "htdocs" / name, "HTTP/1.1 200 OK\r\nContent-Length: " +
                                                           std::to_string(body.size()) +
                                                           "\r\nConnection: close\r\n\r\n" + body);
    return "https://localhost:" + port + "/" + name;
  }
  std::string authority() const { return display(dir / "ca.pem"); }
};

// Each row: the server, and whether the client given the test authority
// fetches from it. (Without the authority curl leaves the check to Schannel,
// which under Wine accepts a chain it cannot verify; Linux tests that refusal
// with nghttpd.)
TEST(HttpOverSchannel, TrustsTheGivenAuthorityForTheNamedHostOnly) {
  struct Row {
    const char* name;
    const char* server;
    bool fetched;
  };
  const Row rows[] = {
      {"certificate naming localhost", "localhost", true},
      {"certificate naming another host", "elsewhere", false},
  };
  SchannelServers servers;
  for (const Row& row : rows) {
    const std::string body = std::string("served to ") + row.name;
    std::string url = servers.serve(row.server, std::string(row.server) + ".txt", body);
    ASSERT_FALSE(url.empty()) << "no " << row.server << " server: ctest starts it (TlsServer.Start)";
    HttpConfig config;
    config.extra_ca_file = servers.authority();
    auto res = make_client(config)->get(url);
    if (row.fetched) {
      ASSERT_TRUE(res.ok()) << row.name << ": " << res.error().text();
      EXPECT_EQ(res->body, body) << row.name;
    } else {
      ASSERT_FALSE(res.ok()) << row.name;
      EXPECT_EQ(res.error().text().rfind("request for " + url + " failed: ", 0), 0u)
          << row.name << ": " << res.error().text();
      EXPECT_EQ(res.error().kind(), ErrorKind::Other) << row.name;
    }
  }
}
#endif

}  // namespace

namespace {

// ---- requests whose answers the caller reads at any status ----

TEST(HttpRequest, MethodsBodiesAndHeaders) {
  FakeService svc;
  svc.add("/token", R"({"error":"invalid_grant"})", 400);
  svc.add("/skins", "{}");
  svc.add("/gone", "", 204);
  auto client = make_client();

  HttpRequest form;
  form.method = "POST";
  form.url = svc.url("/token");
  form.body = "client_id=abc&grant_type=refresh_token";
  form.content_type = "application/x-www-form-urlencoded";
  form.headers = {{"Accept", "application/json"}};
  auto r = client->request(form);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(r->status, 400);  // a refusal is an answer, not an error
  EXPECT_EQ(r->body, R"({"error":"invalid_grant"})");

  HttpRequest upload;
  upload.method = "POST";
  upload.url = svc.url("/skins");
  upload.headers = {{"Authorization", "Bearer tok"}};
  upload.multipart = {{"variant", "slim", "", ""}, {"file", std::string("\x89PNG\0x", 6), "skin.png", "image/png"}};
  r = client->request(upload);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(r->status, 200);

  HttpRequest del;
  del.method = "DELETE";
  del.url = svc.url("/gone");
  r = client->request(del);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(r->status, 204);

  auto log = svc.requests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].body, "client_id=abc&grant_type=refresh_token");
  EXPECT_EQ(log[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(log[0].header("Accept"), "application/json");
  EXPECT_EQ(log[0].header("User-Agent"), kUserAgent);
  EXPECT_EQ(log[1].header("Authorization"), "Bearer tok");
  ASSERT_EQ(log[1].files.size(), 2u);
  const auto& variant = log[1].files.find("variant")->second;
  EXPECT_EQ(variant.content, "slim");
  EXPECT_EQ(variant.filename, "");
  const auto& file = log[1].files.find("file")->second;
  EXPECT_EQ(file.content, std::string("\x89PNG\0x", 6));
  EXPECT_EQ(file.filename, "skin.png");
  EXPECT_EQ(file.content_type, "image/png");
  EXPECT_EQ(log[2].method, "DELETE");

  // A failed exchange names the address, never the body or a header.
  form.url = "http://127.0.0.1:9/token";
  form.body = "refresh_token=SECRET";
  form.headers = {{"Authorization", "Bearer SECRET"}};
  r = client->request(form);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text().find("SECRET"), std::string::npos) << r.error().text();
  EXPECT_EQ(r.error().kind(), ErrorKind::Offline);
}

}  // namespace
