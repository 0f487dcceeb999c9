/*
 * Carries out the shared HTTP client in two ways. Single requests run on the calling thread
 * through curl easy handles that share DNS, TLS sessions and connections through `share_`.
 * Concurrent transfers run on `kTransferLoops` loop threads, and each loop owns one multi handle;
 * all loops share DNS and TLS sessions through `loop_share_`. Other threads hand work to a loop
 * through mutex-guarded queues followed by `curl_multi_wakeup`, and the loop thread drains those
 * queues, starts transfers, fires due timers, drives curl and reports results. A status is judged
 * at the first body byte, or after the exchange when no body arrived. The client must destroy its
 * loops before it cleans up the share handles.
 */
#include "ctx/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "ctx/extra_ca.h"
#include "platform/thread.h"

namespace tolvane {
namespace {

// A share handle is used from several threads; curl asks us to lock each of
// its data kinds.
struct ShareLocks {
  // One mutex for each curl lock data kind, indexed by the `curl_lock_data` value that curl
  // passes.
  std::mutex locks[CURL_LOCK_DATA_LAST];
};

// The access kind is ignored, so shared and exclusive requests both take the same exclusive mutex.
void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<ShareLocks*>(user)->locks[data].lock();
}
void unlock_share(CURL*, curl_lock_data data, void* user) {
  static_cast<ShareLocks*>(user)->locks[data].unlock();
}

// Share handles live as long as the process's clients; their locks must
// outlive every handle, so they are never freed (one or two per process).
CURLSH* make_share(bool connections) {
  CURLSH* share = curl_share_init();
  // A null share makes `HttpClient::create` fail with "out of memory".
  if (!share) return nullptr;
  curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock_share);
  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock_share);
  curl_share_setopt(share, CURLSHOPT_USERDATA, new ShareLocks);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  // Only the single-request share pools connections; each loop's multi handle keeps its own
  // connection cache.
  if (connections) curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  return share;
}

// Only 2xx counts: 204 succeeds, while 304 and 302 do not.
bool is_success(long status) { return status >= 200 && status <= 299; }

// Where a failed exchange leaves the caller: no connection at all, too slow,
// or something else.
ErrorKind kind_of(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return ErrorKind::Offline;
    case CURLE_OPERATION_TIMEDOUT:
      return ErrorKind::Timeout;
    default:
      return ErrorKind::Other;
  }
}

Error transfer_error(CURLcode code, const char* errbuf, std::string_view url) {
  // Callers zero `errbuf` before the transfer, so an empty buffer means curl wrote no detail and
  // the generic text for the code is used instead.
  std::string text = errbuf && errbuf[0] ? errbuf : curl_easy_strerror(code);
  return Error("request for " + std::string(url) + " failed: " + text, kind_of(code));
}

// Decides, at the first byte of a body, whether the answer is usable.
std::optional<Error> check_status(CURL* easy, std::string_view url, bool require_success) {
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  // 4xx and 5xx fail whatever the options say. With `require_success`, 1xx and 3xx fail too: an
  // unfollowed 302 fails, but it passes when `require_success` is false.
  if ((status >= 400 && status <= 599) || (require_success && !is_success(status)))
    return status_error(status, url);
  return std::nullopt;
}

}  // namespace

// Codes missing from the table, such as 299 or 599, give "".
std::string_view reason_phrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

// 404 gives "HTTP status 404 Not Found for <url>"; 299, which has no phrase, gives "HTTP status
// 299 for <url>".
Error status_error(long status, std::string_view url) {
  std::string text = "HTTP status " + std::to_string(status);
  std::string_view phrase = reason_phrase(status);
  if (!phrase.empty()) text += " " + std::string(phrase);
  text += " for " + std::string(url);
  return std::move(Error(std::move(text), ErrorKind::Status).with_status(static_cast<int>(status)));
}

HttpClient::HttpClient(HttpConfig config) : config_(std::move(config)) {}

