#include "ctx/http.h"

#include <curl/curl.h>

#include <mutex>

namespace tolvane {
namespace {

// The share handle is used from several threads; curl asks us to lock each
// of its data kinds.
struct ShareLocks {
  std::mutex locks[CURL_LOCK_DATA_LAST];
};

void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<ShareLocks*>(user)->locks[data].lock();
}
void unlock_share(CURL*, curl_lock_data data, void* user) {
  static_cast<ShareLocks*>(user)->locks[data].unlock();
}

ShareLocks& share_locks() {
  static ShareLocks* locks = new ShareLocks;
  return *locks;
}

}  // namespace

Result<std::shared_ptr<HttpClient>> HttpClient::create(HttpConfig config) {
  static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (global != CURLE_OK) return Error(std::string("initialising HTTP: ") + curl_easy_strerror(global));
  std::shared_ptr<HttpClient> client(new HttpClient(std::move(config)));
  client->share_ = curl_share_init();
  if (!client->share_) return Error("initialising HTTP: out of memory");
  curl_share_setopt(client->share_, CURLSHOPT_LOCKFUNC, lock_share);
  curl_share_setopt(client->share_, CURLSHOPT_UNLOCKFUNC, unlock_share);
  curl_share_setopt(client->share_, CURLSHOPT_USERDATA, &share_locks());
  curl_share_setopt(client->share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(client->share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(client->share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  return client;
}

HttpClient::~HttpClient() {
  if (share_) curl_share_cleanup(share_);
}

}  // namespace tolvane
