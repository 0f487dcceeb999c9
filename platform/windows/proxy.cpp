// The user's fixed proxy from the Internet Options (WinHTTP's view of them),
// turned into curl's terms. Automatic configuration (WPAD, PAC scripts) is
// not followed: a script would need a JavaScript engine.
#include "platform/proxy.h"

#include <windows.h>
#include <winhttp.h>

#include <string_view>
#include <vector>

#include "wide.h"

namespace platform {
namespace {

bool variable_set(const wchar_t* name) {
  // Names are case-blind on Windows: "https_proxy" is "HTTPS_PROXY" too.
  wchar_t probe[2];
  return GetEnvironmentVariableW(name, probe, 2) > 0;
}

std::vector<std::string_view> split(std::string_view text) {
  std::vector<std::string_view> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("; \t\r\n,", at);
    if (end == std::string_view::npos) end = text.size();
    if (end > at) out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// "host:port" for every protocol, or "http=a:80;https=b:443;...": the
// launcher talks HTTPS, so the https entry, else the shared one; with
// neither, HTTPS goes direct, as it does for the system's own programs.
std::string proxy_for_https(std::string_view list) {
  std::string_view shared;
  for (std::string_view entry : split(list)) {
    size_t eq = entry.find('=');
    if (eq == std::string_view::npos) {
      if (shared.empty()) shared = entry;
    } else if (starts_with_ci(entry, "https=") && eq == 5) {
      return std::string(entry.substr(eq + 1));
    }
  }
  return std::string(shared);
}

// "10.*" and "192.168.1.*" as the address ranges curl understands.
std::string wildcard_range(std::string_view entry) {
  int octets = 0;
  std::string_view rest = entry;
  while (rest != "*") {
    size_t dot = rest.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot > 3) return {};
    for (char c : rest.substr(0, dot))
      if (c < '0' || c > '9') return {};
    if (++octets > 3) return {};
    rest.remove_prefix(dot + 1);
  }
  if (octets == 0) return {};
  std::string range(entry.substr(0, entry.size() - 1));
  for (int i = octets; i < 4; ++i) range += i == octets ? "0" : ".0";
  return range + "/" + std::to_string(8 * octets);
}

// The bypass list ("*.corp.example;<local>;10.*") as curl's no-proxy list.
// Entries curl cannot express (other wildcards) are left out, so those
// hosts go through the proxy rather than around it.
std::string no_proxy_of(std::string_view bypass) {
  std::string out;
  auto add = [&](std::string_view host) {
    if (host.empty()) return;
    if (!out.empty()) out += ',';
    out += host;
  };
  for (std::string_view entry : split(bypass)) {
    if (starts_with_ci(entry, "http://"))
      entry.remove_prefix(7);
    else if (starts_with_ci(entry, "https://"))
      entry.remove_prefix(8);
    if (entry == "<local>") {
      // Host names without a dot; curl has no such rule, so the loopback names.
      add("localhost");
      add("127.0.0.1");
      add("::1");
    } else if (entry == "*") {
      add("*");
    } else if (entry.size() > 2 && entry.substr(0, 2) == "*.") {
      if (entry.find('*', 1) == std::string_view::npos)
        add(entry.substr(1));  // ".corp.example": the domain and below
    } else if (entry.find('*') != std::string_view::npos) {
      add(wildcard_range(entry));
    } else {
      add(entry);
    }
  }
  return out;
}

}  // namespace

std::optional<SystemProxy> system_proxy() {
  // The variables come first, and curl reads them itself.
  for (const wchar_t* name : {L"https_proxy", L"http_proxy", L"all_proxy"})
    if (variable_set(name)) return std::nullopt;

  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config = {};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return std::nullopt;
  std::string list = config.lpszProxy ? narrow(config.lpszProxy) : std::string();
  std::string bypass = config.lpszProxyBypass ? narrow(config.lpszProxyBypass) : std::string();
  for (wchar_t* text : {config.lpszAutoConfigUrl, config.lpszProxy, config.lpszProxyBypass})
    if (text) GlobalFree(text);

  SystemProxy proxy;
  proxy.proxy = proxy_for_https(list);
  if (proxy.proxy.empty()) return std::nullopt;
  // A no_proxy variable still says which hosts go direct.
  proxy.no_proxy = variable_set(L"no_proxy") ? std::string() : no_proxy_of(bypass);
  return proxy;
}

}  // namespace platform
