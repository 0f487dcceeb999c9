// The download engine against loopback servers: verified bodies, retries,
// faults, presence checks, batches, progress events and connection reuse.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ctx/event_queue.h"
#include "download/download.h"
#include "support/fake_service.h"
#ifndef _WIN32
#include "support/h2_server.h"
#endif
#include "support/temp_dir.h"
#include "support/test_state.h"

using namespace tolvane;
using namespace testing_support;

namespace {

Json progress(uint64_t current, uint64_t total) {
  return {{"type", "progress"}, {"task", "inst"}, {"stage", "Downloading assets"}, {"current", current}, {"total", total}};
}

struct Downloads : ::testing::Test {
  TempDir dir;
  FakeService svc;
  std::shared_ptr<HttpClient> client = HttpClient::create(quick_http()).value();
  const std::string body = std::string(200000, 'b') + "end";
  void SetUp() override {
    svc.add("/f", body);
    drain_progress();
  }
  DownloadItem item(const std::string& path, std::string sha1 = "", uint64_t size = 0) {
    return DownloadItem::make(svc.url(path), dir / "out" / path.substr(1), std::move(sha1), size);
  }
};

TEST(DownloadItemMake, EmptyDigestAndZeroLengthAreNothing) {
  DownloadItem i = DownloadItem::make("u", "p", "", 0);
  EXPECT_FALSE(i.sha1);
  EXPECT_FALSE(i.size);
  DownloadItem j = DownloadItem::make("u", "p", "ab", 3);
  EXPECT_EQ(*j.sha1, "ab");
  EXPECT_EQ(*j.size, 3u);
}

TEST_F(Downloads, UpperCaseDigestMatchesInOneRequest) {
  std::string upper = sha1_hex(body);
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  ASSERT_TRUE(download_file(*client, item("/f", upper)).ok());
  EXPECT_EQ(read_text(dir / "out" / "f"), body);
  EXPECT_FALSE(fs::exists(dir / "out" / "f.part"));
  EXPECT_EQ(svc.count("/f"), 1u);
}

// Each row: a fault on every request, and the error under "downloading {url}".
TEST_F(Downloads, FailuresAfterFourAttempts) {
  const std::string digest = sha1_hex(body);
  struct Row {
    const char* name;
    Fault fault;
    std::string sha1;
    std::string cause;  // exact, or a prefix when it ends in "*"
  };
  const Row rows[] = {
      {"digest with a trailing space", Fault::none(), digest + " ",
       "checksum mismatch (expected " + digest + " , got " + digest + ")"},
      {"wrong bytes", Fault::wrong_body(), digest, "checksum mismatch (expected " + digest + ", got *"},
      {"status 404", Fault::answer_status(404), digest, "HTTP status 404 Not Found for " + svc.url("/f")},
      {"body cut short", Fault::cut_body(1000), digest, "request for " + svc.url("/f") + " failed: *"},
      {"closed connection", Fault::close_connection(), digest, "request for " + svc.url("/f") + " failed: *"},
  };
  for (const Row& row : rows) {
    svc.add("/f", body);
    svc.fault("/f", row.fault);
    size_t before = svc.count("/f");
    Status s = download_file(*client, item("/f", row.sha1));
    ASSERT_FALSE(s.ok()) << row.name;
    EXPECT_EQ(svc.count("/f") - before, 4u) << row.name;
    ASSERT_EQ(s.error().frames().size(), 2u) << row.name << ": " << s.error().text();
    EXPECT_EQ(s.error().frames()[0], "downloading " + svc.url("/f")) << row.name;
    if (row.cause.back() == '*') {
      EXPECT_EQ(s.error().cause().rfind(row.cause.substr(0, row.cause.size() - 1), 0), 0u)
          << row.name << ": " << s.error().cause();
    } else {
      EXPECT_EQ(s.error().cause(), row.cause) << row.name;
    }
    EXPECT_FALSE(fs::exists(dir / "out" / "f")) << row.name;
    if (row.cause.rfind("checksum", 0) == 0) {
      EXPECT_FALSE(fs::exists(dir / "out" / "f.part")) << row.name;
    }
  }
}

TEST_F(Downloads, RecoversOnTheThirdAttempt) {
  svc.fault("/f", Fault::answer_status(503).times(2));
  ASSERT_TRUE(download_file(*client, item("/f", sha1_hex(body))).ok());
  EXPECT_EQ(svc.count("/f"), 3u);
  EXPECT_EQ(read_text(dir / "out" / "f"), body);
}

TEST_F(Downloads, StoresWhatArrivesWithoutDigestAndCreatesFolders) {
  svc.add("/empty", "");
  DownloadItem deep = DownloadItem::make(svc.url("/f"), dir / "a" / "b" / "c" / "f.jar");
  write_text(dir / "a" / "b" / "c" / "f.jar.part", std::string(500000, 'x'));  // left by an earlier run
  ASSERT_TRUE(download_file(*client, deep).ok());
  EXPECT_EQ(read_text(dir / "a" / "b" / "c" / "f.jar"), body);
  ASSERT_TRUE(download_file(*client, item("/empty")).ok());
  EXPECT_TRUE(fs::exists(dir / "out" / "empty"));
  EXPECT_EQ(fs::file_size(dir / "out" / "empty"), 0u);
}

TEST_F(Downloads, RedirectsStayOnTheWeb) {
  svc.redirect("/hop", svc.url("/f"));
  svc.redirect("/to-file", "file:///etc/hostname");
  ASSERT_TRUE(download_file(*client, item("/hop", sha1_hex(body))).ok());
  Status s = download_file(*client, item("/to-file"));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(svc.count("/to-file"), 4u);
  EXPECT_FALSE(fs::exists(dir / "out" / "to-file"));
}

TEST_F(Downloads, SlowServerStillCompletes) {
  svc.fault("/f", Fault::slow(std::chrono::milliseconds(300)));
  ASSERT_TRUE(download_file(*client, item("/f", sha1_hex(body))).ok());
  EXPECT_EQ(svc.count("/f"), 1u);
}

TEST_F(Downloads, PresenceIsJudgedByLengthAlone) {
  write_text(dir / "present", "12345");
  struct Row {
    const char* name;
    fs::path path;
    uint64_t size;
    bool needed;
  };
  const Row rows[] = {
      {"right length, any content", dir / "present", 5, false},
      {"wrong length", dir / "present", 6, true},
      {"no length given", dir / "present", 0, false},
      {"missing", dir / "missing", 5, true},
      {"missing without length", dir / "missing", 0, true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(needs_download(DownloadItem::make("u", row.path, "", row.size)), row.needed) << row.name;
  }
}

TEST_F(Downloads, BatchDropsRepeatsAndPresentFiles) {
  for (int i = 0; i < 3; ++i) svc.add("/o" + std::to_string(i), "object " + std::to_string(i));
  write_text(dir / "out" / "o2", "object 2");
  std::vector<DownloadItem> items = {item("/o0"), item("/o1"), item("/o0"), item("/o2", "", 8)};
  items[2].url = svc.url("/never");  // the repeat of o0's target: the first item wins
  ASSERT_TRUE(download_all(*client, 16, ProgressTarget{"inst", "Downloading assets"}, items).ok());
  EXPECT_EQ(svc.count("/never"), 0u);
  EXPECT_EQ(svc.count("/o2"), 0u);
  EXPECT_EQ(drain_progress(), (std::vector<Json>{progress(0, 2), progress(1, 2), progress(2, 2)}));

  // Everything present: one event with 0 of 0, no request.
  size_t before = svc.total_requests();
  ASSERT_TRUE(download_all(*client, 16, ProgressTarget{"inst", "Downloading assets"}, items).ok());
  EXPECT_EQ(svc.total_requests(), before);
  EXPECT_EQ(drain_progress(), (std::vector<Json>{progress(0, 0)}));

  // No progress target: no event at all.
  fs::remove(dir / "out" / "o1");
  ASSERT_TRUE(download_all(*client, 16, std::nullopt, items).ok());
  EXPECT_TRUE(drain_progress().empty());
}

// Downloads finish on two loop threads at once; the counts still rise by one.
TEST_F(Downloads, ProgressCountsRiseOneByOne) {
  std::vector<DownloadItem> items;
  for (int i = 0; i < 120; ++i) {
    svc.add("/p" + std::to_string(i), std::string(static_cast<size_t>(i) * 97, 'p'));
    items.push_back(item("/p" + std::to_string(i)));
  }
  ASSERT_TRUE(download_all(*client, 16, ProgressTarget{"inst", "Downloading assets"}, items).ok());
  std::vector<Json> events = drain_progress();
  ASSERT_EQ(events.size(), 121u);
  for (uint64_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i], progress(i, 120));
}

TEST_F(Downloads, BatchStopsAtTheFirstFailure) {
  svc.add("/a", "a");
  svc.add("/c", "c");
  std::vector<DownloadItem> items = {item("/a"), item("/missing"), item("/c")};
  Status s = download_all(*client, 1, ProgressTarget{"inst", "Downloading assets"}, items);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().text(),
            "downloading " + svc.url("/missing") + ": HTTP status 404 Not Found for " + svc.url("/missing"));
  EXPECT_EQ(drain_progress(), (std::vector<Json>{progress(0, 3), progress(1, 3)}));
  EXPECT_EQ(svc.count("/c"), 0u);
}

