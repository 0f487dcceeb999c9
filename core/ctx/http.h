// The one HTTP client the whole back end shares: user agent, connect limit,
// connection cache and TLS settings. Built once at start; shared by pointer.
#pragma once

#include <memory>
#include <string>

#include "ctx/result.h"

typedef void CURLSH;

namespace tolvane {

inline constexpr const char* kUserAgent = "TolvaneLauncher/4.0.0";

struct HttpConfig {
  std::string user_agent = kUserAgent;
  long connect_timeout_secs = 15;
  // An extra certificate authority file trusted besides the system's (tests only).
  std::string extra_ca_file;
};

class HttpClient {
 public:
  static Result<std::shared_ptr<HttpClient>> create(HttpConfig config = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  const HttpConfig& config() const { return config_; }
  // Connection, DNS and TLS session caches shared by every transfer.
  CURLSH* share() const { return share_; }

 private:
  explicit HttpClient(HttpConfig config) : config_(std::move(config)) {}
  HttpConfig config_;
  CURLSH* share_ = nullptr;
};

}  // namespace tolvane
