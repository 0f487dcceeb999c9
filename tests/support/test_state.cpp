/*
 * Builds a CoreState for module tests from a data folder, fake endpoints and a real HTTP client,
 * with short retry pauses. Setup failures are reported through gtest without stopping, and
 * drain_progress reads the process-wide event queue.
 */
#include "support/test_state.h"

#include "ctx/event_queue.h"

#include <gtest/gtest.h>

namespace testing_support {

tolvane::HttpConfig quick_http() {
  tolvane::HttpConfig config;
  config.retry_pause = std::chrono::milliseconds(1);
  return config;
}

std::vector<tolvane::Json> drain_progress() {
  std::vector<tolvane::Json> out;
  while (auto text = tolvane::pop_event()) {
    tolvane::Json e = tolvane::Json::parse(*text);
    // Events of other types are consumed and dropped.
    if (e["type"] == "progress") out.push_back(e);
  }
  return out;
}

tolvane::Endpoints loopback_endpoints() {
  // Any endpoint a test does not replace fails to connect instead of reaching a real service.
  const std::string closed = "http://127.0.0.1:9/unset";
  tolvane::Endpoints e;
  for (std::string* member : {&e.version_manifest, &e.assets, &e.libraries, &e.java_runtime_index, &e.fabric_meta,
                              &e.modrinth, &e.xbox_user_auth, &e.xsts, &e.minecraft_services}) {
    *member = closed;
  }
  return e;
}

std::shared_ptr<tolvane::CoreState> make_test_state(const std::filesystem::path& root, TestStateOptions options) {
  tolvane::Paths paths = tolvane::Paths::make(root);
  // EXPECT, not ASSERT, because gtest's ASSERT macros need a void function; the state is returned
  // either way.
  EXPECT_TRUE(paths.create_dirs().ok());
  auto client = tolvane::HttpClient::create(options.http);
  EXPECT_TRUE(client.ok());
  return std::make_shared<tolvane::CoreState>(std::move(paths), std::move(client).value(),
                                              std::move(options.endpoints), std::move(options.settings),
                                              tolvane::AccountStore{}, std::vector<tolvane::Instance>{});
}

}  // namespace testing_support
