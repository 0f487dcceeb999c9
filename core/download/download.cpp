#include "download/download.h"

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "ctx/event_queue.h"
#include "ctx/hex.h"
#include "platform/digest.h"

namespace tolvane {
namespace {

// Targets being written by this process. A second download of a busy target
// waits for the first to end instead of writing the same ".part"; it then
// finds the file present (in a batch) or fetches it anew (download_file).
class TargetClaims {
 public:
  // True when the caller now owns the target; otherwise `resume` runs when
  // the owner lets go.
  bool claim(const std::string& key, std::function<void()> resume) {
    std::lock_guard g(lock_);
    if (busy_.insert(key).second) return true;
    waiters_[key].push_back(std::move(resume));
    return false;
  }
  void release(const std::string& key) {
    std::vector<std::function<void()>> resume;
    {
      std::lock_guard g(lock_);
      busy_.erase(key);
      auto it = waiters_.find(key);
      if (it != waiters_.end()) {
        resume = std::move(it->second);
        waiters_.erase(it);
      }
    }
    for (auto& fn : resume) fn();
  }

 private:
  std::mutex lock_;
  std::set<std::string> busy_;
  std::map<std::string, std::vector<std::function<void()>>> waiters_;
};

TargetClaims& claims() {
  static TargetClaims* c = new TargetClaims;
  return *c;
}

Error errno_error() { return os_error(std::error_code(errno ? errno : EIO, std::generic_category())); }

// One item's download: its attempts, its ".part" file and its digest. Lives
// on its loop's thread; kept alive by the callbacks that refer to it.
class Job : public std::enable_shared_from_this<Job> {
 public:
  using Done = std::function<void(Status)>;

  Job(HttpClient& client, TransferLoop& loop, DownloadItem item, uint64_t group, bool recheck_after_wait, Done done)
      : client_(client),
        loop_(loop),
        item_(std::move(item)),
        key_(display(item_.path.lexically_normal())),
        group_(group),
        recheck_after_wait_(recheck_after_wait),
        done_(std::move(done)) {
    part_path_ = item_.path;
    part_path_ += ".part";
  }
  ~Job() { close_part(); }

  // Loop thread.
  void begin() {
    auto self = shared_from_this();
    bool owned = claims().claim(key_, [self] {
      self->loop_.post(self->group_, std::chrono::milliseconds(0), [self](bool cancelled) {
        if (cancelled) return;
        // The other download of this target has ended.
        if (self->recheck_after_wait_ && !needs_download(self->item_)) {
          self->done_(ok());
          return;
        }
        self->begin();
      });
    });
    if (owned) attempt();
  }

 private:
  void attempt() {
    ++attempts_;
    auto self = shared_from_this();
    Transfer t;
    t.url = item_.url;
    t.timeout_secs = kDownloadTimeoutSecs;
    t.group = group_;
    t.on_body = [self](std::string_view chunk) { return self->write(chunk); };
    t.on_done = [self](Status result, bool cancelled) {
      if (cancelled) {
        // Abandoned where it stands; the ".part" stays for the next run.
        self->close_part();
        claims().release(self->key_);
        return;
      }
      if (result) result = self->complete();
      if (result) {
        claims().release(self->key_);
        self->done_(ok());
      } else {
        self->failed(std::move(result).error());
      }
    };
    loop_.submit(std::move(t));
  }

  Status open_part() {
    std::error_code ec;
    if (item_.path.has_parent_path()) {
      fs::create_directories(item_.path.parent_path(), ec);
      if (ec) return os_error(ec);
    }
    part_ = open_file(part_path_, "wb");
    if (!part_) return errno_error();
    // Chunks arrive in tens of kilobytes: each goes to the file in one write.
    std::setvbuf(part_, nullptr, _IONBF, 0);
    sha_.emplace(platform::DigestKind::Sha1);
    return ok();
  }

  Status write(std::string_view chunk) {
    if (!part_) TRY_STATUS(open_part());
    sha_->update(chunk);
    if (std::fwrite(chunk.data(), 1, chunk.size(), part_) != chunk.size()) return errno_error();
    return ok();
  }

