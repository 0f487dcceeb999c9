// The game process: /bin/sh stands in for Java. Every wait is for a
// condition (an event, the end of a process, a reader on a named pipe);
// eventually's patience only bounds a wait that would otherwise never end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "ctx/event_queue.h"
#include "launch/game.h"
#include "lib/commands.h"
#include "lib/router.h"
#include "support/eventually.h"
#include "support/start_gate.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

using namespace tolvane;
using testing_support::TempDir;

namespace {

constexpr char kToken[] = "tok-Secret.42";
constexpr uint64_t kEarlierPlayTime = 1000;

using testing_support::eventually;

// True once the child has been collected (by the watcher): the probe leaves
// an uncollected child as it is and signals nothing.
bool collected(uint32_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 &&
         errno == ECHILD;
}

Json launcher_log(const std::string& id, const std::string& line) {
  return {{"type", "log"}, {"instance", id}, {"stream", "launcher"}, {"line", line}};
}

class GameProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing_support::make_test_state(dir.path());
    instance.id = "game-instance";
    instance.name = "My World";
    instance.game_version = "1.20.1";
    instance.loader = "vanilla";
    instance.created_at = 1;
    instance.play_time_secs = kEarlierPlayTime;
    ASSERT_TRUE(save_instance(state->paths, instance).ok());
    state->instances.with([&](std::vector<Instance>& list) { list.push_back(instance); });
    game_dir = dir.path() / "instances" / instance.id / "minecraft";
    while (pop_event()) {
    }
  }

  // The watcher uses the state until its last event: no test leaves a game behind.
  void TearDown() override {
    if (!started || exited()) return;
    (void)kill_instance(*state, instance.id);
    wait_for_exit();
  }

  GameStart game(const std::string& script, const std::string& token = kToken) {
    GameStart start;
    start.java = "/bin/sh";
    start.arguments = {"-c", script};
    start.game_dir = game_dir;
    start.instance = instance;
    start.version_id = "1.20.1-custom";
    start.player_name = "Steve";
    start.access_token = token;
    return start;
  }

  uint32_t start(const std::string& script, const std::string& token = kToken) {
    seen.clear();
    Result<std::optional<uint32_t>> pid = start_game(*state, game(script, token));
    EXPECT_TRUE(pid.ok()) << pid.error().text();
    if (!pid.ok() || !pid.value()) return 0;
    started = true;
    return **pid;
  }

  // Moves this instance's queued events into `seen`; "instances_changed"
  // names no instance and is kept too.
  void collect() {
    while (std::optional<std::string> text = pop_event()) {
      texts.push_back(*text);
      Json e = Json::parse(*text);
      bool mine = e["type"] == "instances_changed" ||
                  (e.contains("instance") && e["instance"] == instance.id) ||
                  (e.contains("task") && e["task"] == instance.id);
      if (mine) seen.push_back(std::move(e));
    }
  }

  bool exited() {
    collect();
    for (const Json& e : seen) {
      if (e["type"] == "game_exit") return true;
    }
    return false;
  }

  Json wait_for_exit() {
    EXPECT_TRUE(eventually([&] { return exited(); })) << "no game_exit";
    for (const Json& e : seen) {
      if (e["type"] == "game_exit") return e;
    }
    return nullptr;
  }

  std::vector<std::string> lines(const std::string& stream) {
    collect();
    std::vector<std::string> out;
    for (const Json& e : seen) {
      if (e["type"] == "log" && e["stream"] == stream) out.push_back(e["line"]);
    }
    return out;
  }

  // The game's end and its output: the pumps may still deliver after game_exit.
  void wait_for_end_and_output(size_t stdout_lines, size_t stderr_lines) {
    ASSERT_TRUE(eventually([&] {
      return exited() && lines("stdout").size() >= stdout_lines &&
             lines("stderr").size() >= stderr_lines;
    }));
  }

  // Everything but the game's own output, in queue order.
  std::vector<Json> launcher_events() {
    collect();
    std::vector<Json> out;
    for (const Json& e : seen) {
      if (e["type"] == "log" && e["stream"] != "launcher") continue;
      out.push_back(e);
    }
    return out;
  }

  Instance stored() {
    return state->instances.with(
        [&](std::vector<Instance>& list) { return *find_instance_mut(list, instance.id); });
  }

  // A named pipe in the game folder: a game running `read x < gate` blocks
  // until release_gate() has opened and closed the writing end.
  void make_gate() {
    fs::create_directories(game_dir);
    ASSERT_EQ(mkfifo((game_dir / "gate").c_str(), 0600), 0);
  }
  void release_gate() {
    int fd = -1;
    // Opening without blocking succeeds once the game holds the reading end.
    ASSERT_TRUE(eventually([&] {
      fd = open((game_dir / "gate").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      return fd >= 0;
    }));
    close(fd);
  }

  TempDir dir;
  std::shared_ptr<CoreState> state;
  Instance instance;
  fs::path game_dir;
  bool started = false;
  std::vector<Json> seen;
  std::vector<std::string> texts;  // every queued text, for the token check
};

