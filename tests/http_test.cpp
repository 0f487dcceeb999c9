// The shared HTTP client against real servers on loopback: statuses,
// redirects, connection reuse, streaming, HTTP/2 with a test authority.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "ctx/http.h"
#include "support/fake_service.h"
#include "support/h2_server.h"
#include "support/temp_dir.h"

extern char** environ;

using namespace tolvane;
using testing_support::Fault;
using testing_support::FakeService;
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
  setenv("http_proxy", proxy.url().c_str(), 1);
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
  auto client = make_client();
  auto res = client->get("http://launcher-test.invalid/doc");
  unsetenv("http_proxy");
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

}  // namespace
