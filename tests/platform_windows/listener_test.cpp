// The sign-in redirect listener on Winsock, with a client on loopback.
#include "platform/listener.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using platform::Connection;

// Longer than any loopback exchange takes, also on a loaded machine: the
// waits below end on the event they wait for, never on this bound.
constexpr auto kPatience = 30s;

class Client {
 public:
  Client(const char* address, uint16_t port) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (getaddrinfo(address, std::to_string(port).c_str(), &hints, &found) != 0) return;
    s_ = socket(found->ai_family, SOCK_STREAM, IPPROTO_TCP);
    if (connect(s_, found->ai_addr, static_cast<int>(found->ai_addrlen)) != 0) {
      closesocket(s_);
      s_ = INVALID_SOCKET;
    }
    freeaddrinfo(found);
  }
  ~Client() { close(); }
  bool connected() const { return s_ != INVALID_SOCKET; }
  void send_text(const std::string& text) { send(s_, text.data(), static_cast<int>(text.size()), 0); }
  // Everything the other side sends until it closes.
  std::string receive_all() {
    std::string out;
    char buf[512];
    int n;
    while ((n = recv(s_, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }
  void close() {
    if (s_ != INVALID_SOCKET) closesocket(s_);
    s_ = INVALID_SOCKET;
  }

 private:
  SOCKET s_ = INVALID_SOCKET;
};

TEST(Listener, TakesARedirectAndAnswersIt) {
  const struct {
    const char* host;
    const char* client;
  } rows[] = {{"127.0.0.1", "127.0.0.1"}, {"::1", "::1"}};
  for (const auto& r : rows) {
    platform::ListenResult listening = platform::listen_on(r.host);
    // Some build machines' containers have no IPv6 loopback at all.
    if (!listening.listener && std::string(r.host) == "::1") continue;
    ASSERT_TRUE(listening.listener) << r.host << ": " << listening.error;
    const uint16_t port = listening.listener->port();
    EXPECT_NE(port, 0) << r.host;

    Client client(r.client, port);
    ASSERT_TRUE(client.connected()) << r.host;
    client.send_text("GET /?code=abc&state=xyz HTTP/1.1\r\n\r\n");
    std::unique_ptr<Connection> conn = listening.listener->accept(kPatience);
    ASSERT_TRUE(conn) << r.host;
    std::string request;
    while (request.find("\r\n\r\n") == std::string::npos)
      ASSERT_EQ(conn->read_some(request, 4096, kPatience), Connection::Read::Data) << r.host;
    EXPECT_EQ(request, "GET /?code=abc&state=xyz HTTP/1.1\r\n\r\n");

    const std::string answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    EXPECT_TRUE(conn->write_all(answer));
    conn.reset();  // closes
    EXPECT_EQ(client.receive_all(), answer) << r.host;
  }
}

TEST(Listener, ReadsEndWhenTheClientClosesAndTimeOutWhenItIsSilent) {
  platform::ListenResult listening = platform::listen_on("127.0.0.1");
  ASSERT_TRUE(listening.listener) << listening.error;
  Client client("127.0.0.1", listening.listener->port());
  ASSERT_TRUE(client.connected());
  std::unique_ptr<Connection> conn = listening.listener->accept(kPatience);
  ASSERT_TRUE(conn);
  std::string got;
  EXPECT_EQ(conn->read_some(got, 4096, 0ms), Connection::Read::TimedOut);
  client.send_text("abcdef");
  ASSERT_EQ(conn->read_some(got, 2, kPatience), Connection::Read::Data);
  EXPECT_EQ(got, "ab") << "at most max bytes";
  client.close();
  while (conn->read_some(got, 4096, kPatience) == Connection::Read::Data) {
  }
  EXPECT_EQ(got, "abcdef");
  EXPECT_EQ(conn->read_some(got, 4096, kPatience), Connection::Read::End);
}

TEST(Listener, AcceptWithoutAClientGivesNothing) {
  platform::ListenResult listening = platform::listen_on("127.0.0.1");
  ASSERT_TRUE(listening.listener) << listening.error;
  EXPECT_FALSE(listening.listener->accept(0ms));
}

// Each listener gets its own port from the system, so two sign-ins at once
// never share one.
TEST(Listener, TwoListenersHaveTwoPorts) {
  platform::ListenResult a = platform::listen_on("127.0.0.1");
  platform::ListenResult b = platform::listen_on("127.0.0.1");
  ASSERT_TRUE(a.listener && b.listener);
  EXPECT_NE(a.listener->port(), b.listener->port());
}

TEST(Listener, HostsThatGiveNoListener) {
  const char* kUnresolved = "could not resolve to any address";
  const struct {
    const char* host;
    bool unresolved;  // else the system's bind error
  } rows[] = {
      {"192.0.2.1", false},  // TEST-NET-1 (RFC 5737): no interface of this machine has it
      {"", true},            // Windows would resolve it to every local address
  };
  for (const auto& r : rows) {
    platform::ListenResult listening = platform::listen_on(r.host);
    EXPECT_FALSE(listening.listener) << r.host;
    EXPECT_FALSE(listening.error.empty()) << r.host;
    EXPECT_EQ(listening.error == kUnresolved, r.unresolved) << r.host << ": " << listening.error;
  }
}

}  // namespace
