// A real HTTP/1.1 server on 127.0.0.1 for the back end's tests, scripted by
// routes and faults. The back end's real client talks to it. One per test;
// it serves from its own threads until destroyed.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <httplib.h>

namespace testing_support {

// What a route does wrong. A fault applies to the route's first `first`
// requests (all of them when negative); later requests are answered normally.
struct Fault {
  int first = -1;
  std::chrono::milliseconds delay{0};  // before the answer starts
  int status = 0;                      // answer this status (with a short body) instead
  bool wrong_bytes = false;            // the body with one byte changed, same length
  std::optional<size_t> cut_after;     // announce the whole length, send this many bytes, close
  bool close = false;                  // close the connection without any answer

  static Fault answer_status(int s) { Fault f; f.status = s; return f; }
  static Fault slow(std::chrono::milliseconds d) { Fault f; f.delay = d; return f; }
  static Fault wrong_body() { Fault f; f.wrong_bytes = true; return f; }
  static Fault cut_body(size_t after) { Fault f; f.cut_after = after; return f; }
  static Fault close_connection() { Fault f; f.close = true; return f; }
  static Fault none() { Fault f; f.first = 0; return f; }
  // Only the route's first n requests.
  Fault times(int n) const { Fault f = *this; f.first = n; return f; }
};

struct LoggedRequest {
  std::string method;
  std::string path;
  std::string query;  // after "?", exactly as sent (key order kept); empty when none
  std::string user_agent;
  int client_port = 0;
  httplib::Headers headers;
  std::string body;  // as received; multipart bodies are parsed into `files`
  httplib::MultipartFormDataMap files;

  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

class FakeService {
 public:
  // Listens on 127.0.0.1 at a free port; `threads` bounds the connections
  // served at once (each open connection holds one).
  explicit FakeService(int threads = 80);
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  // "http://127.0.0.1:PORT" followed by the path.
  std::string url(std::string_view path = "") const;
  int port() const { return port_; }

  // Routes answer GET, POST and DELETE alike; a handler that cares looks at
  // the request's method.
  // Answers path with the body (status 200 unless given).
  void add(const std::string& path, std::string body, int status = 200);
  // Answers GET path with a redirect to the location.
  void redirect(const std::string& path, const std::string& location, int status = 302);
  // Full control for routes a test builds itself.
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  void handle(const std::string& path, Handler handler);
  void fault(const std::string& path, Fault fault);
  void remove(const std::string& path);

  // Every request received, in order of arrival.
  std::vector<LoggedRequest> requests() const;
  size_t count(const std::string& path) const;
  size_t total_requests() const;
  // Connections that carried at least one request.
  size_t connections() const;
  // Most requests being answered at the same moment.
  size_t peak_in_flight() const { return peak_; }

 private:
  struct Route {
    std::string body;
    int status = 200;
    std::string location;
    Handler handler;
    std::optional<Fault> fault;
    int served = 0;
  };
  void serve(const httplib::Request& req, httplib::Response& res);

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex lock_;
  std::map<std::string, Route> routes_;
  std::vector<LoggedRequest> log_;
  std::set<int> client_ports_;
  std::atomic<size_t> in_flight_{0}, peak_{0};
};

}  // namespace testing_support