  void close_part() {
    if (part_) std::fclose(part_);
    part_ = nullptr;
  }

  // The body is complete: close, check, move into place.
  Status complete() {
    if (!part_) TRY_STATUS(open_part());  // an empty body
    bool flushed = std::fflush(part_) == 0;
    int err = errno;
    bool closed = std::fclose(part_) == 0;
    part_ = nullptr;
    if (!flushed || !closed) return os_error(std::error_code(flushed ? errno : err, std::generic_category()));
    std::optional<std::string> digest = sha_->finish();
    if (!digest) return Error("SHA-1 unavailable");
    if (item_.sha1) {
      std::string got = hex_lower(reinterpret_cast<const unsigned char*>(digest->data()), digest->size());
      if (!same_digest(*item_.sha1, got)) {
        std::error_code ignored;
        fs::remove(part_path_, ignored);
        return Error("checksum mismatch (expected " + *item_.sha1 + ", got " + got + ")", ErrorKind::Checksum);
      }
    }
    std::error_code ec;
    fs::rename(part_path_, item_.path, ec);
    if (ec) return os_error(ec);
    return ok();
  }

  void failed(Error error) {
    close_part();
    last_error_ = std::move(error);
    auto self = shared_from_this();
    // The pause follows every failed attempt, the last one too.
    loop_.post(group_, client_.config().retry_pause * attempts_, [self](bool cancelled) {
      if (cancelled) {
        claims().release(self->key_);
        return;
      }
      if (self->attempts_ < kDownloadAttempts) {
        self->attempt();
        return;
      }
      claims().release(self->key_);
      self->done_(std::move(*self->last_error_).context("downloading " + self->item_.url));
    });
  }

  HttpClient& client_;
  TransferLoop& loop_;
  DownloadItem item_;
  std::string key_;
  uint64_t group_;
  bool recheck_after_wait_;
  Done done_;
  fs::path part_path_;
  std::FILE* part_ = nullptr;
  std::optional<platform::Digest> sha_;  // of the current attempt's bytes
  int attempts_ = 0;
  std::optional<Error> last_error_;
};

// The caller's side of one piece of work: it blocks here until the loop
// thread says the work has ended.
struct Waiter {
  std::mutex lock;
  std::condition_variable cv;
  bool ended = false;
  std::optional<Error> error;

