// nghttpd on 127.0.0.1 serving a folder over HTTP/2 and TLS, with a
// certificate signed by an authority made for the test (openssl command).
// Linux only: the Windows tests reach TLS through support/tls-server.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

// Passed to posix_spawnp so nghttpd inherits the test's environment.
extern char** environ;

#include "support/temp_dir.h"

namespace testing_support {

// Owns the nghttpd child process; the TempDir it was given must outlive it, since only a reference
// is kept.
class Http2Server {
 public:
  // Each openssl step runs only if the one before succeeded; on any failure ok_ stays false and no
  // server starts. The IP subject alternative name lets clients that check the address accept the
  // certificate.
  explicit Http2Server(const TempDir& dir) : dir_(dir) {
    // Output is discarded; success means exit status 0.
    auto run = [](const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; };
    std::string d = dir.path().string();
    testing_support::write_text(dir / "san.ext", "subjectAltName=IP:127.0.0.1\n");
    ok_ = run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + d +
              "/ca.key -out " + d + "/ca.pem -days 1 -subj /CN=TolvaneTestCA") &&
          run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + d +
              "/srv.key -out " + d + "/srv.csr -subj /CN=127.0.0.1") &&
          run("openssl x509 -req -in " + d + "/srv.csr -CA " + d + "/ca.pem -CAkey " + d +
              "/ca.key -CAcreateserial -out " + d + "/srv.pem -days 1 -extfile " + d + "/san.ext");
    if (!ok_) return;
    std::filesystem::create_directories(dir / "htdocs");
    // The port is found free here and then handed to nghttpd to bind itself.
    port_ = free_port();
    std::string port = std::to_string(port_), docs = "--htdocs=" + d + "/htdocs", key = d + "/srv.key",
                cert = d + "/srv.pem";
    const char* args[] = {"nghttpd", docs.c_str(), "-a", "127.0.0.1", port.c_str(), key.c_str(), cert.c_str(), nullptr};
    // posix_spawnp looks nghttpd up in PATH.
    ok_ = posix_spawnp(&pid_, "nghttpd", nullptr, nullptr, const_cast<char**>(args), environ) == 0;
    // Ready when it accepts connections.
    for (int i = 0; ok_ && i < 500 && !accepts(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~Http2Server() {
    // Only a child that was spawned is signalled; waitpid reaps it so no zombie is left.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool ok() const { return ok_; }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
  std::filesystem::path ca() const { return dir_ / "ca.pem"; }
  std::filesystem::path docs() const { return dir_ / "htdocs"; }

  // Binding port 0 lets the kernel choose a free port, read back with getsockname.
  static int free_port() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
  }

 private:
  // A connect succeeds only once nghttpd is listening.
  bool accepts() const {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
  }
  const TempDir& dir_;
  bool ok_ = false;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace testing_support
