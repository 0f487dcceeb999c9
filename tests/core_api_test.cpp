// The C functions in one process, in the order a front end meets them. One
// test, because the started back end is process-wide and never stops.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ctx/json.h"
#include "lib/startup.h"
#include "support/temp_dir.h"
#include "support/test_state.h"
#include "tolvane_core.h"

using namespace tolvane;
using testing_support::TempDir;
using testing_support::write_text;

namespace {

// Pulls queued messages until core_poll returns null, parsing each one and handing its string back
// through core_free_string.
std::vector<Json> drain() {
  std::vector<Json> out;
  while (char* s = core_poll()) {
    out.push_back(Json::parse(s));
    core_free_string(s);
  }
  return out;
}

// The static list keeps every message seen across calls, so a reply drained while waiting for
// another id is still found later. After ten seconds it gives null.
Json wait_reply(uint64_t id) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  static std::vector<Json> seen;
  while (std::chrono::steady_clock::now() < until) {
    for (Json& m : drain()) seen.push_back(std::move(m));
    for (const Json& m : seen) {
      if (m["type"] == "response" && m["id"] == id) return m;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return nullptr;
}

}  // namespace

TEST(CoreApi, Lifecycle) {
  // Before any start, polling yields nothing, freeing null is accepted, and a command is refused
  // with id 0 and queues no reply.
  EXPECT_EQ(core_poll(), nullptr);
  core_free_string(nullptr);
  EXPECT_EQ(core_send("{\"cmd\":\"get_state\"}"), 0u);
  EXPECT_EQ(core_poll(), nullptr);

  tolvane::StartupOptions options;
  options.endpoints = testing_support::loopback_endpoints();
  set_startup_options(options);

  TempDir dir;
  write_text(dir / "file", "x");
  std::string below_file = (dir / "file" / "data").string();
  // A data folder below a regular file cannot be created, so the start fails with 1, queues one
  // error toast, and commands stay refused.
  EXPECT_EQ(core_start(below_file.c_str()), 1);
  char* toast = core_poll();
  ASSERT_NE(toast, nullptr);
  std::string text = toast;
  core_free_string(toast);
  EXPECT_TRUE(text.starts_with(R"({"kind":"error","message":"Backend failed to start: creating )")) << text;
  EXPECT_TRUE(text.ends_with(R"(","type":"toast"})")) << text;
  EXPECT_EQ(core_send("{\"cmd\":\"get_state\"}"), 0u);

  std::string data = (dir / "data").string();
  ASSERT_EQ(core_start(data.c_str()), 0);
  // Once started, a second start also returns 0 but changes nothing: the other folder is never
  // made and get_state still reports the first.
  EXPECT_EQ(core_start((dir / "other").string().c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "other"));

  uint64_t first = core_send("{\"cmd\":\"get_state\"}");
  // Accepted commands are numbered from 1 in sending order, so the following ones get 2 and 3.
  EXPECT_EQ(first, 1u);
  Json state = wait_reply(first);
  ASSERT_TRUE(state.is_object());
  EXPECT_EQ(state["ok"], true);
  EXPECT_EQ(state["data"]["data_dir"], data);

  uint64_t null_cmd = core_send(nullptr);
  EXPECT_EQ(null_cmd, 2u);
  Json empty_reply = wait_reply(null_cmd);
  EXPECT_EQ(empty_reply["ok"], false);
  EXPECT_TRUE(empty_reply.contains("error"));

  // Invalid bytes become U+FFFD before parsing: the name comes back replaced.
  uint64_t bad = core_send("{\"cmd\":\"get\xFFstate\"}");
  EXPECT_EQ(bad, 3u);
  EXPECT_EQ(wait_reply(bad)["error"], "unknown command 'get\xEF\xBF\xBDstate'");
}
