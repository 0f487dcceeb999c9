/*
 * Runs a real HTTP server on its own thread and answers every GET, POST and DELETE through
 * serve(), which logs the request, looks up the route by exact path and applies any fault before
 * answering. Routes, the log and the seen client ports share one mutex, so a test may change
 * routes while requests are in flight. The constructor returns only after the accept loop runs,
 * and the destructor stops it before joining.
 */
#include "support/fake_service.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif


#include <cstdio>

namespace testing_support {
namespace {

// The server library does not hand its sockets to handlers; a "closed
// connection" fault finds the accepted socket by the client's port. Windows'
// sockets are handles (multiples of 4) from Winsock, which httplib.h brings.
#ifdef _WIN32
using socket_type = SOCKET;
// Descriptor numbers close_client_socket scans, from the first number a socket can have, in the
// platform's step.
constexpr socket_type first_socket = 4, socket_step = 4, socket_limit = 65536;
constexpr int shut_both = SD_BOTH;
#else
using socket_type = int;
constexpr socket_type first_socket = 3, socket_step = 1, socket_limit = 4096;
constexpr int shut_both = SHUT_RDWR;
#endif

// Shuts down the accepted socket whose local port is the server's and whose peer port is the
// client's; when none matches, nothing happens.
void close_client_socket(int server_port, int client_port) {
  for (socket_type fd = first_socket; fd < socket_limit; fd += socket_step) {
    sockaddr_in local{}, peer{};
    socklen_t len = sizeof local;
    // Descriptors that are not IPv4 sockets fail here or are skipped.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0 || local.sin_family != AF_INET) continue;
    len = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) continue;
    if (ntohs(local.sin_port) == server_port && ntohs(peer.sin_port) == client_port) {
      shutdown(fd, shut_both);
      return;
    }
  }
}

}  // namespace

FakeService::FakeService(int threads) {
  // Each open keep-alive connection holds one pool thread for its whole life.
  server_.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  server_.set_keep_alive_max_count(100000);
  server_.set_keep_alive_timeout(30);
  server_.set_tcp_nodelay(true);
  // A reader slowed by a loaded machine (or Wine) is waited for: the
  // library's 5 s would cut a large body short.
  server_.set_write_timeout(120, 0);
  // One handler for every path and method; serve() picks the route by exact path.
  auto route = [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); };
  server_.Get(".*", route);
  server_.Post(".*", route);
  server_.Delete(".*", route);
  // Binding before the thread starts makes port_ valid once the constructor returns.
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // stop() before the accept loop has begun would leave it running forever.
  while (!server_.is_running()) std::this_thread::yield();
}

// stop() must come first: join() alone would wait on a loop that never ends.
FakeService::~FakeService() {
  server_.stop();
  thread_.join();
}

std::string FakeService::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// Keeps any handler, location or fault already set on the path; a location set earlier still wins
// over this body.
void FakeService::add(const std::string& path, std::string body, int status) {
  std::lock_guard g(lock_);
  Route& r = routes_[path];
  r.body = std::move(body);
  r.status = status;
}

// The redirect is answered for all three methods, since every route shares one handler.
void FakeService::redirect(const std::string& path, const std::string& location, int status) {
  std::lock_guard g(lock_);
  Route& r = routes_[path];
  r.location = location;
  r.status = status;
}

// A handler overrides location and body, but a route's fault is still applied before it.
void FakeService::handle(const std::string& path, Handler handler) {
  std::lock_guard g(lock_);
  routes_[path].handler = std::move(handler);
}

// served is not reset, so times(n) counts requests the route answered before the fault was set.
void FakeService::fault(const std::string& path, Fault fault) {
  std::lock_guard g(lock_);
  routes_[path].fault = fault;
}

// Drops the served count too; later requests get 404 but are still logged.
void FakeService::remove(const std::string& path) {
  std::lock_guard g(lock_);
  routes_.erase(path);
}

