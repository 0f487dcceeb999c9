// The main road in a real window, from an empty data folder: sign in from the
// dock through the stub browser (a refused first try, then the stages up to
// "Signed in as"), the avatar from the fake skin address, a vanilla and a
// Fabric instance, the Fabric one played with its console, Modrinth searched,
// paged and installed from in Browse (the vanilla banner holding Install
// back), the installed mod switched off and removed, and a skin uploaded
// through the stub file chooser. Every service is a fake on loopback; the
// test starts `xvfb-run -a` with this same program, which runs the road on
// that display under openbox and drives the twin through its item probe
// (tests/launcher/probe_client.h). Every wait is for a condition, bounded
// only as a guard against a hang.
#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "child_process.h"
#include "ctx/form.h"
#include "ctx/json.h"
#include "download/download.h"
#include "instances/instance.h"
#include "imgui_internal.h"
#include "probe_client.h"
#include "on_screen.h"
#include "support/fake_service.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using testing_support::LoggedRequest;
using testing_support::read_text;
using testing_support::write_text;
using tolvane::Json;

namespace {

const char kMcToken[] = "MC-ROAD-TOKEN-7731";
const char kUuid[] = "0f5e1bd3e4d54b1e9d9cb5c1a1e0d00d";
const char kGame[] = "1.21.11";
const char kLoader[] = "0.16.9";
const char kBetaLoader[] = "0.17.0-beta.3";  // listed first, as Fabric lists the newest
constexpr int kHits = 30;  // Modrinth's total for every search: one page of 24 and 6 more

// --- pictures -----------------------------------------------------------------

using on_screen::Rgb;
using on_screen::Shot;
using on_screen::tool;
constexpr Rgb kFirstFace{30, 220, 60};    // the signed-in skin's face: green
constexpr Rgb kUploadedFace{220, 40, 200};  // the uploaded skin's face: magenta
constexpr Rgb kIcon{240, 140, 20};           // the mod's icon: orange

void appendTo(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                             static_cast<size_t>(size));
}

std::string png(int w, int h, const std::vector<unsigned char>& rgba) {
  std::string out;
  EXPECT_TRUE(stbi_write_png_to_func(appendTo, &out, w, h, 4, rgba.data(), w * 4));
  return out;
}

// A modern 64 × 64 skin: brown everywhere, the face (8, 8)–(16, 16) in one
// colour and the hat layer (40, 8)–(48, 16) clear, so a head drawn from it
// shows the face colour alone.
std::string skinPng(Rgb face) {
  std::vector<unsigned char> rgba(64 * 64 * 4);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      unsigned char* p = &rgba[(y * 64 + x) * 4];
      const bool inFace = x >= 8 && x < 16 && y >= 8 && y < 16;
      const bool inHat = x >= 40 && x < 48 && y >= 8 && y < 16;
      const Rgb c = inFace ? face : Rgb{110, 70, 40};
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = inHat ? 0 : 255;
    }
  return png(64, 64, rgba);
}