// Holds every answer until the client has `expected` transfers in flight,
// so that a batch shows the concurrency it is allowed however fast the
// machine answers; from then on answers go out at once. (The server cannot
// count requests instead: a loop's second transfer waits for the first
// answer to learn whether the connection multiplexes.) A client that never
// gets there fails the test after a minute instead of hanging it.
class Gate {
 public:
  Gate(std::weak_ptr<HttpClient> client, uint64_t expected) : client_(std::move(client)), expected_(expected) {}
  void pass() {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!open_) {
      std::shared_ptr<HttpClient> client = client_.lock();
      if (!client) return;
      if (client->transfer_stats().peak_in_flight >= expected_) {
        open_ = true;
      } else if (std::chrono::steady_clock::now() > give_up) {
        return;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
  }
  bool is_open() const { return open_; }

 private:
  std::weak_ptr<HttpClient> client_;
  uint64_t expected_;
  std::atomic<bool> open_{false};
};

TEST_F(Downloads, ConcurrencyIsBoundedAndConnectionsReused) {
  struct Row {
    uint64_t setting;
    uint64_t allowed;
  };
  const Row rows[] = {{0, 1}, {1, 1}, {4, 4}, {200, 64}};
  for (const Row& row : rows) {
    auto fresh = HttpClient::create(quick_http()).value();
    auto gate = std::make_shared<Gate>(fresh, row.allowed);
    for (int i = 0; i < 100; ++i) {
      svc.handle("/n" + std::to_string(i), [gate, i](const httplib::Request&, httplib::Response& res) {
        gate->pass();
        res.set_content("n" + std::to_string(i), "application/octet-stream");
      });
    }
    std::vector<DownloadItem> items;
    for (int i = 0; i < 100; ++i)
      items.push_back(DownloadItem::make(svc.url("/n" + std::to_string(i)),
                                         dir / std::to_string(row.setting) / std::to_string(i)));
    size_t connections_before = svc.connections();
    ASSERT_TRUE(download_all(*fresh, row.setting, std::nullopt, items).ok()) << row.setting;
    EXPECT_TRUE(gate->is_open()) << row.setting << ": never " << row.allowed << " transfers at once";
    TransferStats stats = fresh->transfer_stats();
    EXPECT_EQ(stats.peak_in_flight, row.allowed) << row.setting;
    EXPECT_EQ(stats.requests, 100u);
    EXPECT_EQ(read_text(dir / std::to_string(row.setting) / "99"), "n99") << row.setting;
    // Never one connection per file.
    EXPECT_LE(stats.connections, row.allowed) << row.setting;
    EXPECT_LE(svc.connections() - connections_before, row.allowed) << row.setting;
  }
}

// Two launches of one version at once: the second batch must not write the
// same ".part" while the first is still writing it.
TEST_F(Downloads, RepeatedTargetAcrossBatchesIsFetchedOnce) {
  svc.fault("/f", Fault::slow(std::chrono::milliseconds(200)));
  std::string digest = sha1_hex(body);
  Status a = ok(), b = ok();
  std::thread first([&] { a = download_all(*client, 4, std::nullopt, {item("/f", digest)}); });
  std::thread second([&] { b = download_all(*client, 4, std::nullopt, {item("/f", digest)}); });
  first.join();
  second.join();
  EXPECT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(svc.count("/f"), 1u);
  EXPECT_EQ(read_text(dir / "out" / "f"), body);
}

#ifndef _WIN32  // curl turns ALPN off under Wine: HTTP/2 over TLS is tested on Linux only.
// A batch of 16 over HTTP/2: each loop waits for its one connection to
// multiplex (PIPEWAIT) rather than open another, and runs at most its share
// of the 16. nghttpd cannot hold its answers, so how many run at once
// depends on how soon the first ones end: only the bounds are asserted.
TEST(DownloadsOverHttp2, MultiplexesOnOneConnectionPerLoop) {
  TempDir dir;
  Http2Server server(dir);
  ASSERT_TRUE(server.ok());
  std::vector<DownloadItem> items;
  std::vector<std::string> contents;
  for (int i = 0; i < 40; ++i) {
    std::string name = "obj" + std::to_string(i);
    contents.push_back(std::string(1000 + i, static_cast<char>('a' + i % 26)));
    write_text(server.docs() / name, contents.back());
    items.push_back(DownloadItem::make(server.url("/" + name), dir / "got" / name, sha1_hex(contents.back()),
                                       contents.back().size()));
  }
  HttpConfig config = quick_http();
  config.extra_ca_file = server.ca().string();
  auto client = HttpClient::create(config).value();
  const uint64_t limit = 16;
  Status s = download_all(*client, limit, std::nullopt, items);
  ASSERT_TRUE(s.ok()) << s.error().text();
  for (int i = 0; i < 40; ++i) EXPECT_EQ(read_text(dir / "got" / ("obj" + std::to_string(i))), contents[i]) << i;

  uint64_t requests = 0;
  for (size_t loop = 0; loop < HttpClient::kTransferLoops; ++loop) {
    TransferStats stats = client->transfers(loop).stats();
    // The batch hands out its slots to the loops in turn.
    uint64_t share = (limit + HttpClient::kTransferLoops - 1 - loop) / HttpClient::kTransferLoops;
    requests += stats.requests;
    EXPECT_EQ(stats.connections, stats.requests > 0 ? 1u : 0u) << "loop " << loop;
    EXPECT_LE(stats.peak_in_flight, share) << "loop " << loop;
    EXPECT_EQ(stats.peak_in_flight > 0, stats.requests > 0) << "loop " << loop;
  }
  EXPECT_EQ(requests, 40u);
  TransferStats total = client->transfer_stats();
  EXPECT_GE(total.peak_in_flight, 1u);
  EXPECT_LE(total.peak_in_flight, limit);
}
#endif

}  // namespace
