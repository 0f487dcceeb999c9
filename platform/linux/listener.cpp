/*
 * Opens a TCP listening socket on a host name and hands out accepted connections. listen_on
 * resolves the host and binds the first address that accepts a bind and listen, on a port the
 * kernel chooses. Both accept and read_some first wait in poll, so neither blocks past its
 * timeout.
 */
#include "platform/listener.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// Waits until fd is readable; false when the wait ran out or failed.
bool wait_readable(int fd, std::chrono::milliseconds timeout) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    // The timeout is passed to poll in milliseconds; a negative count waits without limit.
    int n = poll(&p, 1, static_cast<int>(timeout.count()));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the wait ran out, a negative count that poll failed.
    return n > 0;
  }
}

class SocketConnection final : public Connection {
 public:
  explicit SocketConnection(int fd) : fd_(fd) {}
  ~SocketConnection() override { close(fd_); }

  Read read_some(std::string& out, size_t max, std::chrono::milliseconds timeout) override {
    if (!wait_readable(fd_, timeout)) return Read::TimedOut;
    char buf[8192];
    ssize_t n;
    do {
      // At most 8192 bytes per call, however large max is.
      n = recv(fd_, buf, std::min(max, sizeof buf), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return Read::Failed;
    if (n == 0) return Read::End;
    out.append(buf, static_cast<size_t>(n));
    return Read::Data;
  }

  bool write_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE.
      ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      // A send that wrote nothing is treated as a failure, so the loop cannot spin.
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

 private:
  int fd_;
};

class SocketListener final : public Listener {
 public:
  SocketListener(int fd, uint16_t port) : fd_(fd), port_(port) {}
  ~SocketListener() override { close(fd_); }
  uint16_t port() const override { return port_; }

  std::unique_ptr<Connection> accept(std::chrono::milliseconds timeout) override {
    if (!wait_readable(fd_, timeout)) return nullptr;
    // Close-on-exec keeps the connection out of any spawned child.
    int conn = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) return nullptr;
    return std::make_unique<SocketConnection>(conn);
  }

 private:
  int fd_;
  uint16_t port_;
};

}  // namespace

ListenResult listen_on(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // Service "0" asks for a port of the kernel's choosing, read back after the bind.
  int rc = getaddrinfo(host.c_str(), "0", &hints, &found);
  if (rc != 0) {
    if (rc == EAI_NONAME || rc == EAI_NODATA) return {nullptr, "could not resolve to any address"};
    return {nullptr, gai_strerror(rc)};
  }
  std::string error = "could not resolve to any address";
  ListenResult out;
  // Each address is tried in order; error keeps the last failure's text for when none binds.
  for (addrinfo* a = found; a; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      error = std::strerror(errno);
      continue;
    }
    if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 16) != 0) {
      error = std::strerror(errno);
      close(fd);
      continue;
    }
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    // The port sits in a different structure for IPv6 and IPv4, so the family picks the cast.
    uint16_t port = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                                : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    out.listener = std::make_unique<SocketListener>(fd, port);
    break;
  }
  freeaddrinfo(found);
  if (!out.listener) out.error = error;
  return out;
}

}  // namespace platform
