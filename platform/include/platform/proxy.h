// The user's proxy as the system keeps it apart from the environment. The
// proxy variables (https_proxy, http_proxy, all_proxy, no_proxy) are read by
// curl itself on every system and come first; this is what applies when none
// of them is set. Stateless; safe on any thread; read anew on each call.
#pragma once

#include <optional>
#include <string>

namespace platform {

// A proxy in curl's terms: CURLOPT_PROXY and CURLOPT_NOPROXY.
struct SystemProxy {
  std::string proxy;  // "host:port" or "scheme://host:port"
  // Comma-separated hosts, domains and address ranges that go direct;
  // empty: none, or the no_proxy variable, which curl then reads itself.
  std::string no_proxy;
};

// Windows: the user's fixed proxy (Internet Options, "Use a proxy server"),
// unless a proxy variable is set. Linux: nothing; the variables are the
// system's settings there.
std::optional<SystemProxy> system_proxy();

}  // namespace platform
