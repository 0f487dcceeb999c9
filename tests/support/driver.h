// Runs the headless driver (build/bin/core_driver) as its own process: one
// back end per run, as the process-wide state of the C functions demands.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ctx/json.h"

namespace testing_support {

struct DriverRun {
  int exit_code = -1;
  std::vector<std::string> lines;        // every line printed, in order
  std::vector<tolvane::Json> messages;   // the lines parsed

  // The reply to request id, or null when none came.
  tolvane::Json reply(uint64_t id) const;
  // Every event (not a reply) of the given type, in order.
  std::vector<tolvane::Json> events(const std::string& type) const;
};

struct DriverOptions {
  // Service addresses for --endpoints; those left out point at a closed
  // loopback port, never at a real service.
  std::optional<tolvane::Json> endpoints;
  int linger_ms = 50;
  std::map<std::string, std::string> env;  // added to the environment
  // Each command is sent only after the reply to the one before it, so the
  // commands take effect in order; otherwise all are sent at once.
  bool sequential = true;
  // After the last command, input stays open until an event of each of
  // these types has arrived (a game's exit, say); then the run ends as usual.
  std::vector<std::string> wait_for_events;
  // Sent once an event of the given type has arrived, each after the reply
  // to the one before, before waiting for the events above.
  std::optional<std::pair<std::string, std::vector<std::string>>> send_on_event;
  // When set, only an event of that type for which this holds counts (a
  // "log" event with a given line, say).
  std::function<bool(const tolvane::Json&)> send_on_event_if;
  // Sees each message as it arrives, on the test's thread, before the run
  // goes on (to release a stalled fake once some reply is in, say).
  std::function<void(const tolvane::Json&)> on_message;
};

// Sends the command lines (request ids count from 1 in this order) and
// collects the output until the driver exits.
DriverRun run_driver(const std::filesystem::path& data_dir, const std::vector<std::string>& commands,
                     const DriverOptions& options = {});

}  // namespace testing_support