std::string flatPng(Rgb c) {
  std::vector<unsigned char> rgba(32 * 32 * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = c.r, rgba[i + 1] = c.g, rgba[i + 2] = c.b, rgba[i + 3] = 255;
  return png(32, 32, rgba);
}

// --- the fake world ---------------------------------------------------------------

// A gate a fake route waits at until the test opens it, so a stage that
// would pass in a moment can be looked at.
using Gate = std::shared_ptr<std::atomic<bool>>;
Gate closedGate() { return std::make_shared<std::atomic<bool>>(false); }

// Mojang's metadata with the stand-in game as 1.21.11, Fabric's meta with
// one loader, a Modrinth of 30 hits (the first, Lumen Lights, needs Core
// Lib), the Microsoft, Xbox and Minecraft services for a player "Steve"
// whose skin the services host, and the skin upload. The data folder starts
// with nothing but settings.json, which names this machine's Java and the
// sign-in's fake token endpoint (the settings are the only place for it).
struct World {
  fs::path root, home, data, bin;
  testing_support::FakeService& svc = *new testing_support::FakeService;  // outlives the twin
  Gate xbox = closedGate(), upload = closedGate();
  std::string uploadedSkin = skinPng(kUploadedFace);

  World() {
    root = fs::path(std::getenv("LAUNCHER_TEST_DIR"));
    home = root / "home";
    data = home / ".local" / "share" / "TolvaneLauncher";
    bin = root / "bin";
    fs::create_directories(root / "control");
    fs::create_directories(home / "Pictures");
    write_text(home / "Pictures" / "new skin.png", uploadedSkin);

    // The desktop's programs: xdg-open records the sign-in address for the
    // test to play the browser with; zenity records its arguments and
    // "chooses" the file the test names.
    write_text(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$ROAD_BROWSER_LOG\"\n");
    write_text(bin / "zenity",
               "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$ROAD_CHOOSER_ARGS\"\n"
               "printf '%s\\n' \"$ROAD_SKIN_FILE\"\n");
    for (const char* name : {"xdg-open", "zenity"})
      fs::permissions(bin / name, fs::perms::owner_all);

    game();
    fabric();
    modrinth();
    microsoft();

    const std::string closed = "http://127.0.0.1:9/unset";
    write_text(root / "endpoints.json",
               Json{{"version_manifest", svc.url("/mc-meta/version_manifest_v2.json")},
                    {"assets", svc.url("/objects")},
                    {"libraries", svc.url("/libs")},
                    {"java_runtime_index", closed},
                    {"fabric_meta", svc.url("/fabric")},
                    {"modrinth", svc.url("/modrinth")},
                    {"xbox_user_auth", svc.url("/xbl/user/authenticate")},
                    {"xsts", svc.url("/xsts/authorize")},
                    {"minecraft_services", svc.url("/mc")}}
                   .dump());
    write_text(data / "settings.json",
               Json{{"java_path", JAVA_PATH},
                    {"client_mod", false},
                    {"minimize_on_launch", false},
                    {"auth",
                     {{"client_id", "road-client"},
                      {"authorize_url", "http://127.0.0.1:9/consumers/oauth2/v2.0/authorize"},
                      {"token_url", svc.url("/token")}}}}
                   .dump());
  }

  void game() {
    const std::string jar = read_text(STANDIN_JAR);
    const std::string index = R"({"objects":{}})";
    const Json version = {
        {"id", kGame},
        {"mainClass", "net.minecraft.client.main.Main"},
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
        {"latest", {{"release", kGame}, {"snapshot", kGame}}},
        {"versions",
         {{{"id", kGame}, {"type", "release"}, {"url", svc.url("/v/1.21.11.json")},
           {"releaseTime", "2025-12-09T10:00:00+00:00"}, {"sha1", tolvane::sha1_hex(versionText)}}}}};
    svc.add("/mc-meta/version_manifest_v2.json", manifest.dump());
    svc.add("/v/1.21.11.json", versionText);
    svc.add("/indexes/empty.json", index);
    svc.add("/client.jar", jar);
  }

  void fabric() {
    svc.add(std::string("/fabric/versions/loader/") + kGame,
            Json::array({{{"loader", {{"version", kBetaLoader}, {"stable", false}}}},
                         {{"loader", {{"version", kLoader}, {"stable", true}}}}})
                .dump());
    const std::string id = std::string("fabric-loader-") + kLoader + "-" + kGame;
    svc.add(std::string("/fabric/versions/loader/") + kGame + "/" + kLoader + "/profile/json",
            Json{{"id", id},
                 {"inheritsFrom", kGame},
                 {"mainClass", "StandInGame"},
                 {"arguments", {{"game", Json::array()}, {"jvm", Json::array({"-DFabricMcEmu=road"})}}},
                 {"libraries", Json::array()}}
                .dump());
  }

  // One project with one version for 1.21.11 and one file.
  void project(const std::string& id, const std::string& title, const std::string& file,
               const Json& dependencies) {
    const std::string bytes = "jar of " + id;
    svc.add("/files/" + file, bytes);
    svc.add("/modrinth/project/" + id,
            Json{{"title", title}, {"icon_url", svc.url("/icons/" + id + ".png")}}.dump());
    svc.add("/modrinth/project/" + id + "/version",
            Json::array({{{"version_number", id + "-1.0"},
                          {"dependencies", dependencies},
                          {"files", Json::array({{{"filename", file},
                                                  {"url", svc.url("/files/" + file)},
                                                  {"primary", true},
                                                  {"size", bytes.size()},
                                                  {"hashes", {{"sha1", tolvane::sha1_hex(bytes)}}}}})}}})
                .dump());
  }

  void modrinth() {
    svc.add("/icons/lumen.png", flatPng(kIcon));
    svc.add("/icons/corelib.png", flatPng({40, 120, 230}));
    project("lumen", "Lumen Lights", "lumen-1.0.jar",
            Json::array({{{"project_id", "corelib"}, {"dependency_type", "required"}}}));
    project("corelib", "Core Lib", "corelib-2.0.jar", Json::array());
    const std::string icon = svc.url("/icons/lumen.png");
    svc.handle("/modrinth/search", [icon](const httplib::Request& req, httplib::Response& res) {
      const int offset = std::atoi(req.get_param_value("offset").c_str());
      Json hits = Json::array();
      for (int i = offset; i < std::min(offset + 24, kHits); ++i) {
        if (i == 0) {
          hits.push_back({{"project_id", "lumen"},
                          {"slug", "lumen"},
                          {"title", "Lumen Lights"},
                          {"author", "glowsmith"},
                          {"description", "Light from the torch in your hand, without a lag spike."},
                          {"icon_url", icon},
                          {"downloads", 1234567}});
          continue;
        }
        hits.push_back({{"project_id", "filler-" + std::to_string(i)},
                        {"title", "Filler " + std::to_string(i)},
                        {"author", "someone"},
                        {"description", "A mod that fills a page."},
                        {"icon_url", ""},
                        {"downloads", 999 + i * 1000}});
      }
      res.set_content(Json{{"hits", hits}, {"offset", offset}, {"limit", 24}, {"total_hits", kHits}}.dump(),
                      "application/json");
    });
  }

  void microsoft() {
    svc.add("/token", Json{{"access_token", "MS-ACCESS"},
                           {"refresh_token", "MS-REFRESH-ROAD"},
                           {"token_type", "bearer"},
                           {"expires_in", 3600}}
                          .dump());
    svc.handle("/xbl/user/authenticate", [gate = xbox](const httplib::Request&, httplib::Response& res) {
      proc::waitFor([&] { return gate->load(); }, std::chrono::minutes(3));
      res.set_content(R"({"Token":"XBL-TOKEN","DisplayClaims":{"xui":[{"uhs":"HASH"}]}})",
                      "application/json");
    });
    svc.add("/xsts/authorize", R"({"Token":"XSTS-TOKEN","DisplayClaims":{"xui":[{"uhs":"HASH"}]}})");
    svc.add("/mc/authentication/login_with_xbox",
            Json{{"access_token", kMcToken}, {"expires_in", 86400}}.dump());
    svc.add("/mc/minecraft/profile",
            Json{{"id", kUuid},
                 {"name", "Steve"},
                 {"skins", Json::array({{{"id", "s1"},
                                         {"state", "ACTIVE"},
                                         {"url", svc.url("/skins/steve.png")},
                                         {"variant", "CLASSIC"}}})}}
                .dump());
    svc.add("/skins/steve.png", skinPng(kFirstFace));
    svc.add("/skins/new.png", uploadedSkin);
    const Json uploaded = {{"id", kUuid},
                           {"name", "Steve"},
                           {"skins", Json::array({{{"id", "s1"}, {"state", "INACTIVE"},
                                                   {"url", svc.url("/skins/steve.png")}},
                                                  {{"id", "s2"}, {"state", "ACTIVE"},
                                                   {"url", svc.url("/skins/new.png")},
                                                   {"variant", "SLIM"}}})},
                           {"capes", Json::array()}};
    svc.handle("/mc/minecraft/profile/skins",
               [gate = upload, body = uploaded.dump()](const httplib::Request&, httplib::Response& res) {
                 proc::waitFor([&] { return gate->load(); }, std::chrono::minutes(3));
                 res.set_content(body, "application/json");
               });
  }

  proc::Options twin() const {
    proc::Options o;
    o.argv = {LAUNCHER_TWIN_PATH, "--endpoints", (root / "endpoints.json").string(), "--control",
              (root / "control").string()};
    o.env = {{"HOME", home.string()},
             {"XDG_DATA_HOME", (home / ".local" / "share").string()},
             {"XDG_CONFIG_HOME", (home / ".config").string()},
             {"XDG_CURRENT_DESKTOP", std::nullopt},
             {"PATH", bin.string() + ":/usr/bin:/bin"},
             {"ROAD_BROWSER_LOG", (root / "browser-urls").string()},
             {"ROAD_CHOOSER_ARGS", (root / "chooser-args").string()},
             {"ROAD_SKIN_FILE", (home / "Pictures" / "new skin.png").string()}};
    o.out = root / "twin.out";
    o.err = root / "twin.err";
    return o;
  }

  // The requests to a path, in order.
  std::vector<LoggedRequest> requests(const std::string& path) const {
    std::vector<LoggedRequest> out;
    for (LoggedRequest& r : svc.requests())
      if (r.path == path) out.push_back(std::move(r));
    return out;
  }

  // The sign-in addresses xdg-open was given, in order.
  std::vector<std::string> browserUrls() const {
    std::vector<std::string> out;
    std::string text = proc::readFile(root / "browser-urls");
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at);
      if (end == std::string::npos) break;
      out.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return out;
  }

  // The user's browser, answering the sign-in address as told (the fake
  // browser's answers: "code", "error", ...).
  void browse(const std::string& url, const std::string& answer) const {
    proc::Options o;
    o.argv = {FAKE_BROWSER_PATH, url};
    o.env = {{"FAKE_BROWSER_ANSWER", answer},
             {"FAKE_BROWSER_LOG", (root / "browser.log").string()}};
    const proc::Ran ran = proc::run(o, std::chrono::seconds(90));
    EXPECT_EQ(ran.code, 0) << answer << ": " << ran.err << proc::readFile(root / "browser.log");
  }

  fs::path instanceDir(const std::string& id) const { return data / "instances" / id; }
  fs::path mods(const std::string& id) const { return instanceDir(id) / "minecraft" / "mods"; }

};