TEST_F(GameProcess, ReportsStartOutputAndExitInOrder) {
  uint32_t pid = start(R"(printf 'first line\n'
printf 'warn line\n' >&2
printf 'token tok-Secret.42 here\n'
printf 'abc\r\n'
printf '\r\n'
printf 'bad \377 byte\n'
printf 'err last\n' >&2
printf 'no line feed at the end')");
  ASSERT_NE(pid, 0u);
  wait_for_end_and_output(6, 2);

  const std::string& id = instance.id;
  EXPECT_EQ(launcher_events(),
            (std::vector<Json>{
                {{"type", "progress"},
                 {"task", id},
                 {"stage", "Starting game"},
                 {"current", 0},
                 {"total", 0}},
                launcher_log(id, "Launching My World (1.20.1-custom) as Steve with /bin/sh"),
                {{"type", "instances_changed"}},
                {{"type", "game_started"}, {"instance", id}, {"pid", pid}},
                {{"type", "instances_changed"}},
                launcher_log(id, "Game exited with code 0"),
                {{"type", "game_exit"}, {"instance", id}, {"code", 0}, {"crashed", false}},
            }));
  EXPECT_EQ(lines("stdout"),
            (std::vector<std::string>{"first line", "token <access token> here", "abc", "",
                                      "bad \xEF\xBF\xBD byte", "no line feed at the end"}));
  EXPECT_EQ(lines("stderr"), (std::vector<std::string>{"warn line", "err last"}));
  // The token was in the argument list; no event carries it.
  for (const std::string& text : texts) EXPECT_EQ(text.find(kToken), std::string::npos) << text;
}

TEST_F(GameProcess, SendsEachLineDecodedTrimmedAndMasked) {
  struct Row {
    const char* name;
    const char* token;
    const char* script;
    std::string line;
  };
  const Row rows[] = {
      {"line feed ends the line", "T0K", R"(printf 'abc\n')", "abc"},
      {"carriage return and line feed removed", "T0K", R"(printf 'abc\r\n')", "abc"},
      {"every trailing return removed", "T0K", R"(printf 'abc\r\r\n')", "abc"},
      {"inner carriage return kept", "T0K", R"(printf 'a\rb\n')", "a\rb"},
      {"a bare line end is sent as an empty line", "T0K", R"(printf '\r\n')", ""},
      {"token masked at each occurrence", "T0K", R"(printf 'x T0K y T0K\n')",
       "x <access token> y <access token>"},
      {"masking never overlaps", "aa", R"(printf 'aaa\n')", "<access token>a"},
      {"empty token masks nothing", "", R"(printf 'x T0K\n')", "x T0K"},
      {"invalid UTF-8 becomes U+FFFD", "T0K", R"(printf '\377ok\n')", "\xEF\xBF\xBDok"},
      {"last line without a line feed", "T0K", R"(printf 'tail')", "tail"},
      {"a line longer than one read stays whole", "T0K",
       R"(head -c 20000 /dev/zero | tr '\0' x; echo)", std::string(20000, 'x')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(start(row.script, row.token), 0u);
    wait_for_end_and_output(1, 0);
    EXPECT_EQ(lines("stdout"), (std::vector<std::string>{row.line}));
  }
}

TEST_F(GameProcess, ReportsExitCodeAndCrash) {
  struct Row {
    const char* name;
    const char* script;
    int code;
    bool crashed;
  };
  const Row rows[] = {
      {"clean exit", "exit 0", 0, false},
      {"error exit", "exit 1", 1, true},
      {"highest exit code", "exit 255", 255, true},
      {"ended by SIGTERM: 128 + 15", "kill -TERM $$", 143, true},
      {"ended by SIGKILL: 128 + 9", "kill -KILL $$", 137, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(start(row.script), 0u);
    Json end = wait_for_exit();
    EXPECT_EQ(end, (Json{{"type", "game_exit"},
                         {"instance", instance.id},
                         {"code", row.code},
                         {"crashed", row.crashed}}));
    std::vector<Json> events = launcher_events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2],
              launcher_log(instance.id, "Game exited with code " + std::to_string(row.code)));
  }
}

