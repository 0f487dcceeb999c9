// The command router end to end, through the headless driver.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "ctx/paths.h"
#include "platform/paths.h"
#include "support/driver.h"
#include "support/fake_service.h"
#include "support/opener_stub.h"
#include "support/temp_dir.h"

using namespace tolvane;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {
// Looks up the reply to the command at this 1-based position. `ok` defaults to true, so a reply
// that lacks it also fails the check. Returns the `error` member, or null when there is none.
Json error_of(const DriverRun& run, uint64_t id) {
  Json r = run.reply(id);
  EXPECT_EQ(r.value("ok", true), false) << r.dump();
  return r.value("error", Json());
}

// A picture host that takes every request and answers none until the test
// lets it go; from then on each gets a 503.
class StalledPictureHost {
 public:
  // Each request counts itself in held_ and notifies, so that release_when looks at its condition
  // again. It then blocks until released_ is set, and only then answers 503.
  StalledPictureHost() {
    service_.handle("/picture.png", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock g(lock_);
      ++held_;
      changed_.notify_all();
      changed_.wait(g, [&] { return released_; });
      res.status = 503;
    });
  }
  // Its handlers return before the service stops.
  ~StalledPictureHost() { release(); }

  // The n parameter makes each URL distinct, while all of them reach the one handler registered
  // above.
  std::string url(int n) const { return service_.url("/picture.png?n=" + std::to_string(n)); }
  // Setting the flag under lock_ means a handler cannot miss the notification between its check
  // and its wait. Once set, the flag stays set, so the destructor's second call changes nothing.
  void release() {
    std::lock_guard g(lock_);
    released_ = true;
    changed_.notify_all();
  }
  // Lets the requests go once the condition holds and at least one request
  // is held; after `patience` at the latest, so that a run that would wait
  // for ever ends (and fails). False when the patience ran out.
  bool release_when(const std::function<bool()>& condition, std::chrono::seconds patience) {
    std::unique_lock g(lock_);
    // The predicate runs with lock_ held, so condition must not take lock_. It runs again on each
    // notification: a newly held request, a poke or a release. Whatever the outcome, the requests
    // are let go just below, so no handler stays blocked once this returns.
    bool met = changed_.wait_for(g, patience, [&] { return released_ || (held_ > 0 && condition()); });
    released_ = true;
    changed_.notify_all();
    return met;
  }
  // Wakes release_when to look at its condition again.
  void poke() {
    std::lock_guard g(lock_);
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  // held_ counts every request that reached the handler and is never lowered; released_ never goes
  // back to false.
  int held_ = 0;
  bool released_ = false;
  FakeService service_{128};  // last: stopped before the members its handlers use
};
}  // namespace

TEST(Router, MalformedAndUnknownCommands) {
  TempDir dir;
  // Each line is one command, and its reply carries the line's 1-based position as its id.
  DriverRun run = run_driver(dir / "data", {
                                               "{} {}",
                                               "{\"cmd\":\"get_state\"} x",
                                               "{}",
                                               "{\"cmd\":5}",
                                               "[1,2]",
                                               "{\"cmd\":\"GET_STATE\"}",
                                               "{\"cmd\":\"fly\"}",
                                           });
  // Every command fails, yet the run exits 0: bad commands get error replies and do not end the
  // driver.
  ASSERT_EQ(run.exit_code, 0);
  // Text after the first JSON value on a line, whether a second object or a stray word, is a parse
  // error whose message names the line.
  EXPECT_NE(error_of(run, 1).get<std::string>().find("line 1"), std::string::npos);
  EXPECT_NE(error_of(run, 2).get<std::string>().find("line 1"), std::string::npos);
  // A missing `cmd`, a non-string one and a line that is not an object all report an empty command
  // name.
  EXPECT_EQ(error_of(run, 3), "unknown command ''");
  EXPECT_EQ(error_of(run, 4), "unknown command ''");
  EXPECT_EQ(error_of(run, 5), "unknown command ''");
  EXPECT_EQ(error_of(run, 6), "unknown command 'GET_STATE'");
  EXPECT_EQ(error_of(run, 7), "unknown command 'fly'");
  // The first reply starts with `error` because that key sorts before `id` and `ok`.
  EXPECT_EQ(run.lines[0].find("{\"error\":"), 0u) << "reply keys are sorted";
}

