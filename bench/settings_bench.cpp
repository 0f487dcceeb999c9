// Settings benchmark: the back end started on a settings.json whose "ui"
// holds many members (the front end's own block, stored and returned as it
// is), timed as the launcher meets it: core_start, the first "get_state",
// then a "save_settings" that sends the settings block back whole.
//
//   settings_bench [--members N] [--dir DIR] [--runs N]
//
// Each run is its own child process, since the back end starts once per
// process; the median of the runs is reported.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "child_run.h"
#include "ctx/json.h"
#include "ctx/paths.h"
#include "tolvane_core.h"

using namespace tolvane;
using Clock = std::chrono::steady_clock;

namespace {

struct RunResult {
  bool ok = false;
  double start_ms = 0;
  double get_state_ms = 0;
  double save_ms = 0;
  char error[256] = {};
};

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// "ui" with `members` members in an order that is not the sorted one, of
// the kinds a front end keeps: numbers, flags, short texts and now and then
// a small object (about 18 bytes a member).
std::string settings_text(size_t members) {
  std::vector<size_t> order(members);
  std::iota(order.begin(), order.end(), size_t{0});
  std::shuffle(order.begin(), order.end(), std::mt19937_64(11));
  std::string out = "{\n  \"ui\": {";
  for (size_t n = 0; n < order.size(); ++n) {
    size_t i = order[n];
    std::string value;
    switch (i % 16) {
      case 0:
        value = "{\"x\": 1, \"y\": 0.5}";
        break;
      case 1:
      case 2:
        value = i % 3 == 0 ? "true" : "false";
        break;
      case 3:
        value = "\"v" + std::to_string(i % 100) + "\"";
        break;
      default:
        value = std::to_string(i % 1000);
    }
    out += n == 0 ? "\n" : ",\n";
    out += "\"m" + std::to_string(i) + "\": " + value;
  }
  out += "\n  }\n}";
  return out;
}

// Polls until the reply to `id` arrives; its text, or empty after 60 s.
std::string wait_reply(uint64_t id) {
  const std::string want = "\"id\":" + std::to_string(id) + ",";
  auto deadline = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < deadline) {
    char* msg = core_poll();
    if (!msg) {
      usleep(100);
      continue;
    }
    std::string text(msg);
    core_free_string(msg);
    if (text.find("\"type\":\"response\"") != std::string::npos &&
        text.find(want) != std::string::npos)
      return text;
  }
  return "";
}

RunResult run_once(const fs::path& data) {
  RunResult out;
  auto fail = [&](const std::string& why) {
    std::snprintf(out.error, sizeof out.error, "%s", why.c_str());
    return out;
  };
  auto t0 = Clock::now();
  if (core_start(data.string().c_str()) != 0) return fail("core_start failed");
  out.start_ms = ms_since(t0);

  auto t1 = Clock::now();
  std::string state = wait_reply(core_send(R"({"cmd":"get_state"})"));
  out.get_state_ms = ms_since(t1);
  auto reply = parse_json(state);
  if (!reply || !reply->value("ok", false)) return fail("get_state: " + state.substr(0, 200));

  // The front end sends its whole settings block back.
  Json save = {{"cmd", "save_settings"}, {"settings", (*reply)["data"]["settings"]}};
  std::string save_text = compact_text(save);
  auto t2 = Clock::now();
  std::string saved = wait_reply(core_send(save_text.c_str()));
  out.save_ms = ms_since(t2);
  if (saved.find("\"ok\":true") == std::string::npos)
    return fail("save_settings: " + saved.substr(0, 200));
  out.ok = true;
  return out;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  fs::path dir = "/tmp/tolvane-settings-bench";
  size_t members = 100000;
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (a == "--members" && i + 1 < argc) {
      members = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: settings_bench [--members N] [--dir DIR] [--runs N]\n");
      return 2;
    }
  }
  fs::path data = dir / "data";
  fs::remove_all(data);
  fs::create_directories(data);
  std::string text = settings_text(members);
  std::ofstream(data / "settings.json", std::ios::binary)
      .write(text.data(), std::streamsize(text.size()));
  std::printf("settings.json: \"ui\" of %zu members, %.1f MB; %d runs, medians\n", members,
              text.size() / 1e6, runs);

  std::vector<double> start, get_state, save;
  for (int i = 0; i < runs; ++i) {
    RunResult r = bench::in_child([&] { return run_once(data); }).first;
    if (!r.ok) {
      std::printf("run %d failed: %s\n", i + 1, r.error);
      return 1;
    }
    start.push_back(r.start_ms);
    get_state.push_back(r.get_state_ms);
    save.push_back(r.save_ms);
  }
  std::vector<double> launcher_start(start.size());
  for (size_t i = 0; i < start.size(); ++i) launcher_start[i] = start[i] + get_state[i];
  std::printf("core_start                 %9.1f ms\n", median(start));
  std::printf("first get_state            %9.1f ms\n", median(get_state));
  std::printf("start-up (both)            %9.1f ms   (target: under 100 ms at 100,000 members)\n",
              median(launcher_start));
  std::printf("save_settings, whole block %9.1f ms\n", median(save));
  return 0;
}