TEST_F(GameProcess, KillEndsTheGameAtOnce) {
  uint32_t pid = start("echo ready; exec sleep 1000");
  ASSERT_NE(pid, 0u);
  ASSERT_TRUE(eventually([&] { return !lines("stdout").empty(); }));
  bool recorded = state->running.with([&](std::unordered_map<std::string, RunningGame>& map) {
    auto it = map.find(instance.id);
    return it != map.end() && it->second.kill && it->second.pid == pid &&
           static_cast<int64_t>(it->second.started_at) == stored().last_played;
  });
  EXPECT_TRUE(recorded);

  EXPECT_TRUE(kill_instance(*state, instance.id).ok());
  Status again = kill_instance(*state, instance.id);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().text(), "Instance isn't running");

  Json end = wait_for_exit();
  EXPECT_EQ(end, (Json{{"type", "game_exit"},
                       {"instance", instance.id},
                       {"code", nullptr},
                       {"crashed", false}}));
  std::vector<Json> events = launcher_events();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[events.size() - 3], (Json{{"type", "instances_changed"}}));
  EXPECT_EQ(events[events.size() - 2], launcher_log(instance.id, "Game exited with code killed"));
  EXPECT_TRUE(collected(pid));
  EXPECT_TRUE(state->running.with([](auto& map) { return map.empty(); }));
  Status after = kill_instance(*state, instance.id);
  ASSERT_FALSE(after.ok());
  EXPECT_EQ(after.error().text(), "Instance isn't running");
}

TEST_F(GameProcess, KillCommand) {
  Result<Json> missing = cmd_kill(*state, Json::object());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "missing argument 'id'");
  Result<Json> idle = cmd_kill(*state, {{"id", instance.id}});
  ASSERT_FALSE(idle.ok());
  EXPECT_EQ(idle.error().text(), "Instance isn't running");

  ASSERT_NE(start("echo ready; exec sleep 1000"), 0u);
  Result<Json> killed = cmd_kill(*state, {{"id", instance.id}});
  ASSERT_TRUE(killed.ok()) << killed.error().text();
  EXPECT_EQ(killed.value(), Json(nullptr));
  EXPECT_EQ(wait_for_exit()["code"], Json(nullptr));
}

// The window between the watcher seeing the end and removing the entry: the
// test holds the running-map lock, so the watcher stops right before removing.
TEST_F(GameProcess, KillAfterTheEndWasSeenAnswersGameAlreadyExited) {
  make_gate();
  uint32_t pid = start("read x < gate; exit 0");
  ASSERT_NE(pid, 0u);
  std::optional<KillSender> sender =
      state->running.with([&](std::unordered_map<std::string, RunningGame>& map) {
        std::optional<KillSender> taken = std::move(map.at(instance.id).kill);
        map.at(instance.id).kill.reset();
        release_gate();
        // Collected: the watcher stopped listening before it collected the game.
        EXPECT_TRUE(eventually([&] { return collected(pid); }));
        return taken;
      });
  ASSERT_TRUE(sender.has_value());
  Status late = send_kill(std::move(*sender));
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error().text(), "Game already exited.");
  EXPECT_EQ(
      wait_for_exit(),
      (Json{{"type", "game_exit"}, {"instance", instance.id}, {"code", 0}, {"crashed", false}}));
}

