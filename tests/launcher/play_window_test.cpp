// A user's round through the launcher in a real window, with openbox managing
// it: create an instance in the editor, play it against fake services and the
// stand-in game, watch it in the console, kill it, delete a second instance,
// move and maximize the window by its title bar, change the appearance and
// close at once. The test starts `xvfb-run -a` with this same program, which
// then runs the scenario on that display: the twin is driven through its
// item probe and xdotool (tests/launcher/probe_client.h). Every wait is for
// a condition, bounded only as a guard against a hang.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "child_process.h"
#include "ctx/json.h"
#include "download/download.h"
#include "probe_client.h"
#include "on_screen.h"
#include "support/fake_service.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using testing_support::read_text;
using testing_support::write_text;
using tolvane::Json;

namespace {

using on_screen::instanceNamed;
using on_screen::Shot;
using on_screen::tool;

const char kTitle[] = "Tolvane Launcher";
const char kToken[] = "MC-TOKEN-SECRET-42";

// The window manager's view of the window: its WM_STATE and _NET_WM_STATE.
std::string wmState(const std::string& window) {
  return tool({"xprop", "-id", window, "WM_STATE", "_NET_WM_STATE"});
}
bool iconic(const std::string& window) {
  return wmState(window).find("window state: Iconic") != std::string::npos;
}
bool maximized(const std::string& window) {
  const std::string s = wmState(window);
  return s.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
         s.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
}

// The fake world: a version list of two releases and a snapshot, the
// stand-in game as 1.21.11 (its jar held back until the test lets it go, so
// the launch's progress can be seen), an account with a token the console
// must never show, and the launcher's settings pointing at this machine's
// Java.
struct World {
  fs::path root, data;
  testing_support::FakeService& svc = *new testing_support::FakeService;  // outlives the twin
  std::shared_ptr<std::atomic<bool>> releaseJar = std::make_shared<std::atomic<bool>>(false);

  World() {
    root = fs::path(std::getenv("LAUNCHER_TEST_DIR"));
    data = root / "data" / "TolvaneLauncher";
    fs::create_directories(root / "home");
    fs::create_directories(root / "control");

    const std::string jar = read_text(STANDIN_JAR);
    const std::string index = R"({"objects":{}})";
    const Json version = {
        {"id", "1.21.11"},
        {"mainClass", "StandInGame"},
        {"type", "release"},
        {"arguments",
         {{"game", {"--username", "${auth_player_name}", "--accessToken", "${auth_access_token}"}},
          {"jvm", {"-cp", "${classpath}"}}}},
        {"libraries", Json::array()},
        {"downloads",
         {{"client",
           {{"sha1", tolvane::sha1_hex(jar)}, {"size", jar.size()}, {"url", svc.url("/client.jar")}}}}},
        {"assetIndex",
         {{"id", "empty"},
          {"sha1", tolvane::sha1_hex(index)},
          {"size", index.size()},
          {"totalSize", 0},
          {"url", svc.url("/indexes/empty.json")}}},
        {"assets", "empty"}};
    const std::string versionText = version.dump();
    const Json manifest = {
        {"latest", {{"release", "1.21.11"}, {"snapshot", "26w01a"}}},
        {"versions",
         {{{"id", "26w01a"}, {"type", "snapshot"}, {"url", svc.url("/v/26w01a.json")},
           {"releaseTime", "2026-01-07T10:00:00+00:00"}, {"sha1", ""}},
          {{"id", "1.21.11"}, {"type", "release"}, {"url", svc.url("/v/1.21.11.json")},
           {"releaseTime", "2025-12-09T10:00:00+00:00"}, {"sha1", tolvane::sha1_hex(versionText)}},
          {{"id", "1.21.10"}, {"type", "release"}, {"url", svc.url("/v/1.21.10.json")},
           {"releaseTime", "2025-10-07T10:00:00+00:00"}, {"sha1", ""}}}}};
    svc.add("/mc/version_manifest_v2.json", manifest.dump());
    svc.add("/v/1.21.11.json", versionText);
    svc.add("/indexes/empty.json", index);
    svc.handle("/client.jar", [jar, release = releaseJar](const httplib::Request&,
                                                          httplib::Response& res) {
      proc::waitFor([&] { return release->load(); }, std::chrono::minutes(3));
      res.set_content(jar, "application/java-archive");
    });

    const std::string closed = "http://127.0.0.1:9/unset";
    write_text(root / "endpoints.json",
               Json{{"version_manifest", svc.url("/mc/version_manifest_v2.json")},
                    {"assets", svc.url("/objects")},
                    {"libraries", svc.url("/libs")},
                    {"java_runtime_index", closed},
                    {"fabric_meta", closed},
                    {"modrinth", closed},
                    {"xbox_user_auth", closed},
                    {"xsts", closed},
                    {"minecraft_services", closed}}
                   .dump());
    write_text(data / "accounts.dat", Json::array({{{"uuid", "u1"},
                                                    {"name", "Steve"},
                                                    {"ms_refresh_token", nullptr},
                                                    {"mc_access_token", kToken},
                                                    {"mc_expires_at", 4102444800LL},
                                                    {"skin_url", nullptr},
                                                    {"skin_variant", nullptr},
                                                    {"added_at", 1}}})
                                          .dump());
    write_text(data / "settings.json",
               Json{{"selected_account", "u1"}, {"java_path", JAVA_PATH}, {"client_mod", false}}
                   .dump());
  }