// --- the user's hands ----------------------------------------------------------------

class Road {
 public:
  Road(World& world, probe::Client& ui) : world_(world), ui_(ui), shots_(on_screen::shotsDir(world.root, "main-road")) {}

  fs::path shot(const std::string& name) {
    const fs::path file = shots_ / (name + ".png");
    EXPECT_TRUE(ui_.screenshot(file)) << name;
    return file;
  }

  // The item once it stands still over two frames: dialogs slide and grow
  // as they open, and a click must land where the item is, not was.
  std::optional<probe::Item> still(const probe::Query& q) {
    std::optional<probe::Item> last, found;
    const auto same = [](const probe::Rect& a, const probe::Rect& b) {
      return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
    };
    proc::waitFor(
        [&] {
          std::optional<probe::Item> now = ui_.waitFor(q);
          if (!now) return true;  // waitFor has said what was shown
          if (last && same(last->rect, now->rect)) found = now;
          last = now;
          return found.has_value();
        },
        std::chrono::seconds(90));
    return found;
  }

  // An item that reports no label (the library's combo boxes), found by its
  // ID: the key hashed on the ID stack it was submitted under.
  std::optional<probe::Item> keyed(const std::string& key, const std::string& window) {
    std::optional<probe::Item> found;
    probe::Frame f;
    proc::waitFor(
        [&] {
          f = ui_.fresh();
          for (const probe::Item& i : f.items) {
            if (i.isWindow || i.stack.empty() || i.window.find(window) == std::string::npos) continue;
            if (i.id == ImHashStr(key.c_str(), 0, i.stack.back()) && !i.visible.empty()) found = i;
          }
          return found.has_value();
        },
        std::chrono::seconds(90));
    if (!found) ADD_FAILURE() << "no item " << key << " in " << window << "; " << f.labels();
    return found;
  }

  // Turns the wheel up over the window until the query's item shows: the
  // probe's reveal scrolls down towards items it cannot see yet.
  std::optional<probe::Item> scrollUpTo(const probe::Query& q, const std::string& windowName) {
    std::optional<probe::Item> found;
    proc::waitFor(
        [&] {
          const probe::Frame f = ui_.fresh();
          if (const probe::Item* i = f.find(q.label, q.window, q.index);
              i && !i->visible.empty() && (!q.under || i->under(*q.under))) {
            found = *i;
            return true;
          }
          for (const auto& [name, rect] : f.windows)
            if (name.find(windowName) != std::string::npos) ui_.moveTo(rect.cx(), rect.cy());
          probe::xdotool({"click", "4"});
          ui_.settle();
          return false;
        },
        std::chrono::seconds(90));
    if (!found) ADD_FAILURE() << "could not scroll up to " << q.label;
    return found;
  }

  void click(const probe::Query& q) {
    auto item = still(q);
    ASSERT_TRUE(item) << q.label;
    ui_.click(*item);
  }

  // The dock magnifies under the pointer: the item is pointed at first and
  // clicked where it has grown to.
  void dock(int slot) {
    const auto find = [&](const probe::Frame& f) -> std::optional<probe::Item> {
      for (const probe::Item* i : f.all("##dock_item", "##dock"))
        if (i->under(slot)) return *i;
      return std::nullopt;
    };
    auto item = find(ui_.fresh());
    ASSERT_TRUE(item) << "no dock item " << slot;
    ui_.moveTo(*item);
    ui_.settle();
    item = find(ui_.fresh());
    ASSERT_TRUE(item) << "no dock item " << slot;
    ui_.click(*item);
  }