TEST_F(GameProcess, DroppedKillSignalEndsTheGame) {
  ASSERT_NE(start("echo ready; exec sleep 1000"), 0u);
  state->running.with(
      [&](std::unordered_map<std::string, RunningGame>& map) { map.erase(instance.id); });
  EXPECT_EQ(wait_for_exit()["code"], Json(nullptr));
}

TEST_F(GameProcess, AddsPlayTimeAndSavesTheInstance) {
  make_gate();
  uint64_t total = kEarlierPlayTime;
  for (int launch = 1; launch <= 2; ++launch) {
    SCOPED_TRACE("launch " + std::to_string(launch));
    uint64_t before = unix_now();
    ASSERT_NE(start("read x < gate; exit 0"), 0u);
    int64_t started_at = stored().last_played;
    EXPECT_GE(started_at, static_cast<int64_t>(before));
    // The game ends only once a second has passed since its start, so this
    // launch adds at least one second.
    ASSERT_TRUE(eventually([&] { return static_cast<int64_t>(unix_now()) > started_at; }));
    release_gate();
    wait_for_exit();
    uint64_t after = unix_now();

    Instance now = stored();
    EXPECT_EQ(now.last_played, started_at);
    EXPECT_GE(now.play_time_secs, total + 1);
    EXPECT_LE(now.play_time_secs, total + (after - static_cast<uint64_t>(started_at)));
    total = now.play_time_secs;
    Result<Instance> saved = instance_from_text(
        testing_support::read_text(dir.path() / "instances" / instance.id / "instance.json"));
    ASSERT_TRUE(saved.ok()) << saved.error().text();
    EXPECT_EQ(saved.value(), now);
  }
}

TEST_F(GameProcess, DeletedInstanceStillReportsTheEnd) {
  make_gate();
  ASSERT_NE(start("read x < gate; exit 3"), 0u);
  state->instances.with(
      [&](std::vector<Instance>& list) { remove_instance_record(list, instance.id); });
  release_gate();
  EXPECT_EQ(
      wait_for_exit(),
      (Json{{"type", "game_exit"}, {"instance", instance.id}, {"code", 3}, {"crashed", true}}));
  std::vector<Json> events = launcher_events();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[events.size() - 3], (Json{{"type", "instances_changed"}}));
  EXPECT_TRUE(state->instances.with([](std::vector<Instance>& list) { return list.empty(); }));
}

// The play-time save of a game that ended as its instance was deleted made
// the folder and instance.json again, so the instance came back at the next
// start. "delete_instance" passes its running check once the watcher has
// dropped the game; here the watcher's save waits at the instances lock
// while the deletion starts, then both go on in whichever order.
TEST_F(GameProcess, PlayTimeOfAnInstanceBeingDeletedNeverBringsItBack) {
  make_gate();
  ASSERT_NE(start("read x < gate; exit 0"), 0u);
  testing_support::StartGate locked(2), unlock(2);
  std::thread holder([&] {
    state->instances.with([&](std::vector<Instance>&) {
      locked.arrive_and_wait();
      unlock.arrive_and_wait();
    });
  });
  locked.arrive_and_wait();
  release_gate();
  bool dropped = eventually(
      [&] { return !state->running.with([&](auto& map) { return map.contains(instance.id); }); });
  EXPECT_TRUE(dropped) << "the watcher never dropped the game";
  Result<Json> deleted = Error("never ran");
  std::thread deleter([&] { deleted = handle_command(*state, "delete_instance", Json{{"id", instance.id}}); });
  // The lock is let go whatever happened, or the watcher would wait for ever.
  unlock.arrive_and_wait();
  holder.join();
  deleter.join();
  ASSERT_TRUE(dropped);
  wait_for_exit();

  EXPECT_TRUE(deleted.ok()) << deleted.error().text();
  EXPECT_FALSE(fs::exists(dir.path() / "instances" / instance.id));
  EXPECT_TRUE(scan_instances(state->paths.instances).empty());
  EXPECT_TRUE(state->instances.with([](std::vector<Instance>& list) { return list.empty(); }));
}