  proc::Options twin() const {
    proc::Options o;
    o.argv = {LAUNCHER_TWIN_PATH, "--endpoints", (root / "endpoints.json").string(), "--control",
              (root / "control").string()};
    o.env = {{"HOME", (root / "home").string()},
             {"XDG_DATA_HOME", (root / "data").string()},
             {"XDG_CONFIG_HOME", (root / "config").string()}};
    o.out = root / "twin.out";
    o.err = root / "twin.err";
    return o;
  }
};

class Round {
 public:
  Round(World& world, probe::Client& ui) : world_(world), ui_(ui), shots_(on_screen::shotsDir(world.root, "play-window")) {}

  void shot(const std::string& name) {
    const fs::path file = shots_ / (name + ".png");
    EXPECT_TRUE(ui_.screenshot(file)) << name;
    last_ = file;
  }
  Shot lastShot() const { return Shot(last_); }

  void click(const probe::Query& q) {
    auto item = ui_.waitFor(q);
    ASSERT_TRUE(item);
    ui_.click(*item);
  }
  // The dock's items are pushed under their page numbers.
  void dock(int page) { click(probe::Query("##dock_item").in("##dock").underIndex(page)); }

  // The editor, from whichever button opened it: a version from the list,
  // a name and JVM arguments, then "Create"; the new instance's id.
  std::string createInstance(const std::string& name, const std::string& jvm,
                             const std::string& shotName = "") {
    auto row = ui_.waitFor(probe::Query("##v").in("##versions").underKey("1.21.11"));
    if (!row) return "";
    ui_.click(*row);
    auto nameField = ui_.waitFor(probe::Query("##name").in("##editor"));
    if (!nameField) return "";
    ui_.replaceText(*nameField, name);
    if (!jvm.empty()) {
      auto jvmField = ui_.reveal(probe::Query("##ijvm").in("##editor"));
      if (!jvmField) return "";
      ui_.replaceText(*jvmField, jvm);
    }
    if (!shotName.empty()) shot(shotName);
    click(probe::Query("Create").in("##editor").whenEnabled());
    EXPECT_TRUE(ui_.waitGone("##edclose"));
    std::string id;
    EXPECT_TRUE(proc::waitFor([&] { return !(id = instanceNamed(world_.data, name)).empty(); },
                              std::chrono::seconds(60)))
        << name << " was not created";
    return id;
  }

  std::string copiedLog(const std::string& mustHold) { return on_screen::copiedLog(ui_, mustHold); }