  // The toasts on screen now, from the twin's items file.
  std::vector<std::string> toasts() const {
    const Json j = Json::parse(proc::readFile(world_.root / "control" / "items.json"), nullptr, false);
    std::vector<std::string> out;
    if (!j.is_object() || !j.contains("toasts") || !j["toasts"].is_array()) return out;
    for (const Json& t : j["toasts"])
      if (t.is_object() && t.contains("message") && t["message"].is_string()) out.push_back(t["message"]);
    return out;
  }
  bool toastShown(const std::string& message) {
    return proc::waitFor(
        [&] {
          for (const std::string& t : toasts())
            if (t == message) return true;
          return false;
        },
        std::chrono::seconds(90));
  }

  // The newest sign-in address once there are `count` of them.
  std::string browserUrl(size_t count) {
    std::vector<std::string> urls;
    EXPECT_TRUE(proc::waitFor([&] { return (urls = world_.browserUrls()).size() >= count; },
                              std::chrono::seconds(90)))
        << "xdg-open was not asked to open the sign-in address";
    return urls.size() >= count ? urls[count - 1] : "";
  }

  // A window's rectangle in the current frame.
  probe::Rect window(const std::string& name) {
    const probe::Frame f = ui_.fresh();
    for (const auto& [n, rect] : f.windows)
      if (n.find(name) != std::string::npos) return rect;
    ADD_FAILURE() << "no window " << name;
    return {};
  }

  // The editor, from whichever button opened it: 1.21.11, the loader, a
  // name and JVM arguments, then "Create"; the new instance's id.
  std::string createInstance(const std::string& name, bool fabric, const std::string& jvm,
                             const std::string& shotName) {
    click(probe::Query("##v").in("##versions").underKey(kGame));
    if (fabric) {
      click(probe::Query("Fabric").in("##editor"));
      // The loader versions came once their combo box shows.
      if (!keyed("##lv", "##editor")) return "";
    }
    auto nameField = ui_.waitFor(probe::Query("##name").in("##editor"));
    if (!nameField) return "";
    ui_.replaceText(*nameField, name);
    if (!jvm.empty()) {
      auto jvmField = ui_.reveal(probe::Query("##ijvm").in("##editor"));
      if (!jvmField) return "";
      ui_.replaceText(*jvmField, jvm);
    }
    ui_.settle();
    shot(shotName);
    click(probe::Query("Create").in("##editor").whenEnabled());
    EXPECT_TRUE(ui_.waitGone("##edclose"));
    std::string id;
    EXPECT_TRUE(proc::waitFor([&] { return !(id = on_screen::instanceNamed(world_.data, name)).empty(); },
                              std::chrono::seconds(60)))
        << name << " was not created";
    return id;
  }

  std::string copiedLog(const std::string& mustHold) { return on_screen::copiedLog(ui_, mustHold); }

 private:
  World& world_;
  probe::Client& ui_;
  fs::path shots_;
};

// A query parameter of a logged request, decoded; empty when absent.
std::string param(const LoggedRequest& r, const std::string& key) {
  for (const auto& [k, v] : tolvane::form_decode(r.query))
    if (k == key) return v;
  return "";
}

// openbox on the scenario's display; a test failure when it does not come up.
std::unique_ptr<proc::Child> startOpenbox(const World& world) {
  proc::Options wm;
  wm.argv = {"openbox", "--sm-disable"};
  wm.env = {{"HOME", world.home.string()}};
  wm.err = world.root / "openbox.err";
  auto openbox = std::make_unique<proc::Child>(wm);
  EXPECT_TRUE(openbox->started());
  EXPECT_TRUE(proc::waitFor(
      [] {
        proc::Options o;
        o.argv = {"wmctrl", "-m"};
        return proc::run(o, std::chrono::seconds(10)).code == 0;
      },
      std::chrono::seconds(120)))
      << "openbox is not running; " << proc::readFile(world.root / "openbox.err");
  return openbox;
}

// openbox and the twin on the scenario's display, up to the twin's window;
// window is empty (and the test has failed) when either did not come up.
struct Session {
  std::unique_ptr<proc::Child> openbox, twin;  // the twin ends first
  std::string window;
  fs::path root;

  Session(const World& world, const proc::Options& twinOptions)
      : openbox(startOpenbox(world)), root(world.root) {
    if (::testing::Test::HasFailure()) return;
    twin = std::make_unique<proc::Child>(twinOptions);
    window = on_screen::waitForWindow(*twin, root / "twin.err");
  }

  // The title bar's close button: the twin ends, with code 0.
  void close(Road& road) {
    road.click("##tb_close");
    const std::optional<int> code = twin->wait(std::chrono::seconds(60));
    ASSERT_TRUE(code.has_value()) << "still running after the close";
    EXPECT_EQ(*code, 0) << proc::readFile(root / "twin.err");
  }
};

