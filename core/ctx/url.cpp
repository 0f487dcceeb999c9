#include "ctx/url.h"

#include <curl/curl.h>

#include <memory>
#include <optional>

namespace tolvane {
namespace {

using UrlHandle = std::unique_ptr<CURLU, void (*)(CURLU*)>;

Result<UrlHandle> parse(std::string_view url) {
  UrlHandle h(curl_url(), curl_url_cleanup);
  if (!h) return Error("out of memory");
  CURLUcode rc = curl_url_set(h.get(), CURLUPART_URL, std::string(url).c_str(), 0);
  if (rc != CURLUE_OK) return Error(curl_url_strerror(rc));
  return h;
}

// A part of the parsed address; `missing` is the code of an absent part,
// which reads as empty.
Result<std::string> part(CURLU* h, CURLUPart which, std::optional<CURLUcode> missing = std::nullopt) {
  char* text = nullptr;
  CURLUcode rc = curl_url_get(h, which, &text, 0);
  if (missing && rc == *missing) return std::string();
  if (rc != CURLUE_OK) return Error(curl_url_strerror(rc));
  std::string out(text);
  curl_free(text);
  return out;
}

}  // namespace

Result<std::string> append_query(std::string_view url, std::string_view encoded_pairs) {
  // The parser checks the address; the pairs are added to the text as
  // written, so their escapes stay exactly as encoded.
  TRY(UrlHandle h, parse(url));
  (void)h;
  std::string text(url);
  size_t hash = text.find('#');
  std::string fragment = hash == std::string::npos ? "" : text.substr(hash);
  std::string base = text.substr(0, hash);
  size_t mark = base.find('?');
  if (mark == std::string::npos) {
    base += '?';
  } else if (mark + 1 < base.size() && base.back() != '&') {
    base += '&';
  }
  return base + std::string(encoded_pairs) + fragment;
}

Result<std::string> query_of(std::string_view url) {
  TRY(UrlHandle h, parse(url));
  return part(h.get(), CURLUPART_QUERY, CURLUE_NO_QUERY);
}

}  // namespace tolvane