 private:
  World& world_;
  probe::Client& ui_;
  fs::path shots_;
  fs::path last_;
};

void playRound() {
  World world;
  proc::Options wm;
  wm.argv = {"openbox", "--sm-disable"};
  wm.env = {{"HOME", (world.root / "home").string()}};
  proc::Child openbox(wm);
  ASSERT_TRUE(openbox.started());
  ASSERT_TRUE(proc::waitFor([] {
    proc::Options o;
    o.argv = {"wmctrl", "-m"};
    return proc::run(o, std::chrono::seconds(10)).code == 0;
  })) << "openbox is not running";

  proc::Child twin(world.twin());
  const std::string window = on_screen::waitForWindow(twin, world.root / "twin.err");
  ASSERT_FALSE(window.empty());
  probe::Client ui(world.root / "control", window);
  Round round(world, ui);

  // --- home, welcome; the editor creates the played instance --------------
  ASSERT_TRUE(ui.waitFor("Create instance##hero_create"));
  // The start-up splash covers the window for its first seconds and then
  // fades: the welcome is taken once the lit sky shows above the hills and
  // the headline has stopped brightening.
  double headline = -1;
  ASSERT_TRUE(proc::waitFor([&] {
    round.shot("01-home-welcome");
    const Shot s = round.lastShot();
    const double before = headline;
    headline = s.luma({76, 180, 520, 310});
    return s.luma({0, 280, 1240, 300}) > 1.5 * s.luma({0, 740, 1240, 760}) &&
           std::fabs(headline - before) < 0.5;
  }));
  round.click("Create instance##hero_create");
  const std::string played =
      round.createInstance("Probe World", "-Dstandin.wait=true -Dmark=[main/ERROR]", "02-editor-new");
  ASSERT_FALSE(played.empty());
  {
    const Json stored = Json::parse(read_text(world.data / "instances" / played / "instance.json"),
                                    nullptr, false);
    EXPECT_EQ(stored.value("game_version", ""), "1.21.11");
    EXPECT_EQ(stored.value("jvm_args", ""), "-Dstandin.wait=true -Dmark=[main/ERROR]");
  }

  // --- PLAY: progress while the jar is held, then STOP ---------------------
  auto play = ui.waitFor(probe::Query("##hero_play").whenEnabled());
  ASSERT_TRUE(play);
  ui.settle();
  round.shot("03-home-hero");
  {
    // The three round buttons beside PLAY stand on one line.
    const probe::Frame f = ui.fresh();
    const probe::Item* folder = f.find("##hero_folder");
    const probe::Item* edit = f.find("##hero_edit");
    const probe::Item* console = f.find("##hero_console");
    ASSERT_TRUE(folder && edit && console) << f.labels();
    EXPECT_EQ(edit->rect.y0, folder->rect.y0);
    EXPECT_EQ(console->rect.y0, folder->rect.y0);
  }
  const double idle = round.lastShot().luma(play->rect);
  EXPECT_LT(round.lastShot().redOverBlue(play->rect), 0) << "PLAY is drawn in the accent";
  ui.click(*play);
  ASSERT_TRUE(proc::waitFor([&] {
    const probe::Frame f = ui.fresh();
    const probe::Item* p = f.find("##hero_play");
    return p && p->disabled;
  })) << "the play button never went inert for the launch task";
  // The dark layer over the button eases in; the progress look settles.
  ASSERT_TRUE(proc::waitFor([&] {
    round.shot("04-home-launching");
    return round.lastShot().luma(play->rect) < 0.7 * idle;
  })) << "idle luma " << idle;
  world.releaseJar->store(true);

  // Minimize on launch: the window manager iconifies the window once the
  // game has started.
  ASSERT_TRUE(proc::waitFor([&] { return iconic(window); }, std::chrono::seconds(90)))
      << wmState(window) << proc::readFile(world.root / "twin.err");
  tool({"wmctrl", "-i", "-a", window});
  ASSERT_TRUE(proc::waitFor([&] { return !iconic(window); })) << wmState(window);
  ASSERT_TRUE(ui.waitFor(probe::Query("##hero_play").whenEnabled())) << "running, no task";
  for (int i = 0; i < 5; ++i) ui.settle();
  EXPECT_FALSE(iconic(window)) << "iconified only once per launch";
  round.shot("05-home-running");
  EXPECT_GT(round.lastShot().redOverBlue(play->rect), 10) << "STOP is drawn on red glass";

  // --- the console from the hero ------------------------------------------
  round.click("##hero_console");
  ASSERT_TRUE(ui.waitFor(probe::Query("Kill").in("##sheet4")));
  const std::string log = round.copiedLog("waiting to be killed");
  EXPECT_NE(log.find("Launching Probe World (1.21.11) as Steve"), std::string::npos) << log;
  EXPECT_NE(log.find("token is <access token> and again <access token>\n"), std::string::npos)
      << log;
  EXPECT_EQ(log.find(kToken), std::string::npos) << "the token never reaches the console";
  EXPECT_NE(log.find("-Dmark=[main/ERROR]"), std::string::npos) << log;
  ui.settle();
  round.shot("06-console-running");

  // The "/ERROR]" line is drawn red, an ordinary line is not: each alone
  // under the filter, in the log box.
  auto filter = ui.waitFor(probe::Query("##cfilter").in("##sheet4"));
  ASSERT_TRUE(filter);
  const auto redInLog = [&](const std::string& text) {
    ui.replaceText(*filter, text);
    ui.settle();
    round.shot("07-console-filter-" + std::string(text.substr(0, 4) == "main" ? "error" : "plain"));
    const probe::Frame f = ui.fresh();
    for (const auto& [name, rect] : f.windows)
      if (name.find("##log") != std::string::npos) return round.lastShot().reddish(rect);
    ADD_FAILURE() << "no log box; " << f.labels();
    return -1;
  };
  EXPECT_GT(redInLog("main/error"), 40) << "the error line is red";
  EXPECT_EQ(redInLog("waiting to be killed"), 0) << "an ordinary line is not";
  ui.replaceText(*filter, "");

  round.click(probe::Query("Kill").in("##sheet4"));
  EXPECT_TRUE(ui.waitGone(probe::Query("Kill").in("##sheet4")));
  EXPECT_NE(round.copiedLog("Game exited with code").find("Game exited with code"),
            std::string::npos);

  // --- a second instance, deleted through its card's menu ------------------
  round.dock(1);
  round.click(probe::Query("New instance").in("##sheet1"));
  const std::string spare = round.createInstance("Spare", "");
  ASSERT_FALSE(spare.empty());
  ui.settle();
  round.shot("08-instances");
  round.click(probe::Query("##menu").in("##sheet1").underKey(spare));
  ASSERT_TRUE(ui.waitFor(probe::Query("Delete").in("##Popup")));
  ui.settle();
  round.shot("09-card-menu");
  round.click(probe::Query("Delete").in("##Popup"));
  ASSERT_TRUE(ui.waitFor(probe::Query("Delete").in("##delete").whenEnabled()));
  ui.settle();
  round.shot("10-delete-dialog");
  round.click(probe::Query("Delete").in("##delete").whenEnabled());
  EXPECT_TRUE(proc::waitFor([&] { return !fs::exists(world.data / "instances" / spare); }))
      << "the spare instance's folder stays";
  EXPECT_TRUE(fs::exists(world.data / "instances" / played / "instance.json"));
  EXPECT_TRUE(ui.waitGone(probe::Query("##menu").in("##sheet1").underKey(spare)));

  // --- the other pages, for the record --------------------------------------
  round.dock(2);
  ASSERT_TRUE(proc::waitFor([&] { return ui.fresh().windowShown("##sheet2"); }));
  ui.settle();
  round.shot("11-browse");
  round.dock(3);
  ASSERT_TRUE(ui.waitFor(probe::Query("Add Microsoft account").in("##sheet3")));
  ui.settle();
  round.shot("12-accounts");

  // --- the title bar: drag, then double-click to maximize and back ----------
  round.dock(0);
  ASSERT_TRUE(ui.waitFor("##hero_play"));
  const probe::Client::Origin before = ui.origin();
  ui.drag(150, 26, 270, 106);
  probe::Client::Origin moved;
  EXPECT_TRUE(proc::waitFor([&] {
    moved = ui.origin();
    return moved.x == before.x + 120 && moved.y == before.y + 80;
  })) << before.x << "," << before.y << " -> " << moved.x << "," << moved.y;
  // A double click is two presses within the double-click time, which a
  // frame slowed down by a loaded machine can stretch past: tried again
  // until the window manager reports the window maximized.
  bool maximizedByDoubleClick = false;
  for (int attempt = 0; attempt < 3 && !maximizedByDoubleClick; ++attempt) {
    ui.doubleClick(150, 26);
    maximizedByDoubleClick = proc::waitFor([&] { return maximized(window); }, std::chrono::seconds(20));
  }
  EXPECT_TRUE(maximizedByDoubleClick) << wmState(window);
  probe::Client::Origin full;
  EXPECT_TRUE(proc::waitFor([&] {
    full = ui.origin();
    return full.x == 0 && full.y == 0 && full.width == 1600 && full.height == 1000;
  })) << full.width << "x" << full.height << "+" << full.x << "+" << full.y;
  ASSERT_TRUE(proc::waitFor([&] {
    const probe::Frame f = ui.fresh();
    return f.width == 1600 && f.height == 1000;
  })) << "the frame follows the maximized window";
  ui.settle();
  round.shot("13-home-maximized");
  // Back through the title bar's button: a press in the drag zone of a
  // maximized window restores it to start a drag, so a second double click
  // there maximizes again.
  round.click("##tb_max");
  EXPECT_TRUE(proc::waitFor([&] { return !maximized(window); })) << wmState(window);
  EXPECT_TRUE(proc::waitFor([&] {
    const probe::Client::Origin o = ui.origin();
    return o.width == 1240 && o.height == 780;
  }));
  ASSERT_TRUE(proc::waitFor([&] {
    const probe::Frame f = ui.fresh();
    return f.width == 1240 && f.height == 780;
  })) << "the frame follows the restored window";

  // --- settings: Java, accent and reduce motion, then close at once -------
  round.dock(5);
  // "Automatic Java" reads off while a path is set; on clears the path and
  // its row, off again fills this system's path.
  auto automatic = ui.reveal(probe::Query("##autojava").in("##sheet5"));
  ASSERT_TRUE(automatic);
  EXPECT_FALSE(automatic->checked());
  ASSERT_TRUE(ui.reveal(probe::Query("##javapath").in("##sheet5")));
  automatic = ui.waitFor(probe::Query("##autojava").in("##sheet5"));
  ASSERT_TRUE(automatic);
  ui.click(*automatic);
  EXPECT_TRUE(ui.waitGone(probe::Query("##javapath").in("##sheet5")));
  automatic = ui.waitFor(probe::Query("##autojava").in("##sheet5"));
  ASSERT_TRUE(automatic);
  EXPECT_TRUE(automatic->checked());
  ui.click(*automatic);
  ASSERT_TRUE(ui.reveal(probe::Query("##javapath").in("##sheet5")));
  auto swatch = ui.reveal(probe::Query("##acc").in("##sheet5").underIndex(3));
  ASSERT_TRUE(swatch);
  ui.click(*swatch);
  auto reduce = ui.reveal(probe::Query("##rm").in("##sheet5"));
  ASSERT_TRUE(reduce);
  EXPECT_FALSE(reduce->checked());
  ui.click(*reduce);
  ASSERT_TRUE(proc::waitFor([&] {
    const probe::Item* rm = ui.fresh().find("##rm");
    return rm && rm->checked();
  }));
  round.shot("14-settings");
  round.click("##tb_close");
  const std::optional<int> code = twin.wait(std::chrono::seconds(60));
  ASSERT_TRUE(code.has_value()) << "still running after the close";
  EXPECT_EQ(*code, 0) << proc::readFile(world.root / "twin.err");
  const Json settings = Json::parse(read_text(world.data / "settings.json"), nullptr, false);
  ASSERT_TRUE(settings.is_object());
  EXPECT_EQ(settings["ui"]["accent"], 3) << settings.dump();
  EXPECT_EQ(settings["ui"]["reduce_motion"], true) << settings.dump();
  EXPECT_EQ(settings["java_path"], "/usr/bin/java") << "switched off, automatic Java fills it";
}

const std::map<std::string, void (*)()> kScenarios = {
    {"PlayRound", playRound},
};

// --- the tests --------------------------------------------------------------

void runOnDisplay(const std::string& name) {
  proc::run_on_display("LAUNCHER_PLAY_SCENARIO", "play", name, std::chrono::minutes(8));
}

TEST(LauncherPlayWindow, PlayRound) {
  runOnDisplay("PlayRound");
}

}  // namespace

int main(int argc, char** argv) {
  return proc::scenario_main(argc, argv, "LAUNCHER_PLAY_SCENARIO", kScenarios);
}
