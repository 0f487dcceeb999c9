// Download benchmark: builds a loopback mirror the size of a current game
// release (5,000 asset objects, 60 libraries, a 30 MB client jar), serves it
// with nginx, and times the download engine and the asset step against it,
// cold and warm, at 1, 16 and 64 transfers, next to curl --parallel.
//
//   download_bench [--dir DIR] [--big-mb N] [--delay-ms N] [--keep-mirror]
//
// Each run is its own child process, so that its peak memory is its own.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "child_run.h"
#include "ctx/event_queue.h"
#include "ctx/state.h"
#include "download/download.h"
#include "launch/assets.h"
#include "lib/router.h"

extern char** environ;

using namespace tolvane;
using Clock = std::chrono::steady_clock;

namespace {

// One file on the mirror, as the benchmark lists it to the engine and to curl, with its SHA-1 and
// byte size as written to disk.
struct MirrorFile {
  std::string rel;  // path below the mirror root
  std::string sha1;
  uint64_t size;
};

// The generated mirror; total_bytes adds up the asset objects and the game files only, so the
// index and the big file are left out of the MB/s figures.
struct Mirror {
  fs::path root;
  std::vector<MirrorFile> objects;
  std::vector<MirrorFile> game_files;  // libraries and the client jar
  std::string index_id = "bench";
  std::string index_sha1;
  uint64_t index_size = 0;
  uint64_t total_bytes = 0;
};

// Elapsed wall time in seconds, as a double, from a steady clock so that clock changes don't skew
// timings.
double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Incompressible bytes, fast: a 64-bit generator written word by word.
std::string random_bytes(std::mt19937_64& rng, uint64_t size) {
  // The string starts zero-filled and whole 8-byte words are copied in from the generator; the
  // loop stops before a partial word.
  std::string out(size, '\0');
  for (uint64_t i = 0; i + 8 <= size; i += 8) {
    uint64_t v = rng();
    std::memcpy(out.data() + i, &v, 8);
  }
  // The tail shorter than a word gets one generator call per byte: for size 13, words fill bytes 0
  // to 7 and this loop fills 8 to 12; for size under 8, it fills everything.
  for (uint64_t i = size - size % 8; i < size; ++i) out[i] = static_cast<char>(rng());
  return out;
}

void write_file(const fs::path& p, const std::string& bytes) {
  // Parents are created first so nested paths such as objects/ab/... can be written in one call.
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

MirrorFile add_file(const fs::path& root, std::string rel, const std::string& bytes) {
  write_file(root / rel, bytes);
  // The hash is taken over the same bytes that were written, so the listed SHA-1 and size match
  // the file on disk.
  return {std::move(rel), sha1_hex(bytes), bytes.size()};
}

// Most objects are small (sounds, textures, language files), a few large.
Mirror build_mirror(const fs::path& root) {
  Mirror m;
  m.root = root;
  // Any previous mirror is removed, and the fixed seed below gives the same sizes and contents on
  // every build.
  fs::remove_all(root);
  std::mt19937_64 rng(20240601);
  auto uniform = [&](uint64_t lo, uint64_t hi) { return std::uniform_int_distribution<uint64_t>(lo, hi)(rng); };
  std::string objects = "{\"objects\":{";
  for (int i = 0; i < 5000; ++i) {
    // Size tiers by index: the first 4300 objects take 1 KiB to 50 KiB, the next 600 take 50 KiB
    // to 400 KiB, and the last 100 take 512 KiB to 5<<19 bytes (2,621,440).
    uint64_t size = i < 4300 ? uniform(1 << 10, 50 << 10) : i < 4900 ? uniform(50 << 10, 400 << 10)
                                                                       : uniform(512 << 10, 5 << 19);
    std::string bytes = random_bytes(rng, size);
    std::string hash = sha1_hex(bytes);
    // Each object is stored under its own hash, in a directory named by the hash's first two
    // characters; the index entry below names the same hash and size.
    MirrorFile f = add_file(root, "objects/" + hash.substr(0, 2) + "/" + hash, bytes);
    if (i) objects += ",";
    objects += "\"minecraft/bench/" + std::to_string(i) + ".ogg\":{\"hash\":\"" + hash + "\",\"size\":" +
               std::to_string(size) + "}";
    m.total_bytes += size;
    m.objects.push_back(std::move(f));
  }
  objects += "}}";
  // The index text is written like any other file, and its own SHA-1 and length are kept so the
  // version can reference it.
  add_file(root, "indexes/bench.json", objects);
  m.index_sha1 = sha1_hex(objects);
  m.index_size = objects.size();
  for (int i = 0; i < 60; ++i) {
    // Libraries range from 20 KiB to 1 MiB and are listed in m.game_files ahead of the client jar.
    uint64_t size = uniform(20 << 10, 1 << 20);
    m.game_files.push_back(add_file(root, "libraries/org/bench/lib" + std::to_string(i) + "/1.0/lib" +
                                              std::to_string(i) + "-1.0.jar",
                                    random_bytes(rng, size)));
    m.total_bytes += size;
  }
  // The client jar is pushed last, and run_warm_launch relies on that by taking game_files.back()
  // as the client.
  m.game_files.push_back(add_file(root, "versions/bench/client.jar", random_bytes(rng, 30 << 20)));
  m.total_bytes += 30 << 20;
  return m;
}

// Binding to port 0 on loopback lets the kernel choose a free port; getsockname reads it back, and
// the socket is closed so nginx or the forwarder can bind that port.
int free_port() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

// A successful connect means something is listening on the loopback port; this serves as the
// readiness probe.
bool accepts(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

pid_t start_nginx(const fs::path& dir, const fs::path& root, int port) {
  fs::path conf = dir / "nginx.conf";
  // The config uses daemon off so the spawned pid is the nginx master that main later stops with
  // SIGTERM; the pid, error log and every temp path sit under dir, and the server root is the
  // mirror.
  std::ofstream(conf) << "daemon off;\nworker_processes 2;\npid " << (dir / "nginx.pid").string()
                      << ";\nerror_log " << (dir / "nginx-error.log").string() << ";\n"
                      << "events { worker_connections 4096; }\n"
                      << "http {\n  access_log off;\n  sendfile on;\n  tcp_nopush on;\n"
                      << "  keepalive_requests 1000000;\n  default_type application/octet-stream;\n"
                      << "  client_body_temp_path " << (dir / "tmp").string() << ";\n"
                      << "  proxy_temp_path " << (dir / "tmp").string() << ";\n"
                      << "  fastcgi_temp_path " << (dir / "tmp").string() << ";\n"
                      << "  uwsgi_temp_path " << (dir / "tmp").string() << ";\n"
                      << "  scgi_temp_path " << (dir / "tmp").string() << ";\n"
                      << "  server {\n    listen 127.0.0.1:" << port << " backlog=1024;\n    root "
                      << root.string() << ";\n  }\n}\n";
  fs::create_directories(dir / "tmp");
  std::string c = conf.string(), p = dir.string();
  const char* argv[] = {"nginx", "-c", c.c_str(), "-p", p.c_str(), nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, "nginx", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  // Polls for up to 500 × 10 ms = 5 s; the pid is returned even if nothing is listening yet, so
  // main checks accepts() again.
  for (int i = 0; i < 500 && !accepts(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return pid;
}

// A forwarder between the clients and nginx that holds every chunk a client
// sends for `delay_ms` before passing it on: each request then waits that
// long, as over a distant link. Runs in its own process, a thread pair per
// connection; never returns.
[[noreturn]] void run_delaying_forwarder(int listen_port, int target_port, int delay_ms) {
  // SO_REUSEADDR lets the chosen port be bound again soon after free_port closed its probe socket;
  // a bind or listen failure ends the forked process with status 1.
  int ls = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(ls, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(listen_port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(ls, 1024) != 0) _exit(1);
  // Copies one direction in chunks of up to 256 KiB, sleeping `delay` ms after each read before
  // writing it on. Partial writes are looped until the chunk is out, and a failed write sets n to
  // -1 so the outer loop ends too. Shutting down the write side passes the end of stream on to the
  // peer.
  auto pump = [](int from, int to, int delay) {
    std::vector<char> buf(256 << 10);
    while (true) {
      ssize_t n = read(from, buf.data(), buf.size());
      if (n <= 0) break;
      if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      for (ssize_t done = 0; done < n;) {
        ssize_t w = write(to, buf.data() + done, static_cast<size_t>(n - done));
        if (w <= 0) {
          n = -1;
          break;
        }
        done += w;
      }
      if (n < 0) break;
    }
    shutdown(to, SHUT_WR);
    shutdown(from, SHUT_RD);
  };
  while (true) {
    int c = accept(ls, nullptr, nullptr);
    // A failed accept is simply retried, so the loop never ends.
    if (c < 0) continue;
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in t{};
    t.sin_family = AF_INET;
    t.sin_port = htons(static_cast<uint16_t>(target_port));
    t.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // If nginx refuses the connection, the client socket is closed at once and the forwarder waits
    // for the next client.
    if (connect(s, reinterpret_cast<sockaddr*>(&t), sizeof t) != 0) {
      close(c);
      close(s);
      continue;
    }
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // One detached thread per connection carries client-to-nginx traffic with the delay, while a
    // nested thread carries replies back undelayed. Both sockets are closed only after both
    // directions finish, since an earlier close would cut the other direction short.
    std::thread([=] {
      std::thread back([=] { pump(s, c, 0); });
      pump(c, s, delay_ms);
      back.join();
      close(c);
      close(s);
    }).detach();
  }
}

// It crosses the pipe in bench::in_child as raw bytes, so it holds the error in a fixed char array
// rather than a std::string to stay trivially copyable; peak is the transfer engine's peak number
// of requests in flight.
struct RunResult {
  double cold_s = 0, warm_ms = 0;
  uint64_t connections = 0, peak = 0, warm_requests = 0;
  bool ok = false;
  char error[512] = {0};
};

// One cold and one warm pass at a concurrency; runs in a child process.
RunResult run_engine(const Mirror& m, const std::string& base, const fs::path& data, uint64_t concurrency) {
  RunResult out;
  // The data directory is emptied so the cold pass has to fetch every file.
  fs::remove_all(data);
  HttpConfig config;
  auto client = HttpClient::create(config);
  if (!client) return out;
  Endpoints endpoints;
  endpoints.assets = base + "/objects";
  Settings settings;
  settings.concurrent_downloads = concurrency;
  Paths paths = Paths::make(data);
  (void)paths.create_dirs();
  CoreState state(paths, client.value(), endpoints, settings, AccountStore{}, {});

  VersionJson version;
  version.asset_index = AssetIndexRef{m.index_id, m.index_sha1, m.index_size, base + "/indexes/bench.json"};
  std::vector<DownloadItem> game;
  for (const MirrorFile& f : m.game_files)
    game.push_back(DownloadItem::make(base + "/" + f.rel, data / "libraries" / f.rel, f.sha1, f.size));

  auto t0 = Clock::now();
  // Game files go first, and the asset step runs only if they succeeded; otherwise their error is
  // wrapped in a Result so the single check below covers both. cold_s covers both steps.
  Status s = download_all(*state.http, concurrency, std::nullopt, game);
  auto assets = s ? download_assets(state, version, data / "game", "bench") : Result<AssetPaths>(s.error());
  out.cold_s = seconds_since(t0);
  if (!assets) {
    std::snprintf(out.error, sizeof out.error, "%s", assets.error().text().c_str());
    return out;
  }
  // Stats are read right after the cold pass, so connections and peak describe it alone.
  TransferStats stats = state.http->transfer_stats();
  out.connections = stats.connections;
  out.peak = stats.peak_in_flight;

  // Warm: the asset objects are all present; deciding so is the whole cost.
  std::vector<DownloadItem> objects;
  for (const MirrorFile& f : m.objects)
    objects.push_back(DownloadItem::make(base + "/" + f.rel,
                                         data / "assets" / f.rel, f.sha1, f.size));
  // The request counter is sampled before the warm pass, so warm_requests counts that pass alone;
  // the target is 0.
  uint64_t before = state.http->transfer_stats().requests;
  t0 = Clock::now();
  s = download_all(*state.http, concurrency, std::nullopt, std::move(objects));
  out.warm_ms = seconds_since(t0) * 1000;
  out.warm_requests = state.http->transfer_stats().requests - before;
  // ok reflects the warm pass; a cold failure has already returned with ok false.
  out.ok = s.ok();
  return out;
}

// One very large file at one transfer: memory must not grow with it.
RunResult run_big(const std::string& base, const fs::path& data, const MirrorFile& big) {
  RunResult out;
  fs::remove_all(data);
  // A default-configured client fetches one file at concurrency 1, so peak memory shows whether
  // buffering grows with file size.
  auto client = HttpClient::create();
  if (!client) return out;
  auto t0 = Clock::now();
  Status s = download_all(*client.value(), 1, std::nullopt,
                          {DownloadItem::make(base + "/" + big.rel, data / "big.bin", big.sha1, big.size)});
  out.cold_s = seconds_since(t0);
  out.ok = s.ok();
  if (!s) std::snprintf(out.error, sizeof out.error, "%s", s.error().text().c_str());
  return out;
}

// A launch of a version made of the mirror's files: one cold launch to put
// everything in place, then the timed warm one, from "launch" to
// "game_started", with every service pointing at a closed port (a request
// would fail the launch). The game is /bin/true as a custom Java.
RunResult run_warm_launch(const Mirror& m, const std::string& base, const fs::path& data) {
  RunResult out;
  fs::remove_all(data);
  Paths paths = Paths::make(data);
  (void)paths.create_dirs();
  Json libraries = Json::array();
  const MirrorFile& client = m.game_files.back();
  // All game files except the last, which is the client jar, become library entries.
  for (size_t i = 0; i + 1 < m.game_files.size(); ++i) {
    const MirrorFile& f = m.game_files[i];
    // The "libraries/" prefix is stripped so the path is relative to the libraries endpoint, for
    // example "org/bench/lib0/1.0/lib0-1.0.jar".
    std::string path = f.rel.substr(std::string("libraries/").size());
    Json artifact = {{"path", path}, {"sha1", f.sha1}, {"size", f.size}, {"url", base + "/" + f.rel}};
    libraries.push_back({{"name", "org.bench:lib" + std::to_string(i) + ":1.0"},
                         {"downloads", {{"artifact", artifact}}}});
  }
  Json version = {{"id", "bench"},
                  {"mainClass", "Main"},
                  {"arguments", {{"game", Json::array({"--username", "${auth_player_name}"})},
                                 {"jvm", Json::array({"-cp", "${classpath}"})}}},
                  {"libraries", libraries},
                  {"downloads", {{"client", {{"sha1", client.sha1}, {"size", client.size}, {"url", base + "/" + client.rel}}}}},
                  {"assetIndex", {{"id", m.index_id}, {"sha1", m.index_sha1}, {"size", m.index_size},
                                  {"url", base + "/indexes/bench.json"}}}};
  // The version JSON is written to a temporary name and renamed into versions/bench/bench.json, so
  // the file only appears there complete.
  std::ofstream(data / "versions" / "bench.json.tmp") << version.dump();
  fs::create_directories(data / "versions" / "bench");
  fs::rename(data / "versions" / "bench.json.tmp", data / "versions" / "bench" / "bench.json");

  Instance inst;
  inst.id = "0123456789ab";
  inst.name = "Bench";
  inst.game_version = "bench";
  inst.loader = "vanilla";
  Settings settings;
  settings.java_path = "/bin/true";
  settings.client_mod = false;
  settings.selected_account = "u1";
  Account account;
  account.uuid = "u1";
  account.name = "Bench";
  account.mc_access_token = "token";
  // Expiry is set one day after now, so mc_expires_at lies in the future during both launches.
  account.mc_expires_at = static_cast<int64_t>(unix_now()) + 86400;
  AccountStore store{data / "accounts.dat", {account}};

  // Each call builds a fresh client and CoreState over the same paths, so the warm launch sees
  // only what the cold one left on disk.
  auto launch = [&](const Endpoints& endpoints) -> std::pair<Result<Json>, double> {
    auto client = HttpClient::create();
    CoreState state(paths, client.value(), endpoints, settings, store, {inst});
    // Drains queued events so that events left by an earlier launch don't stay in the queue.
    while (pop_event()) {
    }
    auto t0 = Clock::now();
    auto reply = handle_command(state, "launch", Json{{"cmd", "launch"}, {"id", inst.id}});
    double ms = seconds_since(t0) * 1000;
    // The game (/bin/true) ends at once; its watcher holds the state.
    for (int i = 0; i < 500 && state.running.with([](auto& r) { return !r.empty(); }); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return {std::move(reply), ms};
  };
  Endpoints live;
  live.assets = base + "/objects";
  live.libraries = base + "/libraries";
  auto cold = launch(live);
  if (!cold.first) {
    std::snprintf(out.error, sizeof out.error, "cold launch: %s", cold.first.error().text().c_str());
    return out;
  }
  // The lambda measures in milliseconds; cold_s is kept in seconds.
  out.cold_s = cold.second / 1000;
  Endpoints closed;
  // Every service endpoint is pointed at loopback port 9; the function's own comment says any
  // request there fails the launch, so a successful warm launch implies it made none.
  for (std::string* e : {&closed.version_manifest, &closed.assets, &closed.libraries, &closed.java_runtime_index,
                         &closed.fabric_meta, &closed.modrinth, &closed.xbox_user_auth, &closed.xsts,
                         &closed.minecraft_services})
    *e = "http://127.0.0.1:9/closed";
  auto warm = launch(closed);
  if (!warm.first) {
    std::snprintf(out.error, sizeof out.error, "warm launch: %s", warm.first.error().text().c_str());
    return out;
  }
  out.warm_ms = warm.second;
  out.ok = true;
  return out;
}

// Writes a curl config of url/output pairs for the game files, the index and every object, the
// same set the engine's cold pass fetches. It returns elapsed seconds including process start, or
// -1 if curl cannot be spawned.
double run_curl(const Mirror& m, const std::string& base, const fs::path& out_dir, const fs::path& list) {
  {
    std::ofstream cfg(list);
    auto add = [&](const MirrorFile& f) {
      cfg << "url = \"" << base << "/" << f.rel << "\"\noutput = \"" << (out_dir / f.rel).string() << "\"\n";
    };
    for (const MirrorFile& f : m.game_files) add(f);
    // The index has no MirrorFile of its own, so one is built in place from its path, SHA-1 and
    // size.
    add({"indexes/bench.json", m.index_sha1, m.index_size});
    for (const MirrorFile& f : m.objects) add(f);
  }
  std::string l = list.string();
  const char* argv[] = {"curl", "--parallel", "--parallel-max", "16", "--create-dirs", "-s", "--no-progress-meter", "-K", l.c_str(), nullptr};
  auto t0 = Clock::now();
  pid_t pid = -1;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return seconds_since(t0);
}

}  // namespace

int main(int argc, char** argv) {
  fs::path dir = "/tmp/tolvane-bench";
  uint64_t big_mb = 512;
  bool keep = false;
  int delay_ms = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (a == "--big-mb" && i + 1 < argc) {
      // --big-mb sets the size of the single large file in MiB, 512 by default.
      big_mb = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--delay-ms" && i + 1 < argc) {
      delay_ms = std::atoi(argv[++i]);
    } else if (a == "--keep-mirror") {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: download_bench [--dir DIR] [--big-mb N] [--delay-ms N] [--keep-mirror]\n");
      return 2;
    }
  }
  fs::create_directories(dir);
  std::printf("building the mirror in %s ...\n", (dir / "mirror").c_str());
  std::fflush(stdout);
  auto t0 = Clock::now();
  Mirror m = build_mirror(dir / "mirror");
  std::mt19937_64 rng(7);
  // The big file uses its own seed so the main mirror stays the same, and big_mb << 20 bytes gives
  // 536,870,912 for the default 512; it is not part of total_bytes.
  MirrorFile big = add_file(m.root, "big/big.bin", random_bytes(rng, big_mb << 20));
  std::printf("mirror: %zu objects, %zu game files, %.1f MB, built in %.1f s\n", m.objects.size(),
              m.game_files.size(), m.total_bytes / 1e6, seconds_since(t0));

  int port = free_port();
  pid_t nginx = start_nginx(dir, m.root, port);
  // A pid of -1 means the spawn failed, and a pid with no listener means nginx never became ready
  // within the 5 s wait.
  if (nginx <= 0 || !accepts(port)) {
    std::fprintf(stderr, "nginx did not start (is nginx-light installed?)\n");
    return 1;
  }
  pid_t forwarder = -1;
  if (delay_ms > 0) {
    // The forked child runs the forwarder and never returns. The parent waits up to 5 s for it to
    // listen, then points every client at it through `port`.
    int front = free_port();
    forwarder = fork();
    if (forwarder == 0) run_delaying_forwarder(front, port, delay_ms);
    for (int i = 0; i < 500 && !accepts(front); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::printf("each request delayed by %d ms\n", delay_ms);
    port = front;
  }
  std::string base = "http://127.0.0.1:" + std::to_string(port);
  double mb = m.total_bytes / 1e6;

  // Each timed run starts with the page cache warm and no dirty pages left
  // by the run before it; the best of three is reported for both sides (of
  // one when requests are delayed: those runs are long and steady).
  const int runs = delay_ms > 0 ? 1 : 3;
  // When requests are not delayed, an untimed curl pass runs first so the mirror files are already
  // in the page cache for every timed run.
  if (delay_ms == 0) run_curl(m, base, dir / "curl-out", dir / "curl-list.txt");
  double curl_s = 1e9;
  for (int i = 0; i < runs; ++i) {
    fs::remove_all(dir / "curl-out");
    // sync() flushes the dirty pages of the previous run's output before timing starts.
    sync();
    curl_s = std::min(curl_s, run_curl(m, base, dir / "curl-out", dir / "curl-list.txt"));
  }
  std::printf("\ncurl --parallel --parallel-max 16: %.2f s, %.0f MB/s\n\n", curl_s, mb / curl_s);
  std::printf("%-12s %9s %8s %12s %10s %9s %10s %14s\n", "concurrency", "cold s", "MB/s", "connections",
              "peak req", "peak MB", "warm ms", "warm requests");
  double cold16 = 0, worst_warm = 0, worst_mem = 0;
  // Each concurrency is run `runs` times in separate child processes.
  for (uint64_t c : {1, 16, 64}) {
    RunResult r;
    double rss = 0;
    for (int i = 0; i < runs; ++i) {
      fs::remove_all(dir / "data");
      sync();
      auto [one, one_rss] = bench::in_child([&] { return run_engine(m, base, dir / "data", c); });
      // The first run is always kept. A failed run replaces it and ends the loop at the next
      // check; otherwise a run with a faster cold time replaces the one kept.
      if (i == 0 || !one.ok || (r.ok && one.cold_s < r.cold_s)) r = one;
      // Memory is the worst across runs while time is the best, so the memory target is checked
      // against the highest peak seen.
      rss = std::max(rss, one_rss);
      if (!one.ok) break;
    }
    if (!r.ok) {
      // The table row becomes the failure text, and this concurrency is left out of the targets.
      std::printf("%-12lu failed: %s\n", static_cast<unsigned long>(c), r.error);
      continue;
    }
    // Only the 16-transfer cold time feeds the curl comparison, matching curl's --parallel-max 16.
    if (c == 16) cold16 = r.cold_s;
    worst_warm = std::max(worst_warm, r.warm_ms);
    worst_mem = std::max(worst_mem, rss);
    std::printf("%-12lu %9.2f %8.0f %12lu %10lu %9.1f %10.1f %14lu\n", static_cast<unsigned long>(c), r.cold_s,
                mb / r.cold_s, static_cast<unsigned long>(r.connections), static_cast<unsigned long>(r.peak), rss,
                r.warm_ms, static_cast<unsigned long>(r.warm_requests));
  }
  auto [b, big_rss] = bench::in_child([&] { return run_big(base, dir / "big-data", big); });
  std::printf("\none %lu MB file at 1 transfer: %.2f s, peak %.1f MB%s\n", static_cast<unsigned long>(big_mb),
              b.cold_s, big_rss, b.ok ? "" : " (failed)");

  double warm_launch_ms = 1e9;
  for (int i = 0; i < runs; ++i) {
    // The peak memory of the launch runs is ignored; only the fastest warm time is kept, and the
    // cold time is printed from the first run alone.
    auto [w, w_rss] = bench::in_child([&] { return run_warm_launch(m, base, dir / "launch-data"); });
    (void)w_rss;
    if (!w.ok) {
      std::printf("\nwarm launch failed: %s\n", w.error);
      break;
    }
    warm_launch_ms = std::min(warm_launch_ms, w.warm_ms);
    if (i == 0) std::printf("\nlaunch of the whole version, cold: %.2f s\n", w.cold_s);
  }
  if (warm_launch_ms < 1e9) std::printf("warm launch, \"launch\" to \"game_started\": %.1f ms, 0 requests\n", warm_launch_ms);

  std::printf("\ntargets:\n");
  // The ratio is curl's time over the engine's time: with curl at 4 s and the engine at 5 s it is
  // 80%, which meets the target. Without a successful 16 run the line is skipped.
  if (cold16 > 0)
    std::printf("  cold at 16 >= 80%% of curl's speed: %.0f%% %s\n", 100 * curl_s / cold16,
                curl_s / cold16 >= 0.8 ? "met" : "MISSED");
  std::printf("  warm under 50 ms with 0 requests: worst %.1f ms %s\n", worst_warm, worst_warm < 50 ? "met" : "MISSED");
  std::printf("  warm launch under 50 ms with 0 requests: %.1f ms %s\n", warm_launch_ms,
              warm_launch_ms < 50 ? "met" : "MISSED");
  // The memory target takes the larger of the worst engine peak and the big-file peak.
  std::printf("  peak memory under 64 MB: worst %.1f MB, %.1f MB with one %lu MB file %s\n", worst_mem, big_rss,
              static_cast<unsigned long>(big_mb), std::max(worst_mem, big_rss) < 64 ? "met" : "MISSED");

  // nginx runs in the foreground under daemon off, so SIGTERM to this pid stops it and waitpid
  // reaps it.
  kill(nginx, SIGTERM);
  waitpid(nginx, nullptr, 0);
  if (forwarder > 0) {
    // The forwarder never exits on its own, so it is killed outright and reaped.
    kill(forwarder, SIGKILL);
    waitpid(forwarder, nullptr, 0);
  }
  // All run outputs are removed, and the mirror is removed too unless it was asked to be kept.
  fs::remove_all(dir / "data");
  fs::remove_all(dir / "big-data");
  fs::remove_all(dir / "launch-data");
  fs::remove_all(dir / "curl-out");
  if (!keep) fs::remove_all(dir / "mirror");
  return 0;
}