void mainRoad() {
  World world;
  Session session(world, world.twin());
  ASSERT_FALSE(session.window.empty());
  probe::Client ui(world.root / "control", session.window);
  Road road(world, ui);

  // --- an empty home; the splash gone once the lit sky shows over the hills --
  ASSERT_TRUE(ui.waitFor("Create instance##hero_create"));
  ASSERT_TRUE(proc::waitFor([&] {
    const Shot s(road.shot("01-home-empty"));
    return s.luma({0, 280, 1240, 300}) > 1.5 * s.luma({0, 740, 1240, 760});
  }));

  // --- sign in from the dock: refused once, then the whole way ---------------
  road.dock(6);
  ASSERT_TRUE(ui.waitFor(probe::Query("Copy link").in("##login").whenEnabled()))
      << "the dialog never reached the browser stage";
  const std::string refusedUrl = road.browserUrl(1);
  EXPECT_NE(refusedUrl.find("client_id=road-client"), std::string::npos) << refusedUrl;
  EXPECT_NE(refusedUrl.find("redirect_uri=http%3A%2F%2F127.0.0.1%3A"), std::string::npos) << refusedUrl;
  world.browse(refusedUrl, "error");
  ASSERT_TRUE(ui.waitFor(probe::Query("Try again").in("##login").whenEnabled()))
      << "no failed stage after the browser's refusal";
  ui.settle();
  road.shot("02-signin-failed");
  road.click(probe::Query("Try again").in("##login"));

  ASSERT_TRUE(ui.waitFor(probe::Query("Copy link").in("##login").whenEnabled()));
  const std::string url = road.browserUrl(2);
  ASSERT_NE(url, refusedUrl) << "a new sign-in has a new state";
  road.shot("03-signin-browser");
  road.click(probe::Query("Copy link").in("##login"));
  EXPECT_TRUE(proc::waitFor([&] { return probe::clipboardText() == url; })) << url;
  EXPECT_TRUE(road.toastShown("Sign-in link copied"));

  world.browse(url, "code");
  // Xbox Live holds its answer: the dialog shows its second stage.
  ASSERT_TRUE(proc::waitFor([&] { return world.svc.count("/xbl/user/authenticate") > 0; },
                            std::chrono::seconds(90)));
  ASSERT_TRUE(ui.waitGone(probe::Query("Copy link").in("##login")));
  ui.settle();
  road.shot("04-signin-xbox");
  EXPECT_TRUE(ui.fresh().windowShown("##login"));
  world.xbox->store(true);

  ASSERT_TRUE(road.toastShown("Signed in as Steve")) << proc::readFile(world.root / "twin.err");
  road.shot("05-signin-done");
  EXPECT_TRUE(ui.waitGone("##lclose")) << "the success stage closes by itself";
  EXPECT_TRUE(fs::exists(world.data / "accounts.dat"));
  {
    const std::vector<LoggedRequest> tokens = world.requests("/token");
    ASSERT_EQ(tokens.size(), 1u) << "only the accepted sign-in reaches the token endpoint";
    EXPECT_NE(tokens[0].body.find("grant_type=authorization_code"), std::string::npos);
    EXPECT_NE(tokens[0].body.find("code=the-code"), std::string::npos);
  }

  // The dock's account slot shows the skin's face (green) from its address.
  probe::Rect avatar;
  const probe::Frame signedIn = ui.fresh();
  for (const probe::Item* i : signedIn.all("##dock_item", "##dock"))
    if (i->under(6)) avatar = i->rect;
  ASSERT_FALSE(avatar.empty());
  EXPECT_TRUE(proc::waitFor([&] {
    return Shot(road.shot("06-home-signed-in")).near(avatar, kFirstFace) > 80;
  })) << "no skin head in the dock";
  EXPECT_EQ(world.svc.count("/skins/steve.png"), 1u) << "one fetch per address";

  road.dock(3);
  ASSERT_TRUE(ui.waitFor(probe::Query("In use").in("##sheet3")));
  EXPECT_FALSE(ui.fresh().find("Use", "##sheet3")) << "the one account is the one in use";
  ui.settle();
  road.shot("07-accounts");

  // --- a vanilla instance, then a Fabric one to play ---------------------------
  road.dock(0);
  road.click("Create instance##hero_create");
  const std::string plain = road.createInstance("Plain World", false, "", "08-editor-vanilla");
  ASSERT_FALSE(plain.empty());
  road.dock(1);
  road.click(probe::Query("New instance").in("##sheet1"));
  const std::string played = road.createInstance("Road World", true, "-Dstandin.wait=true", "09-editor-fabric");
  ASSERT_FALSE(played.empty());
  {
    const Json stored = Json::parse(read_text(world.instanceDir(played) / "instance.json"), nullptr, false);
    EXPECT_EQ(stored.value("loader", ""), "fabric") << stored.dump();
    EXPECT_EQ(stored.value("game_version", ""), kGame) << stored.dump();
  }
  ui.settle();
  road.shot("10-instances");

  // --- play, and the game's console ---------------------------------------------
  road.dock(0);
  road.click(probe::Query("##hero_play").whenEnabled());
  road.click(probe::Query("##hero_console").whenEnabled());
  ASSERT_TRUE(ui.waitFor(probe::Query("Kill").in("##sheet4")));
  const std::string log = road.copiedLog("waiting to be killed");
  const std::string profile = std::string("fabric-loader-") + kLoader + "-" + kGame;
  EXPECT_NE(log.find("Launching Road World (" + profile + ") as Steve"), std::string::npos) << log;
  EXPECT_NE(log.find("-DFabricMcEmu=road"), std::string::npos) << "Fabric's profile is on the command line";
  EXPECT_EQ(log.find(kMcToken), std::string::npos) << "the token never reaches the console";
  ui.settle();
  road.shot("11-console");
  road.click(probe::Query("Kill").in("##sheet4"));
  EXPECT_NE(road.copiedLog("Game exited with code").find("Game exited with code"), std::string::npos);

  // --- Browse: search, the vanilla banner, install, paging -------------------
  road.dock(2);
  auto query = ui.waitFor(probe::Query("##br_q").in("##sheet2"));
  ASSERT_TRUE(query);
  ui.replaceText(*query, "lumen");
  const auto searched = [&](const std::string& offset) {
    for (const LoggedRequest& r : world.requests("/modrinth/search"))
      if (param(r, "query") == "lumen" && param(r, "offset") == offset) return true;
    return false;
  };
  ASSERT_TRUE(proc::waitFor([&] { return searched("0"); }, std::chrono::seconds(90)))
      << "no search for the typed word";
  // What a Fabric 1.21.11 target asks Modrinth for: mods for Fabric on that version.
  for (const LoggedRequest& r : world.requests("/modrinth/search")) {
    if (param(r, "query") != "lumen") continue;
    EXPECT_EQ(param(r, "facets"),
              R"([["project_type:mod"],["categories:fabric"],["versions:1.21.11"]])");
  }
  const probe::Query install = probe::Query("Install##br_go").in("##sheet2").underKey("lumen");
  ASSERT_TRUE(ui.waitFor(probe::Query(install).whenEnabled()));
  // The mod's icon (orange) arrives through the texture cache.
  EXPECT_TRUE(proc::waitFor([&] {
    const probe::Frame f = ui.fresh();
    const probe::Item* card = f.find("##br_card", "##sheet2");
    return card && Shot(road.shot("12-browse-discover")).near(card->rect, kIcon, 30) > 400;
  })) << "no project icon on the card";

  // On the vanilla instance the banner shows and Install is held back.
  auto picker = road.keyed("##br_inst", "##sheet2");
  ASSERT_TRUE(picker);
  ui.click(*picker);
  road.click(probe::Query("##pick").underKey(plain));
  ASSERT_TRUE(ui.waitFor(probe::Query("Edit instance##br_fab").in("##sheet2")));
  auto held = ui.reveal(install);
  ASSERT_TRUE(held);
  EXPECT_TRUE(held->disabled) << "Install on a vanilla instance";
  ui.settle();
  road.shot("13-browse-vanilla-banner");
  ui.click(*picker);
  road.click(probe::Query("##pick").underKey(played));
  ASSERT_TRUE(ui.waitGone(probe::Query("Edit instance##br_fab").in("##sheet2")));

  auto go = ui.reveal(probe::Query(install).whenEnabled());
  ASSERT_TRUE(go);
  ui.click(*go);
  EXPECT_TRUE(road.toastShown("Installed Lumen Lights + 1 dependencies"))
      << proc::readFile(world.root / "twin.err");
  EXPECT_TRUE(ui.waitFor(probe::Query("Installed##br_done").in("##sheet2").underKey("lumen")));
  EXPECT_EQ(read_text(world.mods(played) / "lumen-1.0.jar"), "jar of lumen");
  EXPECT_EQ(read_text(world.mods(played) / "corelib-2.0.jar"), "jar of corelib");
  ui.settle();
  road.shot("14-browse-installed-card");

  // 30 hits, 24 held: more to load.
  auto more = ui.reveal(probe::Query("Load more##br_more").in("##sheet2").whenEnabled());
  ASSERT_TRUE(more);
  ui.click(*more);
  EXPECT_TRUE(proc::waitFor([&] { return searched("24"); }, std::chrono::seconds(90)))
      << "the next page starts after the 24 held";
  EXPECT_TRUE(ui.reveal(probe::Query("##br_card").in("##sheet2").underKey("filler-29")))
      << "the last hit appended";
  EXPECT_TRUE(ui.waitGone(probe::Query("Load more##br_more").in("##sheet2")))
      << "all 30 held: nothing more to load";
  ui.settle();
  road.shot("15-browse-all-pages");

  // --- Installed: switched off, then removed ----------------------------------------
  auto installedView = road.scrollUpTo(probe::Query("Installed").in("##sheet2").underKey("##br_view"), "##sheet2");
  ASSERT_TRUE(installedView);
  ui.click(*installedView);
  const probe::Query lumenSwitch = probe::Query("##br_en").in("##sheet2").underKey("lumen-1.0.jar");
  auto on = ui.waitFor(lumenSwitch);
  ASSERT_TRUE(on);
  EXPECT_TRUE(on->checked());
  EXPECT_TRUE(ui.waitFor(probe::Query("##br_en").in("##sheet2").underKey("corelib-2.0.jar")));
  ui.settle();
  road.shot("16-browse-installed");
  ui.click(*on);
  EXPECT_TRUE(proc::waitFor([&] {
    return fs::exists(world.mods(played) / "lumen-1.0.jar.disabled") &&
           !fs::exists(world.mods(played) / "lumen-1.0.jar");
  })) << "switched off on disk";
  std::optional<probe::Item> off;
  EXPECT_TRUE(proc::waitFor([&] {
    off = ui.waitFor(lumenSwitch);
    return !off || !off->checked();
  }));
  EXPECT_TRUE(off && !off->checked()) << "the row shows the switch off";
  ui.settle();
  road.shot("17-browse-switched-off");
  road.click(probe::Query("##br_rm").in("##sheet2").underKey("lumen-1.0.jar"));
  EXPECT_TRUE(road.toastShown("Removed Lumen Lights"));
  EXPECT_TRUE(proc::waitFor([&] {
    return !fs::exists(world.mods(played) / "lumen-1.0.jar.disabled") &&
           !fs::exists(world.mods(played) / "lumen-1.0.jar");
  })) << "removed from disk";
  EXPECT_TRUE(ui.waitGone(lumenSwitch));
  EXPECT_TRUE(fs::exists(world.mods(played) / "corelib-2.0.jar")) << "the dependency stays";

  // --- the skin dialog: Slim, a file from the chooser, the upload ---------------
  road.dock(3);
  road.click(probe::Query("Skin##acct_skin").in("##sheet3"));
  ASSERT_TRUE(ui.waitFor(probe::Query("Upload skin...##skin_up").in("##skin").whenEnabled()));
  EXPECT_TRUE(proc::waitFor([&] {
    return Shot(road.shot("18-skin-dialog")).near(road.window("##skin"), kFirstFace) > 400;
  })) << "the figure's head is the account's skin";
  road.click(probe::Query("Slim").in("##skin"));
  ASSERT_TRUE(proc::waitFor([&] {
    const probe::Frame f = ui.fresh();
    const probe::Item* slim = f.find("Slim", "##skin");
    return slim && slim->checked();
  }));
  road.click(probe::Query("Upload skin...##skin_up").in("##skin").whenEnabled());
  ASSERT_TRUE(proc::waitFor([&] { return world.svc.count("/mc/minecraft/profile/skins") > 0; },
                            std::chrono::seconds(90)))
      << "no upload; " << proc::readFile(world.root / "chooser-args");
  ASSERT_TRUE(proc::waitFor([&] {
    const probe::Frame f = ui.fresh();
    const probe::Item* up = f.find("Upload skin...##skin_up", "##skin");
    return up && up->disabled;
  })) << "held back while the upload is out";
  ui.settle();
  road.shot("19-skin-uploading");
  world.upload->store(true);
  EXPECT_TRUE(road.toastShown("Skin updated"));
  {
    const std::vector<LoggedRequest> uploads = world.requests("/mc/minecraft/profile/skins");
    ASSERT_EQ(uploads.size(), 1u);
    const LoggedRequest& r = uploads[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.header("Authorization"), std::string("Bearer ") + kMcToken);
    EXPECT_NE(r.header("Content-Type").find("multipart/form-data"), std::string::npos);
    auto variant = r.files.find("variant");
    ASSERT_NE(variant, r.files.end());
    EXPECT_EQ(variant->second.content, "slim");
    auto file = r.files.find("file");
    ASSERT_NE(file, r.files.end());
    EXPECT_TRUE(file->second.content == world.uploadedSkin) << "the chosen file's bytes";
  }
  const std::string chooser = proc::readFile(world.root / "chooser-args");
  EXPECT_NE(chooser.find("--title=Choose a skin\n"), std::string::npos) << chooser;
  EXPECT_NE(chooser.find("--filename=" + world.home.string() + "/\n"), std::string::npos) << chooser;
  // The state refresh brings the new address; the figure follows it.
  EXPECT_TRUE(proc::waitFor([&] {
    return Shot(road.shot("20-skin-uploaded")).near(road.window("##skin"), kUploadedFace) > 400;
  })) << "the figure shows the uploaded skin";
  road.click(probe::Query("##skin_close").in("##skin"));
  ASSERT_TRUE(ui.waitGone("##skin_close"));
  EXPECT_TRUE(proc::waitFor([&] {
    const probe::Rect sheet = road.window("##sheet3");
    return Shot(road.shot("21-accounts-new-skin")).near(sheet, kUploadedFace) > 80;
  })) << "the row's avatar follows the new skin";

  session.close(road);
}

