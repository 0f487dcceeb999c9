/*
 * Runs one browser sign-in from start to tokens. sign_in_interactive opens a loopback listener on
 * the configured host, whose port goes into the redirect address. It then makes a random state and
 * a PKCE verifier, queues a "login_status" event with the authorize address and opens the browser
 * on a thread of its own. wait_for_redirect accepts connections until one carries a code or an
 * error, checking the cancel flag and the deadline between accepts. The listener is dropped before
 * the code is exchanged at the token endpoint with the same redirect address and the verifier.
 */
#include "auth/sign_in.h"

#include <algorithm>
#include <map>
#include <thread>

#include "ctx/base64.h"
#include "ctx/event_queue.h"
#include "ctx/form.h"
#include "ctx/text.h"
#include "ctx/url.h"
#include "platform/digest.h"
#include "platform/listener.h"
#include "platform/opener.h"
#include "platform/random.h"
#include "platform/thread.h"

namespace tolvane {
namespace {

// Bounds each accept, so the loop wakes at least this often to see a cancel or a passed deadline
// even when no browser connects.
constexpr std::chrono::milliseconds kAcceptWait{250};
constexpr std::chrono::seconds kReadWait{5};
// Caps the request head. A longer head is cut at this size, and only its first line is used
// anyway.
constexpr size_t kRequestBuffer = 8192;
// The answer to a request that carries neither code nor error; the wait then goes on for the next
// connection.
constexpr std::string_view kNotFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// Two placeholders, {TITLE} and {MSG}, filled in by callback_page.
constexpr std::string_view kPageTemplate =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Tolvane</title><style>"
    "body{margin:0;height:100vh;display:grid;place-items:center;background:#0d0f17;color:#e8eaf2;"
    "font-family:Segoe UI,system-ui,sans-serif}"
    ".c{text-align:center}"
    ".r{width:64px;height:64px;border-radius:50%;margin:0 auto 18px;"
    "background:conic-gradient(#8b5cf6,#22d3ee,#8b5cf6);animation:s 1.6s linear infinite}"
    "@keyframes s{to{transform:rotate(360deg)}}"
    "h1{font-weight:600;font-size:22px;margin:0 0 6px}"
    "p{opacity:.6;margin:0}"
    "</style></head><body><div class=\"c\"><div class=\"r\"></div><h1>{TITLE}</h1><p>{MSG}</p></div></body></html>";

// The request head of one connection: reads until the blank line, a full
// buffer, the end, an error, or a read that waits longer than 5 seconds.
std::string read_request(platform::Connection& conn) {
  std::string bytes;
  // Each read asks only for the room left, so the text never grows past kRequestBuffer. Any read
  // result other than Data (end, error, wait passed) stops the loop with what has arrived so far.
  while (bytes.size() < kRequestBuffer && bytes.find("\r\n\r\n") == std::string::npos) {
    if (conn.read_some(bytes, kRequestBuffer - bytes.size(), kReadWait) != platform::Connection::Read::Data) break;
  }
  return bytes;
}

// The second word of the request line; "/" when there is none.
std::string request_target(std::string_view request) {
  // The head is first made into text with lossy_utf8, and only the request line is kept. For
  // example, "GET /?code=abc&state=xyz HTTP/1.1" gives "/?code=abc&state=xyz".
  std::string text = lossy_utf8(request);
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  size_t a = 0;
  while (a < line.size() && space(line[a])) ++a;
  while (a < line.size() && !space(line[a])) ++a;  // the method
  while (a < line.size() && space(line[a])) ++a;
  size_t b = a;
  while (b < line.size() && !space(line[b])) ++b;
  // a equals b when the line has no second word, as for an empty or one-word line.
  return a == b ? "/" : line.substr(a, b - a);
}

// The url is moved into the thread, so the detached thread owns its copy after this function
// returns.
void open_browser(std::string url) {
  // The opener may not return until the browser exits: it gets a thread of
  // its own that nobody waits for.
  std::thread([url = std::move(url)] {
    platform::set_current_thread_name("tolvane-browser");
    (void)platform::open_with_default_app(url);
  }).detach();
}

// What the browser came back with.
struct Redirect {
  std::string code;
};

// Waits for the redirect: answers stray requests with 404 and goes on;
// ends at a code with the right state, an error, a cancel or the deadline.
Result<Redirect> wait_for_redirect(platform::Listener& listener, const std::string& state_value,
                                   const CancelFlag& cancel, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // The cancel is checked before the deadline on every pass, so a cancel set through
    // "login_cancel" wins even after the time is up.
    if (cancel && cancel->load()) return Error("Sign-in cancelled");
    if (std::chrono::steady_clock::now() > deadline) return Error("Sign-in timed out. Try again.");
    std::unique_ptr<platform::Connection> conn = listener.accept(kAcceptWait);
    if (!conn) continue;
    // The target is joined to a fixed origin so that query_of can read it as an address. A target
    // it cannot read ends the whole wait with that error; it does not get a 404.
    std::string target = request_target(read_request(*conn));
    TRY(std::string query, query_of("http://localhost" + target));
    std::map<std::string, std::string> params;
    // With a key given twice, the last value wins: "code=a&code=b" gives "b".
    for (auto& [key, value] : form_decode(query)) params[key] = std::move(value);  // the last value wins

    // An "error" parameter wins over a code in the same request. The message prefers
    // "error_description" and otherwise uses the error itself.
    if (auto error = params.find("error"); error != params.end()) {
      conn->write_all(callback_page("Sign-in failed", "You can close this tab and try again."));
      auto description = params.find("error_description");
      return Error("Microsoft sign-in failed: " + (description != params.end() ? description->second : error->second));
    }
    if (auto code = params.find("code"); code != params.end()) {
      auto got = params.find("state");
      // A missing or different state ends the whole sign-in, not just this request, and the
      // browser is told to start again.
      if (got != params.end() && got->second == state_value) {
        conn->write_all(callback_page("Signed in", "You can close this tab and return to Tolvane."));
        return Redirect{code->second};
      }
      conn->write_all(callback_page("Sign-in rejected", "State mismatch. Start sign-in again from the launcher."));
      return Error("Sign-in rejected: state mismatch");
    }
    conn->write_all(kNotFound);
  }
}

}  // namespace