TEST(Router, RequiredArgumentsAreCheckedInOrder) {
  TempDir dir;
  // The first missing argument in a fixed order is named. content_install has `id`, so `kind` is
  // reported; content_toggle has both, so `file` is. A value of the wrong type counts as missing,
  // as with game_version 21 and launch id 7.
  DriverRun run = run_driver(dir / "data", {
                                               R"({"cmd":"fabric_loaders"})",
                                               R"({"cmd":"fabric_loaders","game_version":21})",
                                               R"({"cmd":"delete_instance"})",
                                               R"({"cmd":"content_install","id":"a"})",
                                               R"({"cmd":"content_toggle","id":"a","kind":"mod"})",
                                               R"({"cmd":"skin_upload","uuid":"u"})",
                                               R"({"cmd":"launch","id":7})",
                                               R"({"cmd":"open_folder","target":"instance"})",
                                           });
  EXPECT_EQ(error_of(run, 1), "missing argument 'game_version'");
  EXPECT_EQ(error_of(run, 2), "missing argument 'game_version'");
  EXPECT_EQ(error_of(run, 3), "missing argument 'id'");
  EXPECT_EQ(error_of(run, 4), "missing argument 'kind'");
  EXPECT_EQ(error_of(run, 5), "missing argument 'file'");
  EXPECT_EQ(error_of(run, 6), "missing argument 'path'");
  EXPECT_EQ(error_of(run, 7), "missing argument 'id'");
  EXPECT_EQ(error_of(run, 8), "missing argument 'id'");
}

TEST(Router, FirstStateIsTheDefaults) {
  TempDir dir;
  DriverRun run = run_driver(dir / "data", {R"({"cmd":"get_state"})"});
  Json r = run.reply(1);
  ASSERT_EQ(r["ok"], true);
  Json d = r["data"];
  EXPECT_EQ(d["accounts"], Json::array());
  EXPECT_EQ(d["instances"], Json::array());
  EXPECT_EQ(d["running"], Json::array());
  EXPECT_EQ(d["data_dir"], display(dir / "data"));
  EXPECT_EQ(d["client_mod_versions"], Json::parse(R"(["1.21.11","26.1.2","26.2","26.3"])"));
  EXPECT_EQ(d["settings"]["concurrent_downloads"], 16);
  EXPECT_EQ(d["settings"]["selected_instance"], nullptr);
  EXPECT_EQ(d["settings"]["ui"], Json::object());
  // The keys are sorted here too: `data` comes before `id` and `ok`, and inside it `accounts`
  // comes before `client_mod_versions`.
  EXPECT_EQ(run.lines[0].find(R"({"data":{"accounts":[],"client_mod_versions":)"), 0u);
  // Start-up creates the subfolders checked below, but settings.json stays absent until something
  // is saved.
  EXPECT_FALSE(fs::exists(dir / "data" / "settings.json")) << "start-up never writes settings";
  for (const char* sub : {"instances", "versions", "libraries", "assets", "runtimes"})
    EXPECT_TRUE(fs::is_directory(dir / "data" / sub)) << sub;
}

// The data folder reaches the driver as one argument whatever it holds
// (blanks are quoted on the Windows command line).
TEST(Router, DataFolderWithBlanksArrivesWhole) {
  TempDir dir;
  // Letters outside ASCII too: on Windows they pass through no code page.
  const fs::path data = dir.path() / path_from_utf8(" my  game d\u00e4ta \u00e9\u03a9");
  // The folder name starts with a blank and holds a doubled one. `inner` does not exist yet; it is
  // created along with its subfolders, as the last check shows.
  DriverRun run = run_driver(data / "inner", {R"({"cmd":"get_state"})"});
  EXPECT_EQ(run.reply(1)["data"]["data_dir"], display(data / "inner")) << run.reply(1).dump();
  EXPECT_TRUE(fs::is_directory(data / "inner" / "instances"));
}

// The driver once waited for ever here: the reply nests 129 levels, deeper
// than the back end's reader takes, and went uncounted.
TEST(Router, ReplyDeeperThanTheReaderTakesStillEndsTheRun) {
  TempDir dir;
  // The file's object plus 126 arrays makes 127 levels. In the reply the same value sits under the
  // reply object, `data` and `settings`, so it nests 3 + 126 = 129 levels.
  const std::string ui = std::string(126, '[') + std::string(126, ']');  // the file nests 127 levels
  write_text(dir / "data" / "settings.json", "{\"ui\": " + ui + "}");
  DriverRun run = run_driver(dir / "data", {R"({"cmd":"get_state"})"});
  ASSERT_EQ(run.exit_code, 0);
  Json r = run.reply(1);
  // This is checked before indexing, so that a missing reply reports how many lines the run wrote.
  ASSERT_TRUE(r.is_object()) << "no get_state reply among " << run.lines.size() << " lines";
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["data"]["settings"]["ui"], Json::parse(ui));
}