Result<std::shared_ptr<HttpClient>> HttpClient::create(HttpConfig config) {
  // The static local runs `curl_global_init` once per process; later calls reuse its result, so a
  // failure repeats on every `create`.
  static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (global != CURLE_OK) return Error(std::string("initialising HTTP: ") + curl_easy_strerror(global));
  // The constructor is private, which is why the pointer is built with `new` rather than
  // `make_shared`.
  std::shared_ptr<HttpClient> client(new HttpClient(std::move(config)));
  client->share_ = make_share(true);
  client->loop_share_ = make_share(false);
  if (!client->share_ || !client->loop_share_) return Error("initialising HTTP: out of memory");
  if (!client->config_.extra_ca_file.empty()) {
    TRY(client->extra_ca_, ExtraCa::load(client->config_.extra_ca_file));
  }
  // The proxy is read once here; later changes to the system setting are not seen by this client.
  client->proxy_ = platform::system_proxy();
  return client;
}

HttpClient::~HttpClient() {
  // Each loop's destructor joins its thread and ends its transfers, which still use `loop_share_`,
  // so the loops must go before either share is cleaned up.
  loops_.clear();  // their transfers use the share handles
  if (share_) curl_share_cleanup(share_);
  if (loop_share_) curl_share_cleanup(loop_share_);
}

void HttpClient::prepare(CURL* easy) const {
  curl_easy_setopt(easy, CURLOPT_USERAGENT, config_.user_agent.c_str());
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, config_.connect_timeout_secs);
  // Stops curl from using signals for its timeouts, which matters because several threads run
  // transfers at once.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  // The eleventh redirect makes the transfer fail.
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  // Only the web: a server cannot redirect the launcher to file:, ftp: or
  // anything else that curl happens to speak.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // HTTP/2 when TLS negotiates it (ALPN); plain http stays HTTP/1.1.
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2TLS);
  // `extra_ca_` is set only when `create` loaded an extra authority file.
  if (extra_ca_) extra_ca_->apply(easy);
  if (proxy_) {
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy_->proxy.c_str());
    // An empty list would also silence a no_proxy variable.
    if (!proxy_->no_proxy.empty()) curl_easy_setopt(easy, CURLOPT_NOPROXY, proxy_->no_proxy.c_str());
  }
}

namespace {

// The state that `get` and `single_write` share through `CURLOPT_WRITEDATA`; `url` views the
// caller's text and lives only for the call.
struct SingleRequest {
  CURL* easy;
  std::string_view url;
  const RequestOptions* options;
  HttpResponse* response;
  std::optional<Error> failure;
  bool checked = false;
};

// Returning fewer bytes than curl handed over makes curl abort the transfer with a write error;
// `get` then reports the stored `failure` instead of that error.
size_t single_write(char* data, size_t size, size_t count, void* user) {
  auto* req = static_cast<SingleRequest*>(user);
  size_t n = size * count;
  if (!req->checked) {
    req->checked = true;
    // Headers are complete before the first body chunk, so the status is already known here.
    req->failure = check_status(req->easy, req->url, req->options->require_success);
    if (req->failure) return 0;
  }
  if (req->options->on_body) {
    Status s = req->options->on_body(std::string_view(data, n));
    if (!s) {
      req->failure = std::move(s).error();
      return 0;
    }
  } else {
    req->response->body.append(data, n);
  }
  return n;
}

}  // namespace

// Blocks the calling thread until the exchange ends or fails; each call creates and cleans up its
// own easy handle.
Result<HttpResponse> HttpClient::get(std::string_view url, const RequestOptions& options) const {
  CURL* easy = curl_easy_init();
  if (!easy) return Error("request for " + std::string(url) + " failed: out of memory");
  prepare(easy);
  // `CURLOPT_URL` needs a NUL-terminated string, and a `string_view` does not promise one.
  std::string url_text(url);
  char errbuf[CURL_ERROR_SIZE] = {0};
  HttpResponse response;
  SingleRequest req{easy, url, &options, &response, std::nullopt};
  curl_easy_setopt(easy, CURLOPT_SHARE, share_);
  curl_easy_setopt(easy, CURLOPT_URL, url_text.c_str());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, single_write);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &req);
  if (options.timeout_secs > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT, options.timeout_secs);
  CURLcode code = curl_easy_perform(easy);
  // The status is read even after a failed exchange; it is 0 when no response came.
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
  long version = 0;
  curl_easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version);
  // Any other value, including 0 when nothing was received, is reported as 11.
  response.http_version = version == CURL_HTTP_VERSION_2_0 ? 20 : version == CURL_HTTP_VERSION_1_0 ? 10 : 11;
  // A response with no body never reaches `single_write`, so an empty 404 or 204 is judged here,
  // and only when curl itself succeeded.
  if (code == CURLE_OK && !req.checked) req.failure = check_status(easy, url, options.require_success);
  curl_easy_cleanup(easy);
  // The stored failure goes first because it caused the write error curl reports in `code`.
  if (req.failure) return std::move(*req.failure);
  if (code != CURLE_OK) return transfer_error(code, errbuf, url);
  return response;
}