// Where the window of this name stands in the frame's display order (back
// to front); -1 when it is not shown.
int displayIndex(const probe::Frame& f, const std::string& name) {
  for (size_t i = 0; i < f.windows.size(); ++i)
    if (f.windows[i].first == name) return static_cast<int>(i);
  return -1;
}

// The editor's Fabric loader list, opened with the mouse, lay behind the
// dialog's glass and a click on an entry only closed it. Here a beta loader
// is chosen by a click and saved; the icon's tooltip shows over the dialog;
// and with no opener on the system a card's "Open folder" says why.
void loaderByMouse() {
  World world;
  fs::remove(world.bin / "xdg-open");
  proc::Options o = world.twin();
  o.env["PATH"] = world.bin.string();  // no xdg-open anywhere on it
  Session session(world, o);
  ASSERT_FALSE(session.window.empty());
  probe::Client ui(world.root / "control", session.window);
  Road road(world, ui);

  road.click("Create instance##hero_create");
  road.click(probe::Query("##v").in("##versions").underKey(kGame));
  road.click(probe::Query("Fabric").in("##editor"));
  auto combo = road.keyed("##lv", "##editor");
  ASSERT_TRUE(combo);
  ui.click(*combo);

  // The list's entries are shown, standing still with no window over them
  // (on its first frame a new popup is in front of everything anyway).
  const probe::Query betaRow = probe::Query("##lvrow").underKey(kBetaLoader);
  auto beta = road.still(betaRow);
  ASSERT_TRUE(beta) << "the loader list is covered";
  ui.settle();
  const probe::Frame open = ui.fresh();
  EXPECT_GT(displayIndex(open, "##Combo_00"), displayIndex(open, "##editor"))
      << "the list in front of the dialog";
  EXPECT_GT(displayIndex(open, "##editor"), displayIndex(open, "##editor_bd"));
  road.shot("loader-list-open");
  ui.click(*beta);
  ASSERT_TRUE(ui.waitGone(betaRow)) << "the click chose and closed the list";

  auto icon = ui.waitFor(probe::Query("##icon").in("##editor"));
  ASSERT_TRUE(icon);
  ui.moveTo(*icon);
  ASSERT_TRUE(proc::waitFor([&] {
    const probe::Frame f = ui.fresh();
    return displayIndex(f, "##Tooltip_00") > displayIndex(f, "##editor");
  })) << "no tooltip in front of the dialog";
  ui.settle();
  road.shot("icon-tooltip");

  auto name = ui.waitFor(probe::Query("##name").in("##editor"));
  ASSERT_TRUE(name);
  ui.replaceText(*name, "Beta World");
  ui.settle();
  road.click(probe::Query("Create").in("##editor").whenEnabled());
  ASSERT_TRUE(ui.waitGone("##edclose"));
  std::string id;
  ASSERT_TRUE(proc::waitFor(
      [&] { return !(id = on_screen::instanceNamed(world.data, "Beta World")).empty(); },
      std::chrono::seconds(60)));
  const Json stored =
      Json::parse(read_text(world.instanceDir(id) / "instance.json"), nullptr, false);
  EXPECT_EQ(stored.value("loader", ""), "fabric") << stored.dump();
  EXPECT_EQ(stored.value("loader_version", ""), kBetaLoader) << stored.dump();

  road.dock(1);
  road.click(probe::Query("##menu").in("##sheet1").underKey(id));
  road.click(probe::Query("Open folder").in("##Popup_"));
  EXPECT_TRUE(road.toastShown("could not start xdg-open: No such file or directory"));
  ui.settle();
  road.shot("open-folder-refused");

  session.close(road);
}