TEST(Router, SaveSettingsMergesAndClamps) {
  struct Row {
    const char* name;
    const char* settings;
    const char* key;
    Json stored;
  };
  // Saving clamps concurrent_downloads to 1..64 and default_memory_mb to 512..65536. `ui` is
  // replaced whole rather than merged, and a null `ui` is stored as null.
  const Row rows[] = {
      {"downloads 0 becomes 1", R"({"concurrent_downloads":0})", "concurrent_downloads", 1},
      {"downloads 1000 becomes 64", R"({"concurrent_downloads":1000})", "concurrent_downloads", 64},
      {"memory 100 becomes 512", R"({"default_memory_mb":100})", "default_memory_mb", 512},
      {"memory 100000 becomes 65536", R"({"default_memory_mb":100000})", "default_memory_mb", 65536},
      {"ui replaced whole", R"({"ui":{"accent":2}})", "ui", Json{{"accent", 2}}},
      {"ui null kept", R"({"ui":null})", "ui", nullptr},
  };
  for (const Row& r : rows) {
    TempDir dir;
    DriverRun run = run_driver(dir / "data", {std::string(R"({"cmd":"save_settings","settings":)") + r.settings + "}",
                                              R"({"cmd":"get_state"})"});
    // Indexing a missing `data` also yields null, so the next check makes sure the member is
    // actually present.
    EXPECT_EQ(run.reply(1)["data"], nullptr) << r.name;
    EXPECT_TRUE(run.reply(1).contains("data")) << r.name;
    EXPECT_EQ(run.reply(2)["data"]["settings"][r.key], r.stored) << r.name;
    // Both the driver's live state and the file it wrote carry the clamped value.
    auto file = parse_json(read_text(dir / "data" / "settings.json"));
    ASSERT_TRUE(file.ok()) << r.name;
    EXPECT_EQ((*file)[r.key], r.stored) << r.name;
  }
}

TEST(Router, SaveSettingsFailureChangesNothing) {
  TempDir dir;
  // -1 cannot become the unsigned count, so it fails as a type error instead of being clamped the
  // way 0 is. The whole save is rejected, java_path from the same command included, and no file is
  // written.
  DriverRun run = run_driver(dir / "data", {R"({"cmd":"save_settings","settings":{"concurrent_downloads":-1,"java_path":"x"}})",
                                            R"({"cmd":"get_state"})"});
  EXPECT_EQ(error_of(run, 1), "invalid value: integer `-1`, expected size_t");
  EXPECT_EQ(run.reply(2)["data"]["settings"]["java_path"], "");
  EXPECT_FALSE(fs::exists(dir / "data" / "settings.json"));
}

TEST(Router, SaveSettingsReplacesAuthWholeAndClampsStoredValues) {
  TempDir dir;
  write_text(dir / "data" / "settings.json",
             R"({"concurrent_downloads":0,"auth":{"client_id":"mine","scope":"s"}})");
  DriverRun run = run_driver(dir / "data", {R"({"cmd":"get_state"})",
                                            R"({"cmd":"save_settings","settings":{"auth":{"timeout_secs":60}}})",
                                            R"({"cmd":"get_state"})"});
  // A value below the range is kept on load (reply 1 shows 0). The next save clamps it to 1, even
  // though that save names only auth.
  EXPECT_EQ(run.reply(1)["data"]["settings"]["concurrent_downloads"], 0);
  EXPECT_EQ(run.reply(1)["data"]["settings"]["auth"]["client_id"], "mine");
  Json after = run.reply(3)["data"]["settings"];
  EXPECT_EQ(after["concurrent_downloads"], 1);
  EXPECT_EQ(after["auth"]["timeout_secs"], 60);
  // auth is replaced, not merged: the stored client_id and scope are dropped and the defaults come
  // back.
  EXPECT_NE(after["auth"]["client_id"], "mine");
  EXPECT_EQ(after["auth"]["scope"], "XboxLive.SignIn XboxLive.offline_access");
}