// Unpadded Base64 gives ceil(4n/3) characters: 32 bytes make a 43-character state and 64 bytes an
// 86-character verifier, within PKCE's 43 to 128.
Result<std::string> random_b64url(size_t n) {
  std::optional<std::string> bytes = platform::random_bytes(n);
  if (!bytes) return Error("no secure random bytes to be had");
  return base64url_encode(*bytes);
}

std::string code_challenge(std::string_view verifier) {
  std::optional<std::string> digest = platform::digest(platform::DigestKind::Sha256, verifier);
  // An empty string stands for "no digest"; sign_in_interactive refuses to go on with it.
  return digest ? base64url_encode(*digest) : std::string();
}

std::string callback_page(std::string_view title, std::string_view message) {
  // Content-Length is the page's byte count, since each answer is sent with Connection: close.
  std::string page = replace_all(replace_all(std::string(kPageTemplate), "{TITLE}", title), "{MSG}", message);
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(page.size()) +
         "\r\nConnection: close\r\n\r\n" + page;
}

Result<std::string> authorize_address(const AuthConfig& auth, const std::string& redirect_uri,
                                      const std::string& state_value, const std::string& challenge) {
  // response_mode "query" puts the code and state in the redirect's query string, which is where
  // wait_for_redirect looks for them.
  return append_query(auth.authorize_url, form_encode({{"client_id", auth.client_id},
                                                       {"response_type", "code"},
                                                       {"redirect_uri", redirect_uri},
                                                       {"scope", auth.scope},
                                                       {"state", state_value},
                                                       {"response_mode", "query"},
                                                       {"prompt", "select_account"},
                                                       {"code_challenge", challenge},
                                                       {"code_challenge_method", "S256"}}));
}

std::chrono::seconds sign_in_wait(uint64_t timeout_secs) {
  // At least 30 seconds; at most ten years, so the deadline cannot overflow.
  constexpr uint64_t kCap = 10ull * 365 * 24 * 3600;
  // For example, 0 or 10 gives 30 seconds, 600 gives 600, and anything above 315,360,000 gives
  // that cap, which fits a signed count.
  return std::chrono::seconds(static_cast<int64_t>(std::clamp<uint64_t>(timeout_secs, 30, kCap)));
}

Result<MicrosoftTokens> sign_in_interactive(CoreState& state, const AuthConfig& auth, const CancelFlag& cancel) {
  platform::ListenResult listening = platform::listen_on(auth.redirect_host);
  if (!listening.listener) return Error(listening.error).context("opening sign-in listener");
  std::unique_ptr<platform::Listener> listener = std::move(listening.listener);
  // This exact string must be sent again in the code exchange below; the token endpoint compares
  // the two.
  const std::string redirect_uri = "http://" + auth.redirect_host + ":" + std::to_string(listener->port());

  TRY(const std::string state_value, random_b64url(32));
  TRY(const std::string verifier, random_b64url(64));
  const std::string challenge = code_challenge(verifier);
  // Checked before any event is queued or the browser opened, so nothing is shown for a sign-in
  // that cannot finish.
  if (challenge.empty()) return Error("SHA-256 unavailable");
  TRY(std::string url, authorize_address(auth, redirect_uri, state_value, challenge));
  push_event(Json{{"type", "login_status"}, {"stage", "browser"}, {"url", url}});
  open_browser(url);

  auto deadline = std::chrono::steady_clock::now() + sign_in_wait(auth.timeout_secs);
  auto redirect = wait_for_redirect(*listener, state_value, cancel, deadline);
  // The listener is released as soon as the wait ends, whatever its outcome, and is not held
  // through the token request.
  listener.reset();
  if (!redirect) return std::move(redirect).error();

  // The verifier whose challenge went into the authorize address proves this is the same client
  // that started the sign-in.
  return request_tokens(*state.http, auth.token_url,
                        {{"client_id", auth.client_id},
                         {"grant_type", "authorization_code"},
                         {"code", redirect->code},
                         {"redirect_uri", redirect_uri},
                         {"code_verifier", verifier},
                         {"scope", auth.scope}},
                        kCodeExchangeFrames);
}

}  // namespace tolvane