// A folder copied or renamed by hand: instances/abc holds the record of this
// instance, which is listed under its id. The start and the play time are
// saved to instances/<id>, and abc is left as it was.
TEST_F(GameProcess, StampsOfARecordInAFolderOfAnotherNameGoUnderItsId) {
  const fs::path copy = dir.path() / "instances" / "abc";
  fs::rename(state->paths.instances / instance.id, copy);
  const std::string copied = testing_support::read_text(copy / "instance.json");
  const fs::path saved_file = state->paths.instances / instance.id / "instance.json";
  game_dir = copy / "minecraft";
  make_gate();
  ASSERT_NE(start("read x < gate; exit 0"), 0u);

  auto saved = instance_from_text(testing_support::read_text(saved_file));
  ASSERT_TRUE(saved.ok()) << "the start is not written to instances/<id>";
  EXPECT_GT(saved->last_played, 0);
  EXPECT_EQ(*saved, stored());
  EXPECT_EQ(saved->play_time_secs, kEarlierPlayTime);

  release_gate();
  wait_for_exit();
  saved = instance_from_text(testing_support::read_text(saved_file));
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(*saved, stored()) << "the play time is not written to instances/<id>";
  EXPECT_GE(saved->play_time_secs, kEarlierPlayTime);
  EXPECT_EQ(testing_support::read_text(copy / "instance.json"), copied);
}

TEST_F(GameProcess, StartFailureNamesTheProgram) {
  testing_support::write_text(dir / "java-text", "not a program");
  fs::permissions(dir / "java-text", fs::perms::owner_read | fs::perms::owner_write);
  struct Row {
    const char* name;
    fs::path java;
    fs::path folder;
    std::string error;
  };
  const Row rows[] = {
      {"missing program", dir / "no-java", game_dir,
       "starting " + display(dir / "no-java") + ": No such file or directory"},
      {"program without execute permission", dir / "java-text", game_dir,
       "starting " + display(dir / "java-text") + ": Permission denied"},
      {"missing game folder", "/bin/sh", dir / "absent",
       "starting /bin/sh: No such file or directory"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    seen.clear();
    GameStart start = game("exit 0");
    start.java = row.java;
    start.game_dir = row.folder;
    Result<std::optional<uint32_t>> pid = start_game(*state, start);
    ASSERT_FALSE(pid.ok());
    EXPECT_EQ(pid.error().text(), row.error);
    collect();
    EXPECT_EQ(seen, (std::vector<Json>{{{"type", "progress"},
                                        {"task", instance.id},
                                        {"stage", "Starting game"},
                                        {"current", 0},
                                        {"total", 0}}}));
    EXPECT_TRUE(state->running.with([](auto& map) { return map.empty(); }));
    EXPECT_EQ(stored().last_played, 0);
  }
}

// The child sees its standard streams and nothing else of the launcher, even
// a descriptor the launcher left inheritable; it leads a session of its own.
TEST_F(GameProcess, ChildGetsOnlyItsStandardStreams) {
  int stray = open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GT(stray, 2);
  ASSERT_NE(start(R"(ls /proc/$$/fd
readlink /proc/$$/fd/0
case $(readlink /proc/$$/fd/1) in pipe:*) echo stdout is a pipe;; esac
case $(readlink /proc/$$/fd/2) in pipe:*) echo stderr is a pipe;; esac
set -- $(cat /proc/$$/stat)
[ "$6" = "$$" ] && echo own session
pwd -P)"),
            0u);
  wait_for_end_and_output(8, 0);
  close(stray);
  EXPECT_EQ(lines("stdout"), (std::vector<std::string>{
                                 "0", "1", "2", "/dev/null", "stdout is a pipe", "stderr is a pipe",
                                 "own session", display(fs::canonical(game_dir))}));
}

}  // namespace
