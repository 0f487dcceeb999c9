// The sign-in redirect listener on Winsock. Winsock is started once for the
// whole process and never stopped: other code (the HTTP client) uses it too,
// and a process ending releases it.
#include "platform/listener.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <climits>

#include "wide.h"

namespace platform {
namespace {

bool winsock_started() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

timeval to_timeval(std::chrono::milliseconds timeout) {
  const long long ms = std::clamp<long long>(timeout.count(), 0, INT_MAX);
  timeval tv;
  tv.tv_sec = static_cast<long>(ms / 1000);
  tv.tv_usec = static_cast<long>((ms % 1000) * 1000);
  return tv;
}

// Waits until the socket is readable (for a listening socket: a connection
// is waiting); false when the wait ran out or failed.
bool wait_readable(SOCKET s, std::chrono::milliseconds timeout) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(s, &readable);
  timeval tv = to_timeval(timeout);
  return select(0, &readable, nullptr, nullptr, &tv) > 0;
}

// Children started later must not hold the socket open.
void keep_from_children(SOCKET s) {
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
}

class SocketConnection final : public Connection {
 public:
  explicit SocketConnection(SOCKET s) : s_(s) {}
  ~SocketConnection() override { closesocket(s_); }

  Read read_some(std::string& out, size_t max, std::chrono::milliseconds timeout) override {
    if (!wait_readable(s_, timeout)) return Read::TimedOut;
    char buf[8192];
    const int n = recv(s_, buf, static_cast<int>(std::min(max, sizeof buf)), 0);
    if (n == SOCKET_ERROR) return Read::Failed;
    if (n == 0) return Read::End;
    out.append(buf, static_cast<size_t>(n));
    return Read::Data;
  }

  bool write_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      const int chunk = static_cast<int>(std::min<size_t>(bytes.size(), INT_MAX));
      const int n = send(s_, bytes.data(), chunk, 0);
      if (n == SOCKET_ERROR || n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

 private:
  SOCKET s_;
};

class SocketListener final : public Listener {
 public:
  SocketListener(SOCKET s, uint16_t port) : s_(s), port_(port) {}
  ~SocketListener() override { closesocket(s_); }
  uint16_t port() const override { return port_; }

  std::unique_ptr<Connection> accept(std::chrono::milliseconds timeout) override {
    if (!wait_readable(s_, timeout)) return nullptr;
    SOCKET conn = ::accept(s_, nullptr, nullptr);
    if (conn == INVALID_SOCKET) return nullptr;
    keep_from_children(conn);
    return std::make_unique<SocketConnection>(conn);
  }

 private:
  SOCKET s_;
  uint16_t port_;
};

}  // namespace

ListenResult listen_on(const std::string& host) {
  if (!winsock_started()) return {nullptr, "Windows sockets could not be started"};
  // An empty name would give every address of this machine, the network's
  // included; a redirect listener has no business there.
  std::optional<std::wstring> wide_host = widen_strict(host);
  if (!wide_host || wide_host->empty() || wide_host->find(L'\0') != std::wstring::npos)
    return {nullptr, "could not resolve to any address"};

  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  ADDRINFOW* found = nullptr;
  const int rc = GetAddrInfoW(wide_host->c_str(), L"0", &hints, &found);
  if (rc != 0) {
    if (rc == WSAHOST_NOT_FOUND || rc == WSANO_DATA) return {nullptr, "could not resolve to any address"};
    return {nullptr, system_message(static_cast<unsigned long>(rc))};
  }
  std::string error = "could not resolve to any address";
  ListenResult out;
  for (ADDRINFOW* a = found; a; a = a->ai_next) {
    SOCKET s = WSASocketW(a->ai_family, a->ai_socktype, a->ai_protocol, nullptr, 0,
                          WSA_FLAG_NO_HANDLE_INHERIT);
    // Systems before Windows 7 SP1 refuse the flag; keep_from_children
    // below does the same there.
    if (s == INVALID_SOCKET && WSAGetLastError() == WSAEINVAL)
      s = WSASocketW(a->ai_family, a->ai_socktype, a->ai_protocol, nullptr, 0, 0);
    if (s == INVALID_SOCKET) {
      error = system_message(static_cast<unsigned long>(WSAGetLastError()));
      continue;
    }
    keep_from_children(s);
    // Without this another program could bind the same port with
    // SO_REUSEADDR and take the browser's redirect, code and all.
    BOOL exclusive = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
               sizeof exclusive);
    if (bind(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0 || listen(s, 16) != 0) {
      error = system_message(static_cast<unsigned long>(WSAGetLastError()));
      closesocket(s);
      continue;
    }
    sockaddr_storage bound{};
    int len = sizeof bound;
    getsockname(s, reinterpret_cast<sockaddr*>(&bound), &len);
    const uint16_t port = bound.ss_family == AF_INET6
                              ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                              : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    out.listener = std::make_unique<SocketListener>(s, port);
    break;
  }
  FreeAddrInfoW(found);
  if (!out.listener) out.error = error;
  return out;
}

}  // namespace platform
