// Plays the user's browser for sign-in tests: records the authorize address
// it is given and sends the redirect the identity platform would send.
//
//   fake_browser AUTHORIZE_URL     (FAKE_BROWSER_LOG, FAKE_BROWSER_ANSWER)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <httplib.h>

#include "ctx/form.h"
#include "ctx/url.h"

namespace {

// Where to record what happened; on Windows read as UTF-16, never through
// the ANSI code page.
std::optional<std::filesystem::path> log_path() {
#ifdef _WIN32
  const wchar_t* log = _wgetenv(L"FAKE_BROWSER_LOG");
#else
  const char* log = std::getenv("FAKE_BROWSER_LOG");
#endif
  if (!log) return std::nullopt;
  return std::filesystem::path(log);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string url = argv[1];
  const std::optional<std::filesystem::path> log = log_path();
  if (log) std::ofstream(*log, std::ios::app | std::ios::binary) << url << "\n";
  std::string answer = std::getenv("FAKE_BROWSER_ANSWER") ? std::getenv("FAKE_BROWSER_ANSWER") : "code";
  if (answer == "none") return 0;

  auto query = tolvane::query_of(url);
  if (!query) return 3;
  std::map<std::string, std::string> params;
  for (auto& [k, v] : tolvane::form_decode(*query)) params[k] = v;
  httplib::Client client(params["redirect_uri"]);
  client.set_read_timeout(30, 0);
  client.set_url_encode(false);  // the redirect is sent exactly as written

  std::string state = tolvane::form_value(params["state"]);
  std::string path;
  if (answer == "error") {
    path = "/?error=access_denied&state=" + state;
  } else if (answer == "error_description") {
    path = "/?error=invalid_request&error_description=Line+one%0ALine+two&code=c&state=" + state;
  } else if (answer == "wrong_state") {
    path = "/?code=the-code&state=bogus&state=" + state + "x";
  } else if (answer == "no_state") {
    path = "/?code=the-code";
  } else {
    if (answer == "stray") {
      auto stray = client.Get("/favicon.ico");
      if (!stray || stray->status != 404) return 4;
    }
    path = "/?code=the-code&state=bogus&state=" + state;  // the later value counts
  }
  auto res = client.Get(path);
  if (log) {
    std::ofstream out(*log, std::ios::app | std::ios::binary);
    out << (res ? std::to_string(res->status) : std::string("no answer")) << "\n";
    if (res) out << res->body << "\n";
  }
  return 0;
}
