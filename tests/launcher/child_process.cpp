/*
 * Starts and watches child processes for the launcher's tests, and lets one test binary run a
 * single scenario in a process of its own. Child spawns with posix_spawnp, with stdin read from
 * /dev/null and stdout and stderr sent to files; argv[0] is looked up in a PATH given among the
 * environment changes. wait polls waitpid and caches the exit code, so later waits, signal and the
 * destructor treat the child as ended. run wraps Child with temporary output files of its own and
 * reads them back. pick_scenario and scenario_main choose a scenario from an environment variable,
 * and run_on_display starts this same binary again under xvfb-run with that variable set.
 */
#include "child_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace proc {

// An unset variable means a normal run of every test. An unknown name is reported on stderr and
// returns Unknown. A known name is registered through a factory that wraps its function pointer in
// a small Test subclass, and the filter then limits the run to that one test.
ScenarioPick pick_scenario(const char* variable, const std::map<std::string, void (*)()>& scenarios) {
  const char* name = std::getenv(variable);
  if (!name) return ScenarioPick::None;
  const auto it = scenarios.find(name);
  if (it == scenarios.end()) {
    std::fprintf(stderr, "no scenario %s\n", name);
    return ScenarioPick::Unknown;
  }
  ::testing::RegisterTest("Scenario", name, nullptr, nullptr, __FILE__, __LINE__,
                          [fn = it->second]() -> ::testing::Test* {
                            struct Run : ::testing::Test {
                              void (*fn)();
                              explicit Run(void (*f)()) : fn(f) {}
                              void TestBody() override { fn(); }
                            };
                            return new Run(fn);
                          });
  ::testing::GTEST_FLAG(filter) = "Scenario.*";
  return ScenarioPick::Registered;
}

int scenario_main(int argc, char** argv, const char* variable,
                  const std::map<std::string, void (*)()>& scenarios) {
  ::testing::InitGoogleTest(&argc, argv);
  // InitGoogleTest has already parsed the command line at this point, so the "Scenario.*" filter
  // set inside pick_scenario replaces any filter given there.
  switch (pick_scenario(variable, scenarios)) {
    case ScenarioPick::Unknown:
      // Exit code 2 means the variable named no scenario of the table, and no test ran.
      return 2;
    case ScenarioPick::Registered: {
      const int result = RUN_ALL_TESTS();
      // quick_exit does not flush stdio streams the way exit does, so they are flushed here first
      // to keep gtest's summary, which run_on_display looks for.
      std::fflush(nullptr);
      std::quick_exit(result);
    }
    case ScenarioPick::None:
      break;
  }
  return RUN_ALL_TESTS();
}

void run_on_display(const char* variable, const std::string& tag, const std::string& name,
                    std::chrono::milliseconds limit) {
  namespace fs = std::filesystem;
  // The folder name holds the tag, the scenario name and this process's pid, so runs of the same
  // scenario from different processes get different folders. A leftover folder from an earlier run
  // is removed first.
  const fs::path dir = fs::temp_directory_path() /
                       ("launcher-" + tag + "-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  Options o;
  // -noreset: the server would otherwise reset whenever its last client
  // left (an xdotool call), dropping a twin that was still connecting.
  o.argv = {"xvfb-run", "-a", "-s", "-screen 0 1600x1000x24 -noreset",
            fs::read_symlink("/proc/self/exe").string()};
  o.env = {{variable, name}, {"LAUNCHER_TEST_DIR", dir.string()}};
  Ran ran;
  // At most three attempts are made, and only the Xvfb start failure leads to another one; any
  // other result is checked at once.
  for (int attempt = 0; attempt < 3; ++attempt) {
    ran = run(o, limit);
    if (ran.err.find("Xvfb failed to start") == std::string::npos) break;
  }
  EXPECT_EQ(ran.code, 0) << ran.out << ran.err;
  // The scenario passes only with exit code 0 together with gtest's line for exactly one passed
  // test in its output.
  EXPECT_NE(ran.out.find("[  PASSED  ] 1 test."), std::string::npos) << ran.out << ran.err;
  // When the scenario failed, the folder stays in place along with the test failure.
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}
namespace {

// Copies this process's environment but leaves out every variable named in changes, then appends
// the changed ones that have a value. A nullopt therefore removes the variable. Unchanged entries
// come first, followed by changed ones in map order.
std::vector<std::string> environmentWith(
    const std::map<std::string, std::optional<std::string>>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (!changes.count(name)) env.push_back(entry);
  }
  for (const auto& [name, value] : changes)
    if (value) env.push_back(name + "=" + *value);
  return env;
}

// The pointers point into the strings' own buffers and end with the null that exec-style calls
// need. They stay valid only while `strings` lives unchanged.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

Child::Child(const Options& options) {
  std::vector<std::string> args = options.argv;
  std::vector<std::string> env = environmentWith(options.env);
  std::vector<char*> argv = pointers(args), envp = pointers(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Output files are created or truncated with mode 0644, and every descriptor from 3 upward is
  // closed, so the child gets only these three.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const std::string out = options.out.empty() ? "/dev/null" : options.out.string();
  const std::string err = options.err.empty() ? "/dev/null" : options.err.string();
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // The program's PATH is the one of the environment it gets.
  std::string program = args[0];
  // posix_spawnp would search this process's PATH. When the changes set a new PATH and argv[0] has
  // no slash, the first directory of that PATH holding an executable file of that name is used.
  // With no match, the bare name is kept.
  for (const auto& [name, value] : options.env) {
    if (name != "PATH" || !value || program.find('/') != std::string::npos) continue;
    std::stringstream dirs(*value);
    for (std::string dir; std::getline(dirs, dir, ':');) {
      if (access((dir + "/" + program).c_str(), X_OK) == 0) {
        program = dir + "/" + program;
        break;
      }
    }
  }
  pid_t pid = 0;
  // When the spawn fails, pid_ stays -1, so started() is false and wait returns nothing.
  if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0)
    pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
}

Child::~Child() {
  // Only a child whose exit has not been seen is killed. It is then reaped within 10 s.
  if (pid_ > 0 && !code_) {
    kill(pid_, SIGKILL);
    wait(std::chrono::seconds(10));
  }
}

std::optional<int> Child::wait(std::chrono::milliseconds limit) {
  // A cached code is returned without calling waitpid again, and a child that never started gives
  // nullopt.
  if (code_ || pid_ <= 0) return code_;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // A child killed by SIGKILL (signal 9), for example, reports 128 + 9 = 137.
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return code_;
    }
    // EINTR just leads to another poll; any other waitpid error gives up at once with nullopt.
    if (r < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void Child::signal(int sig) {
  if (pid_ > 0 && !code_) kill(pid_, sig);
}

std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Ran run(const Options& options, std::chrono::milliseconds limit) {
  // The counter keeps file names apart within this process, and the pid keeps them apart between
  // processes.
  static int serial = 0;
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() /
      ("launcher-run-" + std::to_string(getpid()) + "-" + std::to_string(++serial));
  Options o = options;
  o.out = base.string() + ".out";
  o.err = base.string() + ".err";
  Ran ran;
  {
    Child child(o);
    if (child.started()) {
      if (auto code = child.wait(limit)) ran.code = *code;
    }
  }
  ran.out = readFile(o.out);
  ran.err = readFile(o.err);
  std::filesystem::remove(o.out);
  std::filesystem::remove(o.err);
  return ran;
}

}  // namespace proc