namespace {

// Unlike `single_write`, this callback never inspects the status, so every body is kept.
size_t append_body(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

}  // namespace

// An error status such as 401 comes back as a response with its body; only curl failures become
// errors.
Result<HttpResponse> HttpClient::request(const HttpRequest& req) const {
  CURL* easy = curl_easy_init();
  if (!easy) return Error("request for " + req.url + " failed: out of memory");
  prepare(easy);
  char errbuf[CURL_ERROR_SIZE] = {0};
  HttpResponse response;
  curl_easy_setopt(easy, CURLOPT_SHARE, share_);
  curl_easy_setopt(easy, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &response.body);
  if (req.timeout_secs > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT, req.timeout_secs);

  curl_slist* headers = nullptr;
  auto add_header = [&](const std::string& line) {
    // When `curl_slist_append` fails it returns null; keeping the old list loses only this header
    // rather than every header added before it.
    if (curl_slist* next = curl_slist_append(headers, line.c_str())) headers = next;
  };
  for (const auto& [name, value] : req.headers) add_header(name + ": " + value);
  curl_mime* mime = nullptr;
  // A non-empty `multipart` takes precedence: `body` and `content_type` are then ignored.
  if (!req.multipart.empty()) {
    mime = curl_mime_init(easy);
    for (const FormPart& part : req.multipart) {
      curl_mimepart* p = curl_mime_addpart(mime);
      curl_mime_name(p, part.name.c_str());
      curl_mime_data(p, part.data.data(), part.data.size());
      if (!part.file_name.empty()) curl_mime_filename(p, part.file_name.c_str());
      if (!part.content_type.empty()) curl_mime_type(p, part.content_type.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime);
  } else if (req.body) {
    // The content type is added by hand only for a raw body; for a multipart body curl writes its
    // own type with the boundary.
    add_header("Content-Type: " + req.content_type);
    // An explicit size sends a body that holds NUL bytes in full; curl reads straight from
    // `req.body`, which stays alive until the transfer returns.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body->size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, req.body->data());
  }
  // A body-less POST still says so; DELETE and the like are named as given.
  if (req.method == "POST" && !mime && !req.body) {
    // A size of 0 and an empty body make curl send a POST with Content-Length 0.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, 0L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
  } else if (req.method != "GET" && req.method != "POST") {
    // This replaces only the method word: a DELETE with a body still sends that body.
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }
  // curl adds "Expect: 100-continue" to larger bodies, which costs a round trip.
  add_header("Expect:");
  // An empty "Expect:" header removes the header that curl would otherwise add.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

  CURLcode code = curl_easy_perform(easy);
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
  long version = 0;
  curl_easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version);
  response.http_version = version == CURL_HTTP_VERSION_2_0 ? 20 : version == CURL_HTTP_VERSION_1_0 ? 10 : 11;
  // The easy handle still refers to the mime tree and the header list, so it is cleaned up before
  // either is freed.
  curl_easy_cleanup(easy);
  curl_mime_free(mime);
  curl_slist_free_all(headers);
  if (code != CURLE_OK) return transfer_error(code, errbuf, req.url);
  return response;
}

// `call_once` builds every loop on the first call from any thread. The index wraps, so index 5
// with 2 loops picks loop 1.
TransferLoop& HttpClient::transfers(size_t index) {
  std::call_once(loop_once_, [this] {
    for (size_t i = 0; i < kTransferLoops; ++i) loops_.push_back(std::make_unique<TransferLoop>(*this, loop_share_));
  });
  return *loops_[index % kTransferLoops];
}

// A group's transfers may sit on any loop, so every loop gets the cancel; this call also starts
// the loops if they are not running yet.
void HttpClient::cancel_group(uint64_t group) {
  for (size_t i = 0; i < kTransferLoops; ++i) transfers(i).cancel_group(group);
}

TransferStats HttpClient::transfer_stats() {
  TransferStats sum;
  for (size_t i = 0; i < kTransferLoops; ++i) {
    TransferStats one = transfers(i).stats();
    sum.requests += one.requests;
    sum.connections += one.connections;
    // Per-loop peaks may have come at different moments, so their sum can exceed the most
    // transfers that ever ran at once.
    sum.peak_in_flight += one.peak_in_flight;
  }
  return sum;
}

// ---- TransferLoop ----

struct TransferLoop::Impl {
  // One running transfer. It lives on the heap, so the `errbuf` and `this` pointers given to curl
  // stay valid while the `active` map changes.
  struct Active {
    Transfer t;
    CURL* easy = nullptr;
    char errbuf[CURL_ERROR_SIZE] = {0};
    std::optional<Error> failure;
    bool checked = false;
  };
  // A posted callback, tagged with its group so that `cancel` can find it.
  struct Pending {
    uint64_t group;
    std::function<void(bool)> fn;
  };
  using Clock = std::chrono::steady_clock;