TEST(Router, BadSettingsFileGivesDefaults) {
  TempDir dir;
  // A string where a number belongs rejects the whole file. Even the valid java_path is not taken,
  // and the file is left byte for byte as it was.
  write_text(dir / "data" / "settings.json", R"({"java_path":"/j","default_memory_mb":"4096"})");
  DriverRun run = run_driver(dir / "data", {R"({"cmd":"get_state"})"});
  EXPECT_EQ(run.reply(1)["data"]["settings"]["java_path"], "");
  EXPECT_EQ(read_text(dir / "data" / "settings.json"), R"({"java_path":"/j","default_memory_mb":"4096"})");
}

TEST(Router, SelectInstance) {
  struct Row {
    const char* args;
    Json selected;
  };
  const Row rows[] = {
      {R"("id":"abc")", "abc"}, {R"("id":"")", ""}, {R"("id":null)", nullptr}, {R"("id":5)", nullptr}, {"", nullptr}};
  for (const Row& r : rows) {
    TempDir dir;
    // The comma is added only when there are arguments. Row one gives
    // {"cmd":"select_instance","id":"abc"}, and the last row gives {"cmd":"select_instance"}.
    std::string select = std::string(R"({"cmd":"select_instance")") + (*r.args ? "," : "") + r.args + "}";
    DriverRun run = run_driver(dir / "data", {R"({"cmd":"select_instance","id":"before"})", select});
    EXPECT_EQ(run.reply(2)["data"], nullptr) << r.args;
    auto file = parse_json(read_text(dir / "data" / "settings.json"));
    ASSERT_TRUE(file.ok());
    EXPECT_EQ((*file)["selected_instance"], r.selected) << r.args;
  }
}

// The two below stand in for xdg-open. Windows opens folders through the
// shell, which starts Explorer and returns: no opener to replace, to wait
// for or to fail with an exit code.
TEST(Router, OpenFolderRunsTheDesktopOpener) {
#ifdef _WIN32
  GTEST_SKIP() << "the shell's open verb has no stand-in opener";
#else
  TempDir dir;
  DriverOptions options;
  // The stub writes each argument on its own line to OPENER_LOG. It exits with 1 when its first
  // argument is the OPENER_FAIL path, so only the bad0 folder fails.
  options.env = {{"PATH", stub_opener(dir, "printf '%s\\n' \"$@\" >> \"$OPENER_LOG\"\n[ \"$1\" != \"${OPENER_FAIL:-}\" ]\n")},
                 {"OPENER_LOG", (dir / "log").string()},
                 {"OPENER_FAIL", (dir / "data" / "instances" / "bad0" / "minecraft").string()}};
  // No target, and any target other than exactly `instance`, open the data folder, which gives the
  // doubled line in the log. abc123 opens its minecraft folder and creates it. `../..` is refused.
  // bad0 reaches the failing stub.
  DriverRun run = run_driver(dir / "data",
                             {R"({"cmd":"open_folder"})", R"({"cmd":"open_folder","target":"Instance","id":"x"})",
                              R"({"cmd":"open_folder","target":"instance","id":"abc123"})",
                              R"({"cmd":"open_folder","target":"instance","id":"../.."})",
                              R"({"cmd":"open_folder","target":"instance","id":"bad0"})"},
                             options);
  for (uint64_t id : {1, 2, 3}) EXPECT_EQ(run.reply(id)["ok"], true) << id;
  EXPECT_EQ(error_of(run, 4), "bad instance id");
  EXPECT_EQ(error_of(run, 5), "xdg-open exited with code 1");
  std::string data = (dir / "data").string();
  std::string log = read_text(dir / "log");
  EXPECT_NE(log.find(data + "\n" + data + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find(data + "/instances/abc123/minecraft\n"), std::string::npos) << log;
  EXPECT_TRUE(fs::is_directory(dir / "data" / "instances" / "abc123" / "minecraft"));
#endif
}

TEST(Router, ManyWaitingCommandsDoNotDelayShortOnes) {
#ifdef _WIN32
  GTEST_SKIP() << "the shell's open verb has no stand-in opener to keep waiting";
#else
  TempDir dir;
  DriverOptions options;
  // Openers that wait until the test releases them by creating $GO.
  options.env = {{"PATH", stub_opener(dir, "while [ ! -e \"$GO\" ]; do sleep 0.05; done\n")},
                 {"GO", (dir / "go").string()}};
  options.sequential = false;
  std::vector<std::string> commands(20, R"({"cmd":"open_folder"})");
  // The state reply must come while all twenty openers still wait; the
  // openers are released once the selection below has been written.
  commands.push_back(R"({"cmd":"get_state"})");
  // The thread starts before the run. settings.json appears only once select_instance, the last
  // command, has been handled, which is after get_state was sent. 400 tries of 25 ms cap the wait
  // at about ten seconds; after that the openers are let go anyway.
  std::thread release([&] {
    for (int i = 0; i < 400 && !fs::exists(dir / "data" / "settings.json"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    write_text(dir / "go", "");
  });
  commands.push_back(R"({"cmd":"select_instance","id":"x"})");
  DriverRun run = run_driver(dir / "data", commands, options);
  release.join();
  ASSERT_EQ(run.exit_code, 0);
  // first_open_at starts past the end, meaning no opener reply has been seen yet. Ids 1 to 20 are
  // the open_folder commands, and 21 is get_state.
  size_t state_at = 0, first_open_at = run.messages.size();
  for (size_t i = 0; i < run.messages.size(); ++i) {
    uint64_t id = run.messages[i].value("id", uint64_t{0});
    if (id == 21) state_at = i;
    if (id <= 20 && i < first_open_at) first_open_at = i;
  }
  EXPECT_LT(state_at, first_open_at);
#endif
}

// Picture fetches queue among themselves: with a hundred of them stalled on a
// host that never answers, the version list, a search and a launch still
// reply while every fetch is still waiting.
TEST(Router, StalledPictureFetchesHoldUpNoOtherCommand) {
  TempDir dir;
  FakeService services;
  services.add("/mc/version_manifest_v2.json", R"({"latest":{"release":"1.21.4","snapshot":"1.21.4"},"versions":[
    {"id":"1.21.4","type":"release","url":"u","releaseTime":"2024-12-03T10:12:57+00:00","sha1":""}]})");
  services.add("/v2/search", R"({"hits":[],"total_hits":0})");
  StalledPictureHost pictures;

  constexpr int kFetches = 100;
  std::vector<std::string> commands;
  for (int n = 0; n < kFetches; ++n)
    commands.push_back(Json{{"cmd", "fetch_image"}, {"url", pictures.url(n)}, {"max", 64}}.dump());
  // With 100 fetch commands queued, first_other is 101, the id of list_versions. Counting the
  // search and the launch as well, others is 103 + 1 - 101 = 3.
  const uint64_t first_other = commands.size() + 1;
  commands.push_back(R"({"cmd":"list_versions"})");
  commands.push_back(R"({"cmd":"content_search","query":"fast"})");
  commands.push_back(R"({"cmd":"launch","id":"no-such-instance"})");
  const uint64_t others = commands.size() + 1 - first_other;

  std::atomic<uint64_t> others_replied{0};
  DriverOptions options;
  options.sequential = false;
  options.endpoints = Json{{"version_manifest", services.url("/mc/version_manifest_v2.json")},
                           {"modrinth", services.url("/v2")}};
  // This runs while run_driver is still going, on a different thread from release_when's
  // condition, hence the atomic counter. Each other reply pokes the host so that the count is read
  // again.
  options.on_message = [&](const Json& m) {
    if (m.value("type", "") == "response" && m.value("id", uint64_t{0}) >= first_other) {
      ++others_replied;
      pictures.poke();
    }
  };
  bool released_by_replies = false;
  // True only if all three other replies came while at least one fetch was held. After 60 seconds
  // the fetches are let go regardless, and the result is false.
  std::thread release([&] {
    released_by_replies =
        pictures.release_when([&] { return others_replied == others; }, std::chrono::seconds(60));
  });
  DriverRun run = run_driver(dir / "data", commands, options);
  release.join();
  ASSERT_EQ(run.exit_code, 0);

  EXPECT_TRUE(released_by_replies) << "the other commands never replied while the fetches stalled";
  EXPECT_EQ(run.reply(first_other)["ok"], true) << run.reply(first_other).dump();
  EXPECT_EQ(run.reply(first_other + 1)["ok"], true) << run.reply(first_other + 1).dump();
  // The launch fails, but an error reply still counts as a reply.
  EXPECT_EQ(run.reply(first_other + 2)["error"], "Instance not found");
  // Every other reply came before the first fetch was answered.
  size_t last_other = 0, first_fetch = run.messages.size();
  int fetch_replies = 0;
  // Non-response messages are skipped. Every fetch reply must be a 503 error sent after the
  // release, and every other reply must come before the first of them.
  for (size_t i = 0; i < run.messages.size(); ++i) {
    const Json& m = run.messages[i];
    if (m.value("type", "") != "response") continue;
    if (m["id"].get<uint64_t>() >= first_other) {
      last_other = i;
    } else {
      first_fetch = std::min(first_fetch, i);
      ++fetch_replies;
      EXPECT_NE(m.value("error", "").find("HTTP status 503"), std::string::npos) << m.dump();
    }
  }
  EXPECT_EQ(fetch_replies, kFetches);
  EXPECT_LT(last_other, first_fetch);
}

TEST(Router, SettingsFileEndsWithTheLatestSettings) {
  // Selections and saves racing each other: whatever order they finish in,
  // the file must hold what the last state reply shows.
  TempDir dir;
  std::vector<std::string> commands;
  // Three hundred selections and three hundred saves alternate and run concurrently, so they may
  // finish in any order.
  for (int i = 0; i < 300; ++i) {
    commands.push_back(R"({"cmd":"select_instance","id":"i)" + std::to_string(i) + "\"}");
    commands.push_back(R"({"cmd":"save_settings","settings":{"java_path":"j)" + std::to_string(i) + "\"}}");
  }
  DriverOptions concurrent;
  concurrent.sequential = false;
  DriverRun run = run_driver(dir / "data", commands, concurrent);
  ASSERT_EQ(run.exit_code, 0);
  // A second run starts from the file the first run left, so its state shows what was written.
  DriverRun after = run_driver(dir / "data", {R"({"cmd":"get_state"})"});
  Json live = after.reply(1)["data"]["settings"];
  auto file = parse_json(read_text(dir / "data" / "settings.json"));
  ASSERT_TRUE(file.ok());
  EXPECT_EQ((*file)["selected_instance"], live["selected_instance"]);
  // One of the selections i0 to i299 must be stored.
  EXPECT_NE(live["selected_instance"], nullptr);
  EXPECT_FALSE(fs::exists(dir / "data" / "settings.tmp"));
}

#ifdef _WIN32
// Windows keeps the data in the roaming application data folder, which no
// variable of the XDG kind moves.
TEST(Router, DefaultDataFolder) {
  // The expected folder is the user's real one, which the run creates if it is missing.
  const std::optional<fs::path> expected = platform::launcher_data_dir();
  ASSERT_TRUE(expected.has_value());
  TempDir dir;
  DriverOptions options;
  // HOME and XDG_DATA_HOME point at temporary folders to show that they do not move the data
  // folder. The empty argument leaves the driver to choose its default folder.
  options.env = {{"HOME", display(dir / "home")}, {"XDG_DATA_HOME", display(dir / "xdg")}};
  DriverRun run = run_driver("", {R"({"cmd":"get_state"})"}, options);
  EXPECT_EQ(run.reply(1)["data"]["data_dir"], display(*expected));
  EXPECT_TRUE(fs::is_directory(*expected));
}
#else
TEST(Router, DefaultDataFolder) {
  struct Row {
    const char* name;
    bool xdg_absolute;
  };
  for (const Row& r : {Row{"absolute XDG_DATA_HOME", true}, Row{"relative XDG_DATA_HOME falls back to HOME", false}}) {
    TempDir dir;
    DriverOptions options;
    // An absolute XDG_DATA_HOME holds the folder. A relative one is ignored, and HOME/.local/share
    // is used instead.
    options.env = {{"HOME", (dir / "home").string()},
                   {"XDG_DATA_HOME", r.xdg_absolute ? (dir / "xdg").string() : std::string("relative/xdg")}};
    DriverRun run = run_driver("", {R"({"cmd":"get_state"})"}, options);
    fs::path expected = r.xdg_absolute ? dir / "xdg" / "TolvaneLauncher"
                                       : dir / "home" / ".local" / "share" / "TolvaneLauncher";
    EXPECT_EQ(run.reply(1)["data"]["data_dir"], expected.string()) << r.name;
    // The folder is created with read, write and execute for the owner only, and nothing for group
    // or others.
    EXPECT_EQ(fs::status(expected).permissions() & fs::perms::all, fs::perms::owner_all) << r.name;
  }
}
#endif
