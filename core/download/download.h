// The download engine: puts files from web hosts into the data folder,
// verified by SHA-1 as the bytes arrive, through the HTTP client's transfer
// loop. Callers block until their work ends; the transfers, the ".part"
// files and the retry pauses all live on the loop thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ctx/http.h"
#include "ctx/paths.h"

namespace tolvane {

// One file to fetch. `sha1` is never present and empty, `size` never present and 0.
struct DownloadItem {
  std::string url;
  fs::path path;
  std::optional<std::string> sha1;  // expected digest, hexadecimal, either case
  std::optional<uint64_t> size;     // expected length; only presence checks read it

  // Publishers write "" and 0 for a digest and length they do not give.
  static DownloadItem make(std::string url, fs::path path, std::string sha1 = {}, uint64_t size = 0);
};

// Where a batch reports: "progress" events {task, stage, current, total}.
struct ProgressTarget {
  std::string task;
  std::string stage;
};

inline constexpr int kDownloadAttempts = 4;
inline constexpr long kDownloadTimeoutSecs = 300;
inline constexpr uint64_t kMaxConcurrentDownloads = 64;

// Fetches one item: up to 4 attempts, each streaming into "<name>.part"
// beside the target and moving it over the target only after the digest
// matched. The pause after failed attempt n is n x HttpConfig::retry_pause
// (400 ms: 0.4, 0.8, 1.2, 1.6 s). Fails under "downloading {url}".
Status download_file(HttpClient& client, const DownloadItem& item);

// True when the target is missing or its length differs from `size`. One
// stat; the content is never read.
bool needs_download(const DownloadItem& item);

// Fetches a batch: repeated target paths and present targets are dropped
// first (in order, one stat each), then at most `concurrency` downloads run
// at once (0 counts as 1, above 64 as 64). With a target, one progress event
// with current 0 (also when nothing is needed), then one per finished item.
// The first failure abandons the rest and is returned unchanged.
Status download_all(HttpClient& client, uint64_t concurrency, const std::optional<ProgressTarget>& progress,
                    std::vector<DownloadItem> items);

// SHA-1 of bytes as 40 lower-case hexadecimal digits; "" (which matches no
// digest) when the system cannot compute one.
std::string sha1_hex(std::string_view bytes);
// Hexadecimal digests compared with the letters A-Z read as a-z; same
// length required, nothing trimmed.
bool same_digest(std::string_view a, std::string_view b);

}  // namespace tolvane