  const HttpClient& client;
  CURLSH* share;
  CURLM* multi = nullptr;
  std::thread thread;

  // Guarded by lock: what other threads hand to the loop.
  std::mutex lock;
  // Set only by the destructor; the loop sees it at the start of an iteration.
  bool stopping = false;
  std::vector<Transfer> incoming;
  std::vector<std::pair<Clock::time_point, Pending>> incoming_posts;
  std::vector<uint64_t> incoming_cancels;

  // Loop thread only.
  std::map<CURL*, std::unique_ptr<Active>> active;
  // A multimap, because several posts may fall due at the same instant; `begin` is always the
  // earliest.
  std::multimap<Clock::time_point, Pending> timers;
  // Groups are never removed from this set, so anything later submitted or posted in a cancelled
  // group ends at once as cancelled.
  std::set<uint64_t> cancelled;

  // Atomic so that `stats()` can read them from other threads while the loop writes them.
  std::atomic<uint64_t> requests{0}, connections{0}, peak{0};

  Impl(const HttpClient& c, CURLSH* s) : client(c), share(s) {}

  // Any non-2xx status fails here, whatever the status was. Without a sink the body is read and
  // dropped.
  static size_t on_write(char* data, size_t size, size_t count, void* user) {
    auto* a = static_cast<Active*>(user);
    size_t n = size * count;
    if (!a->checked) {
      a->checked = true;
      a->failure = check_status(a->easy, a->t.url, true);
      if (a->failure) return 0;
    }
    if (a->t.on_body) {
      Status s = a->t.on_body(std::string_view(data, n));
      if (!s) {
        a->failure = std::move(s).error();
        return 0;
      }
    }
    return n;
  }

