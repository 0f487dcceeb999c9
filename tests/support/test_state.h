// A CoreState for tests that call the back end's modules directly: a data
// folder, the given service addresses and a real HTTP client.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "ctx/state.h"

namespace testing_support {

// Retry pauses short enough to cost no wall time.
tolvane::HttpConfig quick_http();

// Every service address pointing at a closed port on loopback: a test names
// the services it fakes and never reaches a real one.
tolvane::Endpoints loopback_endpoints();

struct TestStateOptions {
  tolvane::Endpoints endpoints = loopback_endpoints();
  tolvane::HttpConfig http = quick_http();
  tolvane::Settings settings;
};

// Empties the process's event queue and returns its "progress" events in order.
std::vector<tolvane::Json> drain_progress();

// The folders are created.
std::shared_ptr<tolvane::CoreState> make_test_state(const std::filesystem::path& root, TestStateOptions options = {});

}  // namespace testing_support
