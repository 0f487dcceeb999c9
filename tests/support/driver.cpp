/*
 * Runs the headless driver once per call. run_driver writes an endpoints file into a temporary
 * folder, starts the driver through ChildIo and sends the command lines. It reads the output lines
 * into DriverRun and parses each one as JSON. DriverOptions sets how reading and sending take
 * turns: waiting for each reply, for a trigger event, or for awaited events. Closing input and
 * then reading all the output lets the driver exit before its code is collected.
 */
#include "support/driver.h"

#include <gtest/gtest.h>

#include "ctx/paths.h"
#include "support/child_io.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

namespace testing_support {

using tolvane::Json;

// Scans in arrival order and returns the first response whose id matches; id 0 also matches a
// response with no id.
Json DriverRun::reply(uint64_t id) const {
  for (const Json& m : messages) {
    if (m.value("type", "") == "response" && m.value("id", uint64_t{0}) == id) return m;
  }
  return nullptr;
}

std::vector<Json> DriverRun::events(const std::string& type) const {
  std::vector<Json> out;
  for (const Json& m : messages) {
    if (m.value("type", "") == type) out.push_back(m);
  }
  return out;
}

DriverRun run_driver(const std::filesystem::path& data_dir, const std::vector<std::string>& commands,
                     const DriverOptions& options) {
  TempDir io;
  DriverRun run;

  // Tests never reach a real service: every address a test leaves unset
  // points at a closed port on loopback.
  tolvane::Endpoints closed = loopback_endpoints();
  Json endpoints = {{"version_manifest", closed.version_manifest}, {"assets", closed.assets},
                    {"libraries", closed.libraries},       {"java_runtime_index", closed.java_runtime_index},
                    {"fabric_meta", closed.fabric_meta},   {"modrinth", closed.modrinth},
                    {"xbox_user_auth", closed.xbox_user_auth}, {"xsts", closed.xsts},
                    {"minecraft_services", closed.minecraft_services}};
  if (options.endpoints) endpoints.update(*options.endpoints);
  write_text(io / "endpoints.json", endpoints.dump());

  ChildCommand command;
  command.program = CORE_DRIVER_PATH;
  command.args = {tolvane::display(data_dir), "--linger-ms", std::to_string(options.linger_ms), "--endpoints",
                  tolvane::display(io / "endpoints.json")};
  command.env = options.env;
  auto started = ChildIo::start(command);
  // A failed start marks the test failed and returns an empty run with exit_code -1.
  if (!started.ok()) {
    ADD_FAILURE() << started.error().text();
    return run;
  }
  ChildIo& driver = **started;

  auto read_line = [&]() -> bool {
    std::optional<std::string> line = driver.read_line();
    if (!line) return false;
    // With exceptions off, a line that is not JSON is stored as a discarded value, while lines
    // keeps its raw text.
    run.messages.push_back(Json::parse(*line, nullptr, false));
    run.lines.push_back(std::move(*line));
    if (options.on_message) options.on_message(run.messages.back());
    return true;
  };
  auto send = [&](const std::string& line) { driver.write(line + "\n"); };
  uint64_t id = 0;
  for (const std::string& c : commands) {
    send(c);
    // Counted here to match the driver's numbering from 1, so the third command's reply is
    // reply(3).
    ++id;
    if (!options.sequential) continue;
    // Stops when the reply arrives or the output ends, so a driver that exits early does not hang
    // the loop.
    while (run.reply(id).is_null() && read_line()) {
    }
  }
  auto seen = [&](const std::string& type) { return !run.events(type).empty(); };
  // True once any event of the configured type passes send_on_event_if, or as soon as one arrives
  // when no filter is set.
  auto triggered = [&] {
    for (const Json& e : run.events(options.send_on_event->first)) {
      if (!options.send_on_event_if || options.send_on_event_if(e)) return true;
    }
    return false;
  };
  if (options.send_on_event) {
    while (!triggered() && read_line()) {
    }
    for (const std::string& c : options.send_on_event->second) {
      send(c);
      ++id;
      // These commands continue the id count and each waits for its reply, even when sequential is
      // false.
      while (run.reply(id).is_null() && read_line()) {
      }
    }
  }
  for (const std::string& type : options.wait_for_events) {
    while (!seen(type) && read_line()) {
    }
  }
  // Closing input tells the driver no more commands come; reading to the end first keeps wait from
  // blocking on a full output pipe.
  driver.close_input();
  while (read_line()) {
  }
  run.exit_code = driver.wait();
  return run;
}

}  // namespace testing_support