  void start(Transfer t) {
    // A cancelled group ends at once with cancelled=true; no handle is created.
    if (cancelled.count(t.group)) {
      if (t.on_done) t.on_done(ok(), true);
      return;
    }
    auto a = std::make_unique<Active>();
    a->t = std::move(t);
    CURL* easy = curl_easy_init();
    if (!easy) {
      // The transfer ends with an error and cancelled=false, and is never counted in `requests`.
      if (a->t.on_done) a->t.on_done(Error("request for " + a->t.url + " failed: out of memory"), false);
      return;
    }
    a->easy = easy;
    client.prepare(easy);
    curl_easy_setopt(easy, CURLOPT_SHARE, share);
    curl_easy_setopt(easy, CURLOPT_URL, a->t.url.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, a->errbuf);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::on_write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, a.get());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, a.get());
    // Wait for a connection that can multiplex rather than open another.
    curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    // A 128 KiB receive buffer lets each `on_body` call receive larger chunks.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 128L * 1024);
    if (a->t.timeout_secs > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT, a->t.timeout_secs);
    // Curl actually starts the transfer on the next `curl_multi_perform` in `run`.
    curl_multi_add_handle(multi, easy);
    active.emplace(easy, std::move(a));
    ++requests;
    uint64_t now = active.size();
    // Only the loop thread writes `peak`, so a load followed by a store is enough without a
    // compare-exchange.
    if (now > peak.load()) peak = now;
  }

  // Removes a transfer from the multi handle; the caller reports it.
  std::unique_ptr<Active> detach(CURL* easy) {
    // Precondition: `easy` is in `active`, because the result of `find` is used unchecked.
    auto it = active.find(easy);
    std::unique_ptr<Active> a = std::move(it->second);
    active.erase(it);
    curl_multi_remove_handle(multi, easy);
    long opened = 0;
    // Counts the connections this transfer opened, which is 0 when it reused one; the value must
    // be read before the handle is cleaned up.
    curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &opened);
    connections += static_cast<uint64_t>(opened);
    curl_easy_cleanup(easy);
    a->easy = nullptr;
    return a;
  }

  // Picks one outcome in order. A stored failure (bad status at the first byte, or the sink's
  // error) comes first, then a curl error, then the status of a response that had no body. A 404
  // with a body stops in `on_write`, and its stored error wins over curl's write error; a 404 with
  // no body reaches the last branch.
  void finish(CURL* easy, CURLcode code) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // Read before `detach`, which erases the entry.
    bool checked = active[easy]->checked;
    std::unique_ptr<Active> a = detach(easy);
    Status result = ok();
    if (a->failure) {
      result = std::move(*a->failure);
    } else if (code != CURLE_OK) {
      result = transfer_error(code, a->errbuf, a->t.url);
    } else if (!checked && !is_success(status)) {
      result = status_error(status, a->t.url);
    }
    if (a->t.on_done) a->t.on_done(std::move(result), false);
  }

  void cancel(uint64_t group) {
    // Recorded first, so that work in this group arriving later is also ended as cancelled.
    cancelled.insert(group);
    // Handles are collected before any is detached, because `detach` erases from the map being
    // walked.
    std::vector<CURL*> doomed;
    for (auto& [easy, a] : active)
      if (a->t.group == group) doomed.push_back(easy);
    for (CURL* easy : doomed) {
      std::unique_ptr<Active> a = detach(easy);
      if (a->t.on_done) a->t.on_done(ok(), true);
    }
    for (auto it = timers.begin(); it != timers.end();) {
      if (it->second.group == group) {
        Pending p = std::move(it->second);
        // The entry is erased and the iterator advanced before `fn` runs.
        it = timers.erase(it);
        p.fn(true);
      } else {
        ++it;
      }
    }
  }

  // Each pass drains the queues, starts and cancels work, fires due timers, drives curl, reports
  // finished transfers, then waits.
  void run() {
    while (true) {
      std::vector<Transfer> new_transfers;
      std::vector<std::pair<Clock::time_point, Pending>> new_posts;
      std::vector<uint64_t> new_cancels;
      bool stop;
      {
        std::lock_guard g(lock);
        stop = stopping;
        // The queues are swapped out under the lock, so callbacks run without it and may call
        // `submit` or `post` without deadlocking on the non-recursive mutex.
        new_transfers.swap(incoming);
        new_posts.swap(incoming_posts);
        new_cancels.swap(incoming_cancels);
      }
      for (auto& [due, p] : new_posts) {
        if (cancelled.count(p.group)) {
          p.fn(true);
        } else {
          timers.emplace(due, std::move(p));
        }
      }
      // Order inside one batch matters: a transfer submitted and cancelled in the same batch is
      // first started, then ended with cancelled=true.
      for (Transfer& t : new_transfers) start(std::move(t));
      for (uint64_t g : new_cancels) cancel(g);
      // The stop flag is checked only after draining, so work handed in before shutdown is still
      // reported, as cancelled, below.
      if (stop) break;

      auto now = Clock::now();
      // A post with delay 0 runs in the same pass that took it from the queue.
      while (!timers.empty() && timers.begin()->first <= now) {
        Pending p = std::move(timers.begin()->second);
        timers.erase(timers.begin());
        p.fn(false);
      }

      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        // `finish` runs `on_done` right here on the loop thread, so a slow callback holds up every
        // transfer on this loop.
        if (msg->msg == CURLMSG_DONE) finish(msg->easy_handle, msg->data.result);
      }

      int wait_ms = 1000;
      if (!timers.empty()) {
        auto until = std::chrono::duration_cast<std::chrono::milliseconds>(timers.begin()->first - Clock::now());
        // A timer due in 250 ms gives 250, an overdue one gives 0, and one due in 5 s is capped at
        // 1000.
        wait_ms = static_cast<int>(std::clamp<int64_t>(until.count(), 0, 1000));
      }
      {
        std::lock_guard g(lock);
        // Work that arrived during this pass means no waiting at all; work that arrives later
        // interrupts the poll through `curl_multi_wakeup`.
        if (!incoming.empty() || !incoming_posts.empty() || !incoming_cancels.empty() || stopping) wait_ms = 0;
      }
      curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr);
    }
    // Shutting down: everything still open ends as cancelled.
    std::vector<CURL*> left;
    for (auto& [easy, a] : active) left.push_back(easy);
    for (CURL* easy : left) {
      std::unique_ptr<Active> a = detach(easy);
      if (a->t.on_done) a->t.on_done(ok(), true);
    }
    // Timers left over at shutdown run with cancelled=true, earliest due first.
    for (auto& [due, p] : timers) p.fn(true);
    timers.clear();
  }
};