// The strip just above the dock, where the dock's window once lay over the
// page: six instances put the Home pills and the "New instance" and "All
// instances" buttons there, and a second row of cards on Instances. Each
// answers the mouse, the wheel there scrolls the Settings sheet, and the
// dock itself still switches pages and starts a sign-in.
void bottomStrip() {
  World world;
  std::vector<std::string> ids;
  for (int i = 0; i < 6; ++i) {
    tolvane::Instance in;
    in.id = "strip-" + std::to_string(i);
    in.name = "W" + std::to_string(i);
    in.game_version = kGame;
    in.loader = "vanilla";
    in.created_at = 1'700'000'000 + i;
    write_text(world.instanceDir(in.id) / "instance.json", tolvane::instance_file_text(in));
    ids.push_back(in.id);
  }
  Session session(world, world.twin());
  ASSERT_FALSE(session.window.empty());
  probe::Client ui(world.root / "control", session.window);
  Road road(world, ui);
  const auto selected = [&] {
    const Json s = Json::parse(read_text(world.data / "settings.json"), nullptr, false);
    return s.is_object() && s.contains("selected_instance") && s["selected_instance"].is_string()
               ? s["selected_instance"].get<std::string>()
               : std::string();
  };

  // Every pill selects its instance, the last ones in the strip too. The
  // probe's waits see an item only when no other window lies over it.
  for (const std::string& id : ids) {
    road.click(probe::Query("##pill").underKey(id));
    EXPECT_TRUE(proc::waitFor([&] { return selected() == id; }, std::chrono::seconds(60)))
        << id << " was not selected; " << selected();
  }
  const probe::Rect dockPanel = road.window("##dock");
  const auto last = ui.waitFor(probe::Query("##pill").underKey(ids.back()));
  ASSERT_TRUE(last);
  EXPECT_GT(last->rect.y1, dockPanel.y0 - 90) << "the pills stand in the strip above the dock";

  road.click("##pill_new");
  ASSERT_TRUE(ui.waitFor(probe::Query("##edclose").in("##editor")));
  ui.settle();
  road.shot("strip-01-new-instance");
  road.click(probe::Query("##edclose").in("##editor"));
  ASSERT_TRUE(ui.waitGone("##edclose"));
  ui.settle();
  road.shot("strip-02-home-pills");

  road.click("##pill_all");
  ASSERT_TRUE(ui.waitFor(probe::Query("##menu").in("##sheet1").underKey(ids.back())));

  // A card of the second row: its "..." menu opens.
  probe::Frame cards = ui.fresh();
  float firstRow = 1e9f;
  for (const probe::Item* m : cards.all("##menu", "##sheet1")) firstRow = std::min(firstRow, m->rect.y0);
  std::string below;
  for (const std::string& id : ids)
    for (const probe::Item* m : cards.all("##menu", "##sheet1"))
      if (m->under(id) && m->rect.y0 > firstRow + 50 && below.empty()) below = id;
  ASSERT_FALSE(below.empty()) << "no second row of cards; " << cards.labels();
  road.click(probe::Query("##menu").in("##sheet1").underKey(below));
  ASSERT_TRUE(ui.waitFor(probe::Query("Open folder").in("##Popup_")));
  ui.settle();
  road.shot("strip-03-second-row-menu");
  ui.key("Escape");
  ASSERT_TRUE(ui.waitGone(probe::Query("Open folder").in("##Popup_")));

  // Typed text starts at the search field's edge: the icon goes with the hint.
  const auto search = ui.waitFor(probe::Query("##isearch").in("##sheet1"));
  ASSERT_TRUE(search);
  ui.replaceText(*search, "W5");
  ui.settle();
  road.shot("strip-04-search-typed");
  ui.key("ctrl+a");
  ui.key("BackSpace");
  ui.settle();

  // The wheel over the strip scrolls the Settings sheet.
  road.dock(5);
  // The sheet rises into place as it opens: its rectangle once it stands still.
  probe::Rect sheet, was;
  ASSERT_TRUE(proc::waitFor(
      [&] {
        was = sheet;
        sheet = {};
        for (const auto& [name, rect] : ui.fresh().windows)
          if (name.find("##sheet5") != std::string::npos) sheet = rect;
        return !sheet.empty() && sheet.y0 == was.y0 && sheet.y1 == was.y1;
      },
      std::chrono::seconds(90)))
      << "the Settings sheet did not open";
  const auto topmost = [&](const probe::Frame& f) {
    float y = 1e9f;
    for (const probe::Item& i : f.items)
      if (!i.isWindow && i.window.find("##sheet5") != std::string::npos) y = std::min(y, i.rect.y0);
    return y;
  };
  ui.settle();
  const float before = topmost(ui.fresh());
  ui.moveTo(sheet.cx(), sheet.y1 - 20);
  ui.settle();
  EXPECT_TRUE(proc::waitFor(
      [&] {
        probe::xdotool({"click", "5"});
        ui.settle();
        return topmost(ui.fresh()) < before - 20;
      },
      std::chrono::seconds(90)))
      << "the wheel at the sheet's bottom did not scroll it";
  road.shot("strip-05-settings-scrolled");

  // The dock: Home by its item, then the account item's sign-in.
  road.dock(0);
  ASSERT_TRUE(ui.waitFor("##pill_all"));
  // Pointed at, an item magnifies and shows its label above the panel, over
  // the page, where the dock's window no longer reaches.
  const auto browseItem = ui.waitFor(probe::Query("##dock_item").in("##dock").underIndex(2));
  ASSERT_TRUE(browseItem);
  ui.moveTo(*browseItem);
  ui.settle();
  road.shot("strip-06-dock-label");
  road.dock(6);
  ASSERT_TRUE(ui.waitFor(probe::Query("##lclose").in("##login")));
  ui.settle();
  road.shot("strip-07-dock-sign-in");
  road.click(probe::Query("##lclose").in("##login"));
  ASSERT_TRUE(ui.waitGone("##lclose"));

  session.close(road);
}

const std::map<std::string, void (*)()> kScenarios = {
    {"MainRoad", mainRoad},
    {"LoaderByMouse", loaderByMouse},
    {"BottomStrip", bottomStrip},
};

// --- the test -----------------------------------------------------------------------

void runOnDisplay(const std::string& name) {
  proc::run_on_display("LAUNCHER_ROAD_SCENARIO", "road", name, std::chrono::minutes(14));
}

TEST(LauncherMainRoadWindow, SignInPlayBrowseAndSkin) {
  runOnDisplay("MainRoad");
}

TEST(LauncherMainRoadWindow, LoaderChosenByMouseAndFolderRefusalShown) {
  runOnDisplay("LoaderByMouse");
}

TEST(LauncherMainRoadWindow, EveryControlAboveTheDockTakesTheMouse) {
  runOnDisplay("BottomStrip");
}

}  // namespace

int main(int argc, char** argv) {
  return proc::scenario_main(argc, argv, "LAUNCHER_ROAD_SCENARIO", kScenarios);
}