  void end(Status result) {
    std::lock_guard g(lock);
    if (ended) return;
    ended = true;
    if (!result) error = std::move(result).error();
    cv.notify_all();
  }
  bool has_ended() {
    std::lock_guard g(lock);
    return ended;
  }
  Status wait() {
    std::unique_lock g(lock);
    cv.wait(g, [&] { return ended; });
    if (error) return std::move(*error);
    return ok();
  }
};

// A batch spreads its downloads over the client's loops. Each loop keeps
// its share of the limit: a finished download's successor starts on the
// same loop, so no loop opens more connections than its share.
struct Batch {
  HttpClient* client = nullptr;
  uint64_t group = 0;
  std::optional<ProgressTarget> progress;
  Waiter waiter;
  std::mutex lock;  // guards the rest
  std::vector<DownloadItem> work;
  size_t next = 0;
  uint64_t finished = 0;
  bool failed = false;
};

// On the thread of loop `loop`: starts the batch's next item there, if any.
void start_next(const std::shared_ptr<Batch>& batch, size_t loop) {
  DownloadItem item;
  {
    std::lock_guard g(batch->lock);
    if (batch->failed || batch->next >= batch->work.size()) return;
    item = std::move(batch->work[batch->next++]);
  }
  TransferLoop& transfers = batch->client->transfers(loop);
  auto job = std::make_shared<Job>(
      *batch->client, transfers, std::move(item), batch->group, true, [batch, loop](Status result) {
        {
          std::lock_guard g(batch->lock);
          if (batch->failed) return;
          if (!result) {
            // The first failure ends the batch; what still runs is abandoned.
            batch->failed = true;
            batch->client->cancel_group(batch->group);
            batch->waiter.end(std::move(result));
            return;
          }
          ++batch->finished;
          uint64_t total = batch->work.size();
          // Under the lock, so that the counts are queued in order.
          if (batch->progress) emit_progress(batch->progress->task, batch->progress->stage, batch->finished, total);
          if (batch->finished == total) {
            batch->waiter.end(ok());
            return;
          }
        }
        start_next(batch, loop);
      });
  job->begin();
}

}  // namespace

bool same_digest(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string sha1_hex(std::string_view bytes) {
  std::optional<std::string> digest = platform::digest(platform::DigestKind::Sha1, bytes);
  if (!digest) return {};
  return hex_lower(reinterpret_cast<const unsigned char*>(digest->data()), digest->size());
}

DownloadItem DownloadItem::make(std::string url, fs::path path, std::string sha1, uint64_t size) {
  DownloadItem item;
  item.url = std::move(url);
  item.path = std::move(path);
  if (!sha1.empty()) item.sha1 = std::move(sha1);
  if (size != 0) item.size = size;
  return item;
}

bool needs_download(const DownloadItem& item) {
  std::error_code ec;
  uint64_t length = fs::file_size(item.path, ec);
  if (ec) return true;
  return item.size && *item.size != length;
}

Status download_file(HttpClient& client, const DownloadItem& item) {
  TransferLoop& loop = client.transfers();
  auto waiter = std::make_shared<Waiter>();
  auto job = std::make_shared<Job>(client, loop, item, client.new_group(), false,
                                   [waiter](Status result) { waiter->end(std::move(result)); });
  loop.post(0, std::chrono::milliseconds(0), [job](bool) { job->begin(); });
  return waiter->wait();
}

Status download_all(HttpClient& client, uint64_t concurrency, const std::optional<ProgressTarget>& progress,
                    std::vector<DownloadItem> items) {
  auto batch = std::make_shared<Batch>();
  // Paths compared as written; hashing the text is far cheaper than
  // comparing paths part by part, and a warm batch is nothing but this.
  std::unordered_set<fs::path::string_type> seen;
  seen.reserve(items.size());
  std::vector<DownloadItem*> firsts;
  firsts.reserve(items.size());
  for (DownloadItem& item : items) {
    if (seen.insert(item.path.native()).second) firsts.push_back(&item);
  }
  // The selection keeps the list's order; only the stat calls of a large
  // batch are spread over a few threads, since on a warm launch they are
  // the whole cost (thousands of asset objects).
  std::vector<char> needed(firsts.size());
  auto check = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) needed[i] = needs_download(*firsts[i]);
  };
  constexpr size_t kPerThread = 1024;
  const size_t helpers = std::min<size_t>(3, firsts.size() / kPerThread);
  if (helpers == 0) {
    check(0, firsts.size());
  } else {
    const size_t share = (firsts.size() + helpers) / (helpers + 1);
    std::vector<std::thread> threads;
    for (size_t t = 1; t <= helpers; ++t) {
      size_t from = std::min(t * share, firsts.size()), to = std::min((t + 1) * share, firsts.size());
      try {
        threads.emplace_back(check, from, to);
      } catch (const std::system_error&) {
        check(from, to);  // no thread to be had: this one does the share
      }
    }
    check(0, std::min(share, firsts.size()));
    for (std::thread& t : threads) t.join();
  }
  for (size_t i = 0; i < firsts.size(); ++i) {
    if (needed[i]) batch->work.push_back(std::move(*firsts[i]));
  }
  const uint64_t total = batch->work.size();
  if (progress) emit_progress(progress->task, progress->stage, 0, total);
  if (total == 0) return ok();

  uint64_t limit = concurrency == 0 ? 1 : std::min(concurrency, kMaxConcurrentDownloads);
  batch->client = &client;
  batch->group = client.new_group();
  batch->progress = progress;
  for (uint64_t i = 0; i < limit; ++i) {
    size_t loop = i % HttpClient::kTransferLoops;
    client.transfers(loop).post(batch->group, std::chrono::milliseconds(0), [batch, loop](bool cancelled) {
      if (!cancelled) start_next(batch, loop);
    });
  }
  return batch->waiter.wait();
}

}  // namespace tolvane
