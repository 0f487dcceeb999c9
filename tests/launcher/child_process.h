// Programs the launcher's process tests start: argument vectors, an
// environment with changes, output to files, waits with a deadline (a
// guard against a hang, never a measure of speed).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace proc {

// Test binaries whose scenarios each run in a process of their own: when
// the variable names a scenario of the table, it is registered alone as
// "Scenario.<name>" and the filter set to it.
enum class ScenarioPick { None, Registered, Unknown };
ScenarioPick pick_scenario(const char* variable, const std::map<std::string, void (*)()>& scenarios);
// The main of such a binary: a picked scenario runs alone, and the process
// then ends without running static destructors (the threads of a fake
// service or of the back end may still run under them); without a pick,
// every test runs.
int scenario_main(int argc, char** argv, const char* variable,
                  const std::map<std::string, void (*)()>& scenarios);
// Runs one scenario of this binary again on a display of its own
// (`xvfb-run -a`), with LAUNCHER_TEST_DIR a fresh folder named after `tag`
// that is removed when the scenario passed. Two displays started at once
// may pick the same free number; the one that loses is tried again. Fails
// the calling test when the scenario failed.
void run_on_display(const char* variable, const std::string& tag, const std::string& name,
                    std::chrono::milliseconds limit);

struct Options {
  std::vector<std::string> argv;  // argv[0] is looked up in PATH
  // Changes to this process's environment; nullopt removes the variable.
  std::map<std::string, std::optional<std::string>> env;
  std::filesystem::path out, err;  // empty: the null device
};

class Child {
 public:
  explicit Child(const Options& options);
  ~Child();  // kills and reaps a child still running
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Waits until the child ends or the limit passes; its exit code, 128 + n
  // for death by signal n, or nothing when it still runs.
  std::optional<int> wait(std::chrono::milliseconds limit);
  void signal(int sig);

 private:
  pid_t pid_ = -1;
  std::optional<int> code_;
};

struct Ran {
  int code = -1;  // -1: did not start or did not end in time
  std::string out, err;
};

// Runs to the end within the limit, collecting both streams.
Ran run(const Options& options, std::chrono::milliseconds limit = std::chrono::seconds(60));

std::string readFile(const std::filesystem::path& file);

// Checks the condition every 20 ms until it holds or the limit passes.
template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace proc