std::vector<LoggedRequest> FakeService::requests() const {
  std::lock_guard g(lock_);
  return log_;
}

size_t FakeService::count(const std::string& path) const {
  std::lock_guard g(lock_);
  size_t n = 0;
  for (const LoggedRequest& r : log_) n += r.path == path;
  return n;
}

size_t FakeService::total_requests() const {
  std::lock_guard g(lock_);
  return log_.size();
}

size_t FakeService::connections() const {
  std::lock_guard g(lock_);
  return client_ports_.size();
}

void FakeService::serve(const httplib::Request& req, httplib::Response& res) {
  // compare_exchange_weak reloads p on failure; the loop ends once peak_ holds at least now, e.g.
  // two requests at once store 2 over 1.
  size_t now = ++in_flight_;
  for (size_t p = peak_.load(); now > p && !peak_.compare_exchange_weak(p, now);) {
  }
  // A copy, so the handler runs without the lock and may itself call add() or fault().
  Route route;
  std::optional<Fault> fault;
  bool found = false;
  {
    std::lock_guard g(lock_);
    // Taken from the raw target, so the query keeps its order and encoding.
    size_t mark = req.target.find('?');
    std::string query = mark == std::string::npos ? "" : req.target.substr(mark + 1);
    log_.push_back({req.method, req.path, std::move(query), req.get_header_value("User-Agent"), req.remote_port,
                    req.headers, req.body, req.files});
    client_ports_.insert(req.remote_port);
    auto it = routes_.find(req.path);
    if (it != routes_.end()) {
      found = true;
      Route& r = it->second;
      int index = r.served++;
      // With times(2), indices 0 and 1 get the fault and index 2 is answered normally; none() sets
      // first 0, so no request gets it.
      if (r.fault && (r.fault->first < 0 || index < r.fault->first)) fault = r.fault;
      route.body = r.body;
      route.status = r.status;
      route.location = r.location;
      route.handler = r.handler;
    }
  }
  // Lowers in_flight_ on every return below, handler included.
  struct Leave {
    std::atomic<size_t>& n;
    ~Leave() { --n; }
  } leave{in_flight_};

  if (fault && fault->delay.count() > 0) std::this_thread::sleep_for(fault->delay);
  if (!found) {
    res.status = 404;
    res.set_content("no such route", "text/plain");
    return;
  }
  if (fault && fault->close) {
    close_client_socket(port_, req.remote_port);
    return;
  }
  if (fault && fault->status) {
    res.status = fault->status;
    res.set_content("fault", "text/plain");
    return;
  }
  if (route.handler) {
    route.handler(req, res);
    return;
  }
  if (!route.location.empty()) {
    res.set_redirect(route.location, route.status);
    return;
  }
  res.status = route.status;
  std::string body = std::move(route.body);
  // XOR with a nonzero constant always changes the byte and keeps the length; for "abcd" index 2
  // changes, and an empty body becomes "x".
  if (fault && fault->wrong_bytes) {
    if (body.empty()) {
      body = "x";
    } else {
      body[body.size() / 2] = static_cast<char>(body[body.size() / 2] ^ 0x5a);
    }
  }
  // Announces the full size but sends only the first cut bytes: for a 10-byte body cut at 4, the
  // first call writes 4 bytes and the next call, at offset 4, returns false.
  if (fault && fault->cut_after) {
    size_t cut = std::min(*fault->cut_after, body.size());
    // Shared so the copied provider keeps the body alive after serve() returns.
    auto shared = std::make_shared<std::string>(std::move(body));
    res.set_content_provider(shared->size(), "application/octet-stream",
                             [shared, cut](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset < cut) {
                                 sink.write(shared->data() + offset, cut - offset);
                                 return true;
                               }
                               return false;  // drops the connection with the body incomplete
                             });
    return;
  }
  res.set_content(body, "application/octet-stream");
}

}  // namespace testing_support