TransferLoop::TransferLoop(const HttpClient& client, CURLSH* share) : impl_(std::make_unique<Impl>(client, share)) {
  impl_->multi = curl_multi_init();
  // Lets HTTP/2 transfers to one host share a single connection as separate streams.
  curl_multi_setopt(impl_->multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
  // Keep enough idle connections for the largest batch (64) to reuse.
  curl_multi_setopt(impl_->multi, CURLMOPT_MAXCONNECTS, 128L);
  // The thread holds a raw `Impl` pointer; this is valid because the destructor joins the thread
  // before `impl_` is destroyed.
  impl_->thread = std::thread([impl = impl_.get()] {
    platform::set_current_thread_name("tolvane-http");
    impl->run();
  });
}

// Stopping is set under the lock, then the poll is woken. `join` waits while `run` ends everything
// as cancelled, and only then is the multi handle, which the thread was still using, cleaned up.
TransferLoop::~TransferLoop() {
  {
    std::lock_guard g(impl_->lock);
    impl_->stopping = true;
  }
  curl_multi_wakeup(impl_->multi);
  impl_->thread.join();
  curl_multi_cleanup(impl_->multi);
}

// The wakeup comes after the lock is released and makes a waiting `curl_multi_poll` return at
// once.
void TransferLoop::submit(Transfer transfer) {
  {
    std::lock_guard g(impl_->lock);
    impl_->incoming.push_back(std::move(transfer));
  }
  curl_multi_wakeup(impl_->multi);
}

void TransferLoop::post(uint64_t group, std::chrono::milliseconds delay, std::function<void(bool)> fn) {
  {
    std::lock_guard g(impl_->lock);
    // The due time is taken now, on the caller's thread, rather than when the loop picks up the
    // post.
    impl_->incoming_posts.emplace_back(Impl::Clock::now() + delay, Impl::Pending{group, std::move(fn)});
  }
  curl_multi_wakeup(impl_->multi);
}

void TransferLoop::cancel_group(uint64_t group) {
  {
    std::lock_guard g(impl_->lock);
    impl_->incoming_cancels.push_back(group);
  }
  curl_multi_wakeup(impl_->multi);
}

TransferStats TransferLoop::stats() const {
  // Three separate loads, so the values may come from slightly different moments.
  return {impl_->requests.load(), impl_->connections.load(), impl_->peak.load()};
}

}  // namespace tolvane
