#include "support/driver.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstring>
#include <sstream>

#include "support/temp_dir.h"
#include "support/test_state.h"

extern char** environ;

namespace testing_support {

using tolvane::Json;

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

  std::vector<std::string> args = {CORE_DRIVER_PATH, data_dir.string(), "--linger-ms",
                                   std::to_string(options.linger_ms)};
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
  args.push_back("--endpoints");
  args.push_back((io / "endpoints.json").string());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string key = entry.substr(0, entry.find('='));
    if (!options.env.contains(key)) env_strings.push_back(entry);
  }
  for (auto& [k, v] : options.env) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  int to_child[2], from_child[2];
  DriverRun run;
  if (pipe(to_child) != 0 || pipe(from_child) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
  posix_spawn_file_actions_addclose(&actions, to_child[1]);
  posix_spawn_file_actions_addclose(&actions, from_child[0]);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(to_child[0]);
  close(from_child[1]);
  if (spawned != 0) {
    close(to_child[1]);
    close(from_child[0]);
    return run;
  }

  FILE* out = fdopen(from_child[0], "r");
  auto read_line = [&]() -> bool {
    char* buf = nullptr;
    size_t cap = 0;
    ssize_t n = getline(&buf, &cap, out);
    if (n < 0) {
      free(buf);
      return false;
    }
    std::string line(buf, static_cast<size_t>(n));
    free(buf);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    run.lines.push_back(line);
    run.messages.push_back(Json::parse(line, nullptr, false));
    return true;
  };
  auto send = [&](const std::string& line) {
    std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = write(to_child[1], text.data() + done, text.size() - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  };
  uint64_t id = 0;
  for (const std::string& c : commands) {
    send(c);
    ++id;
    if (!options.sequential) continue;
    while (run.reply(id).is_null() && read_line()) {
    }
  }
  auto seen = [&](const std::string& type) { return !run.events(type).empty(); };
  if (options.send_on_event) {
    while (!seen(options.send_on_event->first) && read_line()) {
    }
    for (const std::string& c : options.send_on_event->second) {
      send(c);
      ++id;
      while (run.reply(id).is_null() && read_line()) {
      }
    }
  }
  for (const std::string& type : options.wait_for_events) {
    while (!seen(type) && read_line()) {
    }
  }
  close(to_child[1]);
  while (read_line()) {
  }
  fclose(out);
  int status = 0;
  waitpid(pid, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace testing_support
