// The one HTTP client the whole back end shares. Single requests run on the
// caller's thread (curl easy interface, connections kept in a shared cache);
// concurrent transfers run on two loop threads, each owning a curl multi
// handle, started on first use. Built once at start; lives as long as the state.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ctx/result.h"
#include "platform/proxy.h"

typedef void CURLSH;
typedef void CURL;

namespace tolvane {

inline constexpr const char* kUserAgent = "TolvaneLauncher/4.0.0";

struct HttpConfig {
  std::string user_agent = kUserAgent;
  long connect_timeout_secs = 15;
  // An extra certificate authority file trusted besides the system's (tests only).
  std::string extra_ca_file;
  // The pause after a failed download attempt n is n times this. 400 ms in
  // the program; tests shorten it so that retries cost no wall time.
  std::chrono::milliseconds retry_pause{400};
};

// One whole response of a single request.
struct HttpResponse {
  long status = 0;
  long http_version = 0;  // 11 or 20
  std::string body;
};

// Receives the body of a response chunk by chunk; a failure stops the
// transfer and becomes the request's error.
using BodySink = std::function<Status(std::string_view chunk)>;

struct RequestOptions {
  // Limit for the whole exchange up to the last byte of the body; 0: none.
  long timeout_secs = 0;
  // Statuses from 300 to 399 (a redirect that was not followed) and 100-199
  // are failures too, not only 400-599: callers that keep what they fetch
  // must not keep an answer that is not the document.
  bool require_success = true;
  // When set, the body goes here instead of into HttpResponse::body.
  BodySink on_body;
};

// One part of a multipart/form-data body: a text field, or a file when it
// has a file name.
struct FormPart {
  std::string name;
  std::string data;
  std::string file_name;     // empty: a plain text field
  std::string content_type;  // empty: none sent
};

// A request whose answer the caller reads whatever its status: sign-in and
// account services answer refusals with bodies that say why.
struct HttpRequest {
  std::string method = "GET";  // "GET", "POST" or "DELETE"
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  // A body sent as it is, with its content type ("application/json",
  // "application/x-www-form-urlencoded"); or a multipart form.
  std::optional<std::string> body;
  std::string content_type;
  std::vector<FormPart> multipart;
  long timeout_secs = 0;
};

class ExtraCa;
class TransferLoop;
struct TransferStats;

class HttpClient {
 public:
  static Result<std::shared_ptr<HttpClient>> create(HttpConfig config = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  const HttpConfig& config() const { return config_; }

  // GET on the calling thread. Statuses 400-599 always fail (see
  // RequestOptions for the others), with the standard reason phrase.
  Result<HttpResponse> get(std::string_view url, const RequestOptions& options = {}) const;

  // Any method on the calling thread. Every status comes back as a
  // response; only a failed exchange is an error. Error texts name the
  // address only, never a header or a body (they carry tokens).
  Result<HttpResponse> request(const HttpRequest& request) const;

  // Concurrent transfers run on a few loops, each owned by its own thread,
  // so that receiving, hashing and writing of many files use more than one
  // core. The threads start at the first call.
  static constexpr size_t kTransferLoops = 2;
  TransferLoop& transfers(size_t index = 0);
  // Groups span all loops: a fresh number, and the cancel of one on each.
  uint64_t new_group() { return ++groups_; }
  void cancel_group(uint64_t group);
  // Summed over the loops.
  TransferStats transfer_stats();

  // Applies the client's settings to a fresh easy handle: user agent,
  // connect limit, http/https only (redirects included), HTTP/2 over TLS,
  // the extra authority, the proxy. Proxies come from the environment as
  // curl reads them, else from the system (read once, when the client is built).
  void prepare(CURL* easy) const;

 private:
  explicit HttpClient(HttpConfig config);
  HttpConfig config_;
  CURLSH* share_ = nullptr;        // DNS, TLS sessions and connections of single requests
  CURLSH* loop_share_ = nullptr;   // DNS and TLS sessions for the loop's transfers
  std::unique_ptr<ExtraCa> extra_ca_;
  std::optional<platform::SystemProxy> proxy_;
  std::once_flag loop_once_;
  std::vector<std::unique_ptr<TransferLoop>> loops_;
  std::atomic<uint64_t> groups_{0};
};

// "HTTP status 404 Not Found for {url}": the status error of every fetch.
Error status_error(long status, std::string_view url);
// The standard reason phrase of a status, or "" when it has none.
std::string_view reason_phrase(long status);

// One transfer run by the loop. Its callbacks run on the loop thread, one at
// a time, and must not block.
struct Transfer {
  std::string url;
  long timeout_secs = 0;
  uint64_t group = 0;  // transfers of one group are cancelled together
  // Called with each chunk of a 2xx body; a failure aborts the transfer.
  BodySink on_body;
  // Called once at the end: the transfer's status (a non-2xx status, a curl
  // error or the sink's failure), or cancelled=true after cancel_group.
  std::function<void(Status result, bool cancelled)> on_done;
};

struct TransferStats {
  uint64_t requests = 0;        // transfers started
  uint64_t connections = 0;     // new connections opened
  uint64_t peak_in_flight = 0;  // most transfers running at once
};

class TransferLoop {
 public:
  explicit TransferLoop(const HttpClient& client, CURLSH* share);
  ~TransferLoop();  // cancels everything, joins the thread
  TransferLoop(const TransferLoop&) = delete;
  TransferLoop& operator=(const TransferLoop&) = delete;

  // Any thread. Starts the transfer on the loop thread.
  void submit(Transfer transfer);
  // Any thread. Runs fn on the loop thread after the delay (0: at once).
  // A cancelled group's pending calls run with cancelled=true, never late.
  void post(uint64_t group, std::chrono::milliseconds delay, std::function<void(bool cancelled)> fn);
  // Any thread. Stops the group's transfers where they stand and calls their
  // on_done with cancelled=true, and its pending posts likewise.
  void cancel_group(uint64_t group);
  TransferStats stats() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolvane
