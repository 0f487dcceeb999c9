// The App on the real back end. The back end is process-wide and has no stop
// call, so each scenario runs in a process of its own: the test starts this
// same program with LAUNCHER_SCENARIO naming it, in a temporary
// XDG_DATA_HOME, and expects it to pass. Frames are driven headless; every
// wait is for a condition, bounded only as a guard against a hang.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "app.h"
#include "child_process.h"
#include "ctx/json.h"
#include "download/download.h"
#include "headless.h"
#include "instances/instance.h"
#include "lib/startup.h"
#include "support/fake_service.h"
#include "support/temp_dir.h"
#include "support/test_state.h"
#include "uikit/toasts.h"

namespace fs = std::filesystem;

namespace {

// --- inside a scenario's process ------------------------------------------

fs::path dataDir() {
  // runScenario always sets XDG_DATA_HOME for the child, so the launcher's data lands in that
  // run's temporary directory.
  return fs::path(std::getenv("XDG_DATA_HOME")) / "TolvaneLauncher";
}

// Builds the back end's endpoint table. Each override replaces one named service URL, and the rest
// come from the loopback defaults. The options also carry quick_http settings. Every scenario
// calls this before constructing its App; with no overrides, startAndState relies on the version
// service there being unreachable.
void useServices(const std::map<std::string, std::string>& overrides) {
  tolvane::Json endpoints = tolvane::Json::object();
  for (const auto& [name, url] : overrides) endpoints[name] = url;
  // A URL that fails to parse stops the scenario here, before any App exists.
  auto parsed = tolvane::endpoints_from_json(endpoints, testing_support::loopback_endpoints());
  ASSERT_TRUE(parsed.ok());
  tolvane::StartupOptions options;
  options.endpoints = std::move(parsed).value();
  options.http = testing_support::quick_http();
  tolvane::set_startup_options(std::move(options));
}

// Frames of the App until the condition holds; false after a minute.
bool framesUntil(App& app, const std::function<bool()>& condition,
                 const std::function<void()>& eachFrame = {}) {
  // The one-minute deadline only guards against a hang; the caller sees false and fails its
  // assertion.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < deadline) {
    // Each frame advances by a fixed 1/60 s, so timed UI steps the same way whatever the real
    // elapsed time.
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    app.frame(false);
    ImGui::Render();
    // eachFrame runs after every frame and before the condition, so it sees each intermediate
    // state, such as every launch stage.
    if (eachFrame) eachFrame();
    if (condition()) return true;
    // The short sleep gives the back end's threads time between frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Matches a toast only by its whole message text.
bool hasToast(const std::string& text) {
  for (const ui::Toast& t : ui::toasts())
    if (t.message == text) return true;
  return false;
}

void startAndState() {
  useServices({});
  uitest::Headless headless;
  App app;
  ASSERT_TRUE(app.init());
  // Waits both for the settings load and for the version request to finish, here by failing.
  ASSERT_TRUE(framesUntil(app, [&] { return app.settingsLoaded && !app.versionsLoading; }));
  EXPECT_EQ(fs::path(app.dataDir), dataDir());
  EXPECT_TRUE(fs::is_directory(dataDir() / "instances"));
  EXPECT_TRUE(app.instances.empty());
  EXPECT_TRUE(app.accounts.empty());
  EXPECT_TRUE(app.running.empty());
  EXPECT_FALSE(app.clientModVersions.empty()) << "the companion mod builds the launcher carries";
  // These defaults come from having no settings.json yet: 16 concurrent downloads and minimize on
  // launch.
  EXPECT_EQ(app.settings.concurrent_downloads, 16);
  EXPECT_TRUE(app.settings.minimize_on_launch);
  EXPECT_TRUE(app.versions.empty()) << "no version service on the closed port";
  // The failed version fetch is reported as an error toast, and it is the latest one.
  ASSERT_FALSE(ui::toasts().empty());
  EXPECT_EQ(ui::toasts().back().kind, ui::ToastError);
}

void settingsFlushAtClose() {
  useServices({});
  uitest::Headless headless;
  App app;
  ASSERT_TRUE(app.init());
  ASSERT_TRUE(framesUntil(app, [&] { return app.settingsLoaded; }));
  app.settings.accent = 4;
  app.settings.reduce_motion = true;
  // No frame runs between the change and the close, so flushAtClose itself has to get the write
  // onto disk within three seconds.
  app.settingsChanged();  // and the window closes at once
  ASSERT_TRUE(app.flushAtClose(std::chrono::seconds(3)));
  auto stored = tolvane::parse_json(testing_support::read_text(dataDir() / "settings.json"));
  ASSERT_TRUE(stored.ok());
  // The UI choices are stored under the "ui" object of settings.json.
  EXPECT_EQ((*stored)["ui"]["accent"], 4);
  EXPECT_EQ((*stored)["ui"]["reduce_motion"], true);
}

void editorCreatesAnInstance() {
  useServices({});
  uitest::Headless headless;
  App app;
  ASSERT_TRUE(app.init());
  ASSERT_TRUE(framesUntil(app, [&] { return app.settingsLoaded; }));
  // Passing null opens the editor for a new instance.
  app.openEditor(nullptr);
  app.editor.work.game_version = "1.21.11";
  // loaderChoice 1 is Fabric, as the toast text and the stored loader below confirm.
  app.editor.loaderChoice = 1;
  app.submitEditor();
  // busy clears when the back end replies; an empty error and a closed modal mean the create
  // succeeded.
  ASSERT_TRUE(framesUntil(app, [&] { return !app.editor.busy; }));
  EXPECT_EQ(app.editor.error, "");
  EXPECT_FALSE(app.editor.modal.open);
  EXPECT_TRUE(hasToast("Created Fabric 1.21.11"));
  // The new 12-character ID is selected at once, but the instance list fills in only on a later
  // frame, hence the wait.
  ASSERT_EQ(app.selectedInstanceId.size(), 12u);
  ASSERT_TRUE(framesUntil(app, [&] { return app.instances.size() == 1; }));
  const InstanceInfo* made = app.selectedInstance();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->name, "Fabric 1.21.11");
  EXPECT_EQ(made->loader, "fabric");
  EXPECT_TRUE(fs::exists(dataDir() / "instances" / made->id / "instance.json"));
}

// The launch tests' stand-in game, waiting to be killed, on a version whose
// client jar a fake host serves; the account is named so that the game's
// "args" line counts as an error line.
void launchPlaysTheFakeGame() {
  using testing_support::write_text;
  // Lives until the process ends: the back end keeps its connection open,
  // and the service's destructor would wait for that connection to close.
  testing_support::FakeService& svc = *new testing_support::FakeService;
  const std::string jar = testing_support::read_text(STANDIN_JAR);
  const std::string index = R"({"objects":{}})";
  svc.add("/client.jar", jar);
  svc.add("/indexes/empty.json", index);
  // Only the assets and libraries services point at the fake host; the client jar and asset index
  // URLs come from the version file.
  useServices({{"assets", svc.url("/objects")}, {"libraries", svc.url("/libs")}});

  const fs::path data = dataDir();
  const tolvane::Json version = {
      {"id", "1.21.11"},
      {"mainClass", "StandInGame"},
      {"type", "release"},
      {"arguments",
       {{"game", {"--username", "${auth_player_name}", "--accessToken", "${auth_access_token}"}},
        {"jvm", {"-cp", "${classpath}"}}}},
      {"libraries", tolvane::Json::array()},
      {"downloads",
       {{"client",
         {{"sha1", tolvane::sha1_hex(jar)},
          {"size", jar.size()},
          {"url", svc.url("/client.jar")}}}}},
      {"assetIndex",
       {{"id", "empty"},
        {"sha1", tolvane::sha1_hex(index)},
        {"size", index.size()},
        {"totalSize", 0},
        {"url", svc.url("/indexes/empty.json")}}},
      {"assets", "empty"}};
  // Written into the versions folder under the data directory before init.
  write_text(data / "versions" / "1.21.11" / "1.21.11.json", version.dump());
  tolvane::Instance instance;
  instance.id = "0123456789ab";
  instance.name = "World";
  instance.game_version = "1.21.11";
  instance.loader = "vanilla";
  instance.jvm_args = "-Dstandin.wait=true -Dmark=[main/WARN]";
  write_text(data / "instances" / instance.id / "instance.json",
             tolvane::instance_file_text(instance));
  // One account, selected by its uuid in settings.json below.
  write_text(data / "accounts.dat",
             tolvane::Json::array({{{"uuid", "u1"},
                                    {"name", "NullPointerException"},
                                    {"ms_refresh_token", nullptr},
                                    {"mc_access_token", "MC-TOKEN-SECRET-42"},
                                    {"mc_expires_at", 4102444800LL},
                                    {"skin_url", nullptr},
                                    {"skin_variant", nullptr},
                                    {"added_at", 1}}})
                 .dump());
  // java_path comes from the build, and client_mod is switched off.
  write_text(
      data / "settings.json",
      tolvane::Json{{"selected_account", "u1"}, {"java_path", JAVA_PATH}, {"client_mod", false}}
          .dump());

  uitest::Headless headless;
  App app;
  ASSERT_TRUE(app.init());
  // The accounts must be loaded too, since the launch uses the selected one.
  ASSERT_TRUE(framesUntil(app, [&] { return app.settingsLoaded && !app.accounts.empty(); }));
  const std::string id = instance.id;
  std::set<std::string> stages;
  app.launch(id);
  // Records the stage seen on every frame, so the test can show that progress went beyond a single
  // stage.
  const auto watch = [&] { stages.insert(app.tasks[id].stage); };
  // A launch is done when its task is no longer active and the instance is listed as running.
  ASSERT_TRUE(framesUntil(
      app, [&] { return !app.tasks[id].active && app.running.count(id); }, watch))
      << "last stage: " << app.tasks[id].stage;
  EXPECT_EQ(app.tasks[id].stage, "Starting game") << "the last progress of a launch";
  EXPECT_GT(stages.size(), 1u) << "progress seen beyond \"Preparing\"";
  EXPECT_GT(app.startTimes[id], 0);
  EXPECT_EQ(app.consoleTab, id);
  EXPECT_TRUE(app.requests.minimizeAfterLaunch);

  // Level of the first console line that starts with `start`, or -1 if there is none; rfind at
  // position 0 is a prefix test.
  const auto lineLevel = [&](const std::string& start) {
    for (const LogLine& l : app.console[id])
      if (l.text.rfind(start, 0) == 0) return l.level;
    return -1;
  };
  // Standard output and standard error come through pipes of their own: wait
  // for the last line of each.
  ASSERT_TRUE(framesUntil(
      app, [&] { return lineLevel("waiting to be killed") >= 0 && lineLevel("a line on stderr") >= 0; }));
  EXPECT_EQ(app.console[id].front().level, LogLauncher) << "the new-session line";
  EXPECT_EQ(lineLevel("Launching World (1.21.11) as NullPointerException"), LogLauncher);
  EXPECT_EQ(lineLevel("args --username NullPointerException"), LogError);
  EXPECT_EQ(lineLevel("jvm "), LogWarning);
  EXPECT_EQ(lineLevel("a line on stderr"), LogNormal);
  EXPECT_EQ(lineLevel("token is <access token>"), LogNormal) << "the token masked";

  // After the kill the console gets an exit line, and the instance leaves running.
  app.kill(id);
  ASSERT_TRUE(framesUntil(app, [&] {
    return !app.running.count(id) && lineLevel("Game exited with code killed") == LogLauncher;
  }));
  // Exiting records last_played; the wait also covers the instance refresh that follows.
  ASSERT_TRUE(framesUntil(app, [&] {
    return !app.instances.empty() && app.instances[0].last_played > 0 && !app.refreshPending;
  }));
  for (const ui::Toast& t : ui::toasts())
    EXPECT_EQ(t.message.find("The game crashed"), std::string::npos) << "a killed game is no crash";

  // Edited to end on its own with code 3, the game crashes.
  app.openEditor(&app.instances[0]);
  app.editor.work.jvm_args = "-Dstandin.exit=3";
  app.submitEditor();
  ASSERT_TRUE(framesUntil(app, [&] { return !app.editor.busy; }));
  ASSERT_EQ(app.editor.error, "");
  // Launching before the instance list shows the edit could start the old arguments.
  ASSERT_TRUE(framesUntil(app, [&] { return app.instances[0].jvm_args == "-Dstandin.exit=3"; }));
  app.launch(id);
  ASSERT_TRUE(framesUntil(app, [&] {
    return hasToast("The game crashed (exit code 3). Check the Console for details.") &&
           !app.tasks[id].active;
  }));
  EXPECT_EQ(lineLevel("Game exited with code 3"), LogLauncher);
  EXPECT_EQ(app.running.count(id), 0u);
}

// Keyed by the LAUNCHER_SCENARIO value that runScenario passes to the child and scenario_main
// looks up.
const std::map<std::string, void (*)()> kScenarios = {
    {"StartAndState", startAndState},
    {"SettingsFlushAtClose", settingsFlushAtClose},
    {"EditorCreatesAnInstance", editorCreatesAnInstance},
    {"LaunchPlaysTheFakeGame", launchPlaysTheFakeGame},
};

// --- the tests, each starting its scenario's process ----------------------

void runScenario(const std::string& name) {
  testing_support::TempDir dir;
  proc::Options options;
  // argv[0] is the resolved path of this test binary, so the child is the same program.
  options.argv = {"/proc/self/exe"};
  options.argv[0] = fs::read_symlink("/proc/self/exe").string();
  // HOME and both XDG folders point into the temporary directory, so the child touches none of the
  // user's files.
  options.env = {{"LAUNCHER_SCENARIO", name},
                 {"XDG_DATA_HOME", (dir / "data").string()},
                 {"XDG_CONFIG_HOME", (dir / "config").string()},
                 {"HOME", (dir / "home").string()}};
  // Three minutes outlasts the one-minute waits inside a scenario.
  const proc::Ran ran = proc::run(options, std::chrono::minutes(3));
  EXPECT_EQ(ran.code, 0) << ran.out << ran.err;
  // Both the exit code and the test framework's summary line are checked: the child runs exactly
  // one test.
  EXPECT_NE(ran.out.find("[  PASSED  ] 1 test."), std::string::npos) << ran.out;
}

TEST(RealCore, StartAndState) {
  runScenario("StartAndState");
}
TEST(RealCore, SettingsFlushAtClose) {
  runScenario("SettingsFlushAtClose");
}
TEST(RealCore, EditorCreatesAnInstance) {
  runScenario("EditorCreatesAnInstance");
}
TEST(RealCore, LaunchPlaysTheFakeGame) {
  runScenario("LaunchPlaysTheFakeGame");
}

}  // namespace

int main(int argc, char** argv) {
  // With LAUNCHER_SCENARIO set, the named scenario runs; otherwise the RealCore tests run.
  return proc::scenario_main(argc, argv, "LAUNCHER_SCENARIO", kScenarios);
}
