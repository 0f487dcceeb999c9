// Launches end to end through the headless driver: the version's files on a
// fake host on loopback, a real JVM running a small stand-in game.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>

#include "client_mod/client_mod.h"
#include "ctx/paths.h"
#include "download/download.h"
#include "instances/instance.h"
#include "support/driver.h"
#include "support/fake_service.h"
#include "support/temp_dir.h"

using namespace tolvane;
using namespace testing_support;

namespace {

// kId names the instance folder and goes into every launch and kill command. kToken is the account
// token seeded into accounts.dat, which FirstLaunchThenWarmRelaunch checks never appears in any
// line of the run.
const char kId[] = "0123456789ab";
const char kToken[] = "MC-TOKEN-SECRET-42";

// A zip archive with the given entries, as bytes.
std::string make_zip(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& entries) {
  // The name joins the entry count and the first entry's first three characters, so the two
  // archives built by Launch land in separate files. entries must not be empty because front() is
  // read.
  fs::path file = dir / ("zip-" + std::to_string(entries.size()) + "-" + entries.front().first.substr(0, 3) + ".zip");
  fs::remove(file);
  int err = 0;
  // libzip takes the path as UTF-8 text on every system.
  zip_t* z = zip_open(display(file).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  for (const auto& [name, body] : entries) {
    // With freep 0, libzip neither copies nor frees body and reads it only when the archive is
    // written, so entries must outlive zip_close below.
    zip_source_t* src = zip_source_buffer(z, body.data(), body.size(), 0);
    zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE);
  }
  // The archive is written to disk only here, so it is read back after this call.
  zip_close(z);
  return read_text(file);
}

// Reduces a progress event to [stage, current, total], the shape the expected sequences are
// written in.
Json progress_of(const Json& e) { return Json::array({e["stage"], e["current"], e["total"]}); }

// A data folder with one instance, a signed-in account and a version whose
// files a fake host serves.
struct Launch {
  // dir is declared first, so it already exists when data and the two make_zip archives are built
  // from it in the member initializers below.
  TempDir dir;
  FakeService svc;
  fs::path data = dir / "data";
  // The client download is the jar at STANDIN_JAR, whose main class StandInGame is what the
  // launches run.
  std::string client_jar = read_text(STANDIN_JAR);
  // Besides the library file, the natives archive carries a META-INF entry that the version's
  // extract rule excludes, which FirstLaunchThenWarmRelaunch checks.
  std::string natives_jar = make_zip(dir, {{"libfoo.so", "native code"}, {"META-INF/MANIFEST.MF", "x"}});
  std::string library = make_zip(dir, {{"org/example/Lib.class", "not really a class"}});
  std::string asset = "a sound";
  std::string log_config = "<Configuration/>";
  Instance instance;
  // Points selected_account at the account "u1" that seed_account writes, uses JAVA_PATH as custom
  // Java and turns the companion mod off; tests may change these before run writes them.
  Json settings = {{"selected_account", "u1"}, {"java_path", JAVA_PATH}, {"client_mod", false},
                   {"concurrent_downloads", 4}, {"default_memory_mb", 2048}};

  // Routes, the version file and the account are written here. The instance and settings are
  // written only in run(), so a test can still edit them after construction.
  Launch() {
    instance.id = kId;
    instance.name = "World";
    instance.game_version = "1.21.11";
    instance.loader = "vanilla";
    instance.memory_mb = 1024;
    // The game takes this property as its exit code: the first launch expects code 3, reported as
    // crashed, and the relaunch with 0 expects a clean exit.
    instance.jvm_args = "-Dstandin.exit=3";
    instance.width = 854;
    instance.height = 480;
    serve();
    write_version(version());
    seed_account(kToken);
  }

  void serve() {
    // Routes mirror version(): libraries sit under /libs/ at the paths given to artifact(), and
    // the asset sits under /objects/ by the first two characters of its hash and then the full
    // hash.
    svc.add("/libs/org/example/lib/1.0/lib-1.0.jar", library);
    svc.add("/libs/org/example/lib/1.0/lib-1.0-natives-linux.jar", natives_jar);
    svc.add("/client.jar", client_jar);
    std::string hash = sha1_hex(asset);
    svc.add("/objects/" + hash.substr(0, 2) + "/" + hash, asset);
    svc.add("/indexes/17.json", index_text());
    svc.add("/log/client-1.12.xml", log_config);
  }
  std::string index_text() const {
    // version() hashes and measures this same text, so both calls must produce identical bytes for
    // the served index to pass its check.
    return Json{{"objects", {{"minecraft/sounds/a.ogg", {{"hash", sha1_hex(asset)}, {"size", asset.size()}}}}}}.dump();
  }
  Json artifact(const std::string& path, const std::string& body) const {
    // The URL is /libs/ plus path, so path must match a route added in serve().
    return {{"path", path}, {"sha1", sha1_hex(body)}, {"size", body.size()}, {"url", svc.url("/libs/" + path)}};
  }
  Json version() const {
    // Two game argument entries carry rules. The resolution pair requires has_custom_resolution
    // and the other requires windows, so the first launch expects --width present and
    // --only-on-windows absent. The natives library chooses its archive through the classifier
    // named under natives for the platform and excludes META-INF/ when extracting.
    Json game = Json::array({"--username", "${auth_player_name}", "--version", "${version_name}", "--gameDir",
                             "${game_directory}", "--assetsDir", "${assets_root}", "--accessToken",
                             "${auth_access_token}", "--uuid", "${auth_uuid}"});
    game.push_back({{"rules", {{{"action", "allow"}, {"features", {{"has_custom_resolution", true}}}}}},
                    {"value", {"--width", "${resolution_width}", "--height", "${resolution_height}"}}});
    game.push_back({{"rules", {{{"action", "allow"}, {"os", {{"name", "windows"}}}}}}, {"value", "--only-on-windows"}});
    Json jvm = Json::array({"-Djava.library.path=${natives_directory}", "-cp", "${classpath}"});
    return {{"id", "1.21.11"},
            {"mainClass", "StandInGame"},
            {"type", "release"},
            {"arguments", {{"game", game}, {"jvm", jvm}}},
            {"libraries",
             Json::array({{{"name", "org.example:lib:1.0"},
                           {"downloads", {{"artifact", artifact("org/example/lib/1.0/lib-1.0.jar", library)}}}},
                          {{"name", "org.example:native:1.0"},
                           {"natives", {{"linux", "natives-linux"}, {"windows", "natives-windows"}}},
                           {"downloads",
                            {{"classifiers",
                              {{"natives-linux", artifact("org/example/lib/1.0/lib-1.0-natives-linux.jar", natives_jar)}}}}},
                           {"extract", {{"exclude", {"META-INF/"}}}}}})},
            {"downloads",
             {{"client", {{"sha1", sha1_hex(client_jar)}, {"size", client_jar.size()}, {"url", svc.url("/client.jar")}}}}},
            {"assetIndex",
             {{"id", "17"}, {"sha1", sha1_hex(index_text())}, {"size", index_text().size()},
              {"totalSize", asset.size()}, {"url", svc.url("/indexes/17.json")}}},
            {"assets", "17"},
            {"logging",
             {{"client",
               {{"argument", "-Dlog4j.configurationFile=${path}"},
                {"file", {{"id", "client-1.12.xml"}, {"sha1", sha1_hex(log_config)}, {"size", log_config.size()},
                          {"url", svc.url("/log/client-1.12.xml")}}},
                {"type", "log4j2-xml"}}}}},
            {"javaVersion", {{"component", "java-runtime-delta"}, {"majorVersion", 21}}}};
  }
  void write_version(const Json& v) {
    std::string id = v["id"];
    // The file goes to versions/<id>/<id>.json, so a profile with a different id gets its own
    // folder next to the base version.
    write_text(data / "versions" / id / (id + ".json"), v.dump());
  }
  void seed_account(const std::string& token) {
    // One account whose uuid "u1" matches selected_account. The game's printed arguments show its
    // token only as "<access token>".
    Json accounts = Json::array({{{"uuid", "u1"}, {"name", "Steve"}, {"ms_refresh_token", nullptr},
                                  {"mc_access_token", token}, {"mc_expires_at", 4102444800LL}, {"skin_url", nullptr},
                                  {"skin_variant", nullptr}, {"added_at", 1}}});
    write_text(data / "accounts.dat", accounts.dump());
  }

  // The instance and settings are rewritten on every call, so edits made between runs take effect.
  // Endpoints default to the fake host's /objects and /libs, and entries in options.endpoints
  // override or add to them. XDG_CONFIG_HOME keeps config lookups inside the temporary folder.
  DriverRun run(std::vector<std::string> commands, DriverOptions options = {}) {
    write_text(data / "instances" / kId / "instance.json", instance_file_text(instance));
    write_text(data / "settings.json", settings.dump());
    Json endpoints = {{"assets", svc.url("/objects")}, {"libraries", svc.url("/libs")}};
    if (options.endpoints) endpoints.update(*options.endpoints);
    options.endpoints = endpoints;
    options.env["XDG_CONFIG_HOME"] = (dir / "config").string();
    return run_driver(data, commands, options);
  }
  DriverRun launch_to_exit(DriverOptions options = {}) {
    // Keeps the driver reading until game_exit arrives, so the exit event and the game's output
    // are part of the returned run.
    options.wait_for_events = {"game_exit"};
    return run({std::string(R"({"cmd":"launch","id":")") + kId + "\"}"}, options);
  }
};

// Whether the process ends within the patience that only guards against a
// wait for ever; a process already gone counts as ended. Through a pidfd, so
// that a zombie (its parent gone, nobody reaping it yet) counts as ended and
// no later process that got the same id is waited for.
bool process_ends(pid_t pid) {
  // pidfd_open is called through syscall. ESRCH means the process is already gone and counts as
  // ended; any other failure counts as not ended.
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0U));
  if (fd < 0) return errno == ESRCH;
  pollfd p{fd, POLLIN, 0};
  int n;
  // The pidfd becomes readable when the process ends. The wait lasts up to 60 seconds and is
  // restarted after a signal, and n is 0 on timeout.
  while ((n = poll(&p, 1, 60 * 1000)) < 0 && errno == EINTR) {
  }
  close(fd);
  // Only a readable pidfd counts as ended; a timeout or a failed poll gives false.
  return n > 0;
}

// Same command text as launch_to_exit sends, for tests that pass their own command lists.
std::string launch_cmd() { return std::string(R"({"cmd":"launch","id":")") + kId + "\"}"; }

// The "log" lines of one stream, in order.
std::vector<std::string> lines_of(const DriverRun& run, const std::string& stream) {
  std::vector<std::string> out;
  for (const Json& e : run.events("log"))
    if (e["stream"] == stream) out.push_back(e["line"]);
  return out;
}
bool has_line_starting(const std::vector<std::string>& lines, const std::string& prefix) {
  // rfind with start 0 only looks at position 0, so this is a starts-with test.
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) return true;
  return false;
}
std::string line_starting(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) return l;
  // An empty result makes the callers' find and equality checks fail cleanly rather than read a
  // missing line.
  return "";
}

}  // namespace

TEST(Launch, FirstLaunchThenWarmRelaunch) {
  Launch l;
  DriverRun run = l.launch_to_exit();
  ASSERT_EQ(run.exit_code, 0);
  // The driver's own exit code is separate from the game's; reply(1) is the reply to the first
  // command.
  Json reply = run.reply(1);
  ASSERT_TRUE(reply["ok"].get<bool>()) << reply.dump();
  ASSERT_TRUE(reply["data"]["pid"].is_number());

  // The launcher's own events, in order, up to the reply.
  std::vector<Json> sequence;
  // Keeps only the launcher's progress, its own log lines and the lifecycle events, stopping at
  // the response so later game output is left out.
  for (const Json& m : run.messages) {
    std::string type = m.value("type", "");
    if (type == "progress") sequence.push_back(progress_of(m));
    if (type == "log" && m["stream"] == "launcher") sequence.push_back(m["line"]);
    if (type == "instances_changed" || type == "game_started" || type == "progress_done" || type == "response")
      sequence.push_back(type);
    if (type == "response") break;
  }
  // Game files go from 0 to 4 out of 4 and assets from 0 to 1 out of 1, while the natives and
  // start stages carry zero totals. The launch line, instances_changed, game_started and
  // progress_done all come before the response.
  Json expected = Json::array({Json::array({"Signing in", 0, 0}), Json::array({"Resolving version", 0, 0}),
                               Json::array({"Downloading game files", 0, 4})});
  for (int k = 1; k <= 4; ++k) expected.push_back(Json::array({"Downloading game files", k, 4}));
  for (const Json& step : {Json::array({"Downloading assets", 0, 1}), Json::array({"Downloading assets", 1, 1}),
                           Json::array({"Extracting natives", 0, 0}), Json::array({"Starting game", 0, 0}),
                           Json(std::string("Launching World (1.21.11) as Steve with ") + JAVA_PATH),
                           Json("instances_changed"), Json("game_started"), Json("progress_done"), Json("response")})
    expected.push_back(step);
  EXPECT_EQ(Json(sequence), expected);

  // What the game was handed.
  std::vector<std::string> out = lines_of(run, "stdout");
  std::string args = line_starting(out, "args ");
  EXPECT_NE(args.find("--username Steve --version 1.21.11"), std::string::npos) << args;
  // The token argument reaches the game masked, followed by the account's uuid.
  EXPECT_NE(args.find("--accessToken <access token> --uuid u1"), std::string::npos) << args;
  EXPECT_NE(args.find("--width 854 --height 480"), std::string::npos) << args;
  // The windows-only argument is dropped on this platform, while the resolution pair is kept
  // because the instance has a width and height.
  EXPECT_EQ(args.find("--only-on-windows"), std::string::npos) << args;
  std::string jvm = line_starting(out, "jvm ");
  EXPECT_NE(jvm.find("-Xmx1024M"), std::string::npos) << jvm;
  EXPECT_NE(jvm.find("-Dstandin.exit=3"), std::string::npos) << jvm;
  // The logging argument's ${path} expands to the config file's place under assets/log_configs.
  EXPECT_NE(jvm.find("-Dlog4j.configurationFile=" + (l.data / "assets" / "log_configs" / "client-1.12.xml").string()),
            std::string::npos)
      << jvm;
  EXPECT_NE(jvm.find("-Djava.library.path=" + (l.data / "versions" / "1.21.11" / "natives").string()), std::string::npos)
      << jvm;
  std::string lib = (l.data / "libraries" / "org/example/lib/1.0/lib-1.0.jar").string();
  std::string client = (l.data / "versions" / "1.21.11" / "1.21.11.jar").string();
  // The library comes first and the client jar last, joined by ':'. The natives archive is not on
  // the classpath.
  EXPECT_EQ(line_starting(out, "classpath "), "classpath " + lib + ":" + client);
  EXPECT_EQ(line_starting(out, "cwd "), "cwd " + (l.data / "instances" / kId / "minecraft").string());
  // The game prints the token twice on this line, and both copies are masked.
  EXPECT_EQ(line_starting(out, "token is "), "token is <access token> and again <access token>");
  EXPECT_TRUE(has_line_starting(out, "last line without a newline"));
  EXPECT_TRUE(has_line_starting(lines_of(run, "stderr"), "a line on stderr"));
  // Checks every line the driver saw, not only the game's output.
  for (const std::string& line : run.lines) EXPECT_EQ(line.find(kToken), std::string::npos) << line;

  // The exit: play time, the closing line, then the event.
  std::vector<Json> exits = run.events("game_exit");
  ASSERT_EQ(exits.size(), 1u);
  // A nonzero exit code is reported as crashed.
  EXPECT_EQ(exits[0]["code"], 3);
  EXPECT_EQ(exits[0]["crashed"], true);
  EXPECT_EQ(exits[0]["instance"], kId);
  EXPECT_TRUE(has_line_starting(lines_of(run, "launcher"), "Game exited with code 3"));

  // Natives unpacked, their exclusions left out.
  EXPECT_EQ(read_text(l.data / "versions" / "1.21.11" / "natives" / "libfoo.so"), "native code");
  // The extract rule kept META-INF out of the natives folder.
  EXPECT_FALSE(fs::exists(l.data / "versions" / "1.21.11" / "natives" / "META-INF"));
  auto stored = instance_from_text(read_text(l.data / "instances" / kId / "instance.json"));
  ASSERT_TRUE(stored.ok());
  // The launch updated last_played in the stored instance file.
  EXPECT_GT(stored->last_played, 0);

  // A warm relaunch fetches nothing.
  size_t before = l.svc.total_requests();
  // Relaunching from the stored copy keeps its last_played, so the rewrite in run() does not reset
  // it.
  l.instance = *stored;
  l.instance.jvm_args = "-Dstandin.exit=0";
  DriverRun again = l.launch_to_exit();
  ASSERT_TRUE(again.reply(1)["ok"].get<bool>()) << again.reply(1).dump();
  // The warm relaunch finds every file in place and makes no request, yet still reports
  // "Downloading game files" as 0 of 0.
  EXPECT_EQ(l.svc.total_requests(), before);
  bool zero_files = false;
  for (const Json& p : again.events("progress"))
    zero_files = zero_files || progress_of(p) == Json::array({"Downloading game files", 0, 0});
  EXPECT_TRUE(zero_files);
  ASSERT_EQ(again.events("game_exit").size(), 1u);
  EXPECT_EQ(again.events("game_exit")[0]["code"], 0);
  EXPECT_EQ(again.events("game_exit")[0]["crashed"], false);
}

TEST(Launch, Refusals) {
  struct Row {
    const char* name;
    std::function<void(Launch&)> setup;
    const char* error;
  };
  const Row rows[] = {
      {"unknown instance", [](Launch& l) { l.instance.id = "fedcba987654"; }, "Instance not found"},
      {"no account", [](Launch& l) { l.settings["selected_account"] = nullptr; }, "Add a Microsoft account first"},
      {"no client download",
       [](Launch& l) {
         Json v = l.version();
         v.erase("downloads");
         l.write_version(v);
       },
       "Version has no client download"},
      {"custom Java missing", [](Launch& l) { l.settings["java_path"] = "/no/such/java"; },
       "Custom Java not found: /no/such/java"},
      {"unsafe library path",
       [](Launch& l) {
         Json v = l.version();
         // A path that climbs out of the libraries folder is refused before anything is fetched.
         v["libraries"][0]["downloads"]["artifact"]["path"] = "../../escape.jar";
         l.write_version(v);
       },
       "unsafe path '../../escape.jar'"},
  };
  for (const Row& r : rows) {
    Launch l;
    r.setup(l);
    std::string id = std::string(r.name) == "unknown instance" ? "fedcba987654" : kId;
    l.instance.id = kId;  // the record on disk keeps its id
    DriverRun run = l.run({std::string(R"({"cmd":"launch","id":")") + id + "\"}"});
    Json reply = run.reply(1);
    EXPECT_EQ(reply.value("error", ""), r.error) << r.name << ": " << reply.dump();
    // Even a refused launch ends with one progress_done, whose task is the id from the command.
    ASSERT_EQ(run.events("progress_done").size(), 1u) << r.name;
    EXPECT_EQ(run.events("progress_done")[0]["task"], id);
    EXPECT_TRUE(run.events("game_started").empty()) << r.name;
  }
}

TEST(Launch, OneLaunchAtATimeAndKill) {
  Launch l;
  l.instance.jvm_args = "-Dstandin.wait=true";
  std::string kill = std::string(R"({"cmd":"kill","id":")") + kId + "\"}";
  DriverOptions options;
  // Without sequential mode both launch commands are sent without waiting for a reply. On
  // game_started a third launch and two kills follow, which become replies 3, 4 and 5.
  options.sequential = false;
  options.send_on_event = {{"game_started", {launch_cmd(), kill, kill}}};
  options.wait_for_events = {"game_exit"};
  DriverRun run = l.run({launch_cmd(), launch_cmd()}, options);
  // Sent together, one runs and the other is refused while it is under way
  // (either may reach the launching set first).
  Json first = run.reply(1), second = run.reply(2);
  if (!first["ok"].get<bool>()) std::swap(first, second);
  EXPECT_TRUE(first["ok"].get<bool>()) << first.dump();
  EXPECT_EQ(second.value("error", ""), "This instance is already launching") << second.dump();
  EXPECT_EQ(run.reply(3).value("error", ""), "This instance is already running") << run.reply(3).dump();
  // Only the accepted launch produced a progress_done.
  EXPECT_EQ(run.events("progress_done").size(), 1u);  // refusals queue none
  // The kill ends the game at once; a second one finds nothing to kill.
  EXPECT_EQ(run.reply(4)["data"], nullptr) << run.reply(4).dump();
  EXPECT_EQ(run.reply(5).value("error", ""), "Instance isn't running") << run.reply(5).dump();
  ASSERT_EQ(run.events("game_exit").size(), 1u);
  // A killed game has no exit code, is not counted as crashed, and the launcher's closing line
  // says "killed".
  EXPECT_EQ(run.events("game_exit")[0]["code"], nullptr);
  EXPECT_EQ(run.events("game_exit")[0]["crashed"], false);
  EXPECT_TRUE(has_line_starting(lines_of(run, "launcher"), "Game exited with code killed"));
}

// A custom Java path that is a script running the JVM as its own child (no
// exec), as many are written on Linux. The kill ends the JVM as well, not
// only the script; its pid comes from the stand-in's own file.
TEST(Launch, KillEndsTheJvmBehindAWrapperScript) {
  Launch l;
  fs::path wrapper = l.dir / "java-wrapper";
  // The script runs java without exec, so it stays the JVM's parent and the JVM is a separate
  // process.
  write_text(wrapper, std::string("#!/bin/sh\n\"") + JAVA_PATH + "\" \"$@\"\nexit $?\n");
  // Gives the owner read, write and execute rights, enough to run the script.
  fs::permissions(wrapper, fs::perms::owner_all);
  l.settings["java_path"] = wrapper.string();
  l.instance.jvm_args = "-Dstandin.wait=true -Dstandin.pidfile=game.pid";
  DriverOptions options;
  // Killed once the JVM itself runs, not merely the script.
  options.send_on_event = {{"log", {std::string(R"({"cmd":"kill","id":")") + kId + "\"}"}}};
  // The JVM prints "waiting to be killed", so the kill is sent only once the JVM itself is
  // running.
  options.send_on_event_if = [](const Json& e) {
    return e["stream"] == "stdout" && e["line"] == "waiting to be killed";
  };
  options.wait_for_events = {"game_exit"};
  DriverRun run = l.run({launch_cmd()}, options);
  ASSERT_EQ(run.exit_code, 0);
  ASSERT_TRUE(run.reply(1)["ok"].get<bool>()) << run.reply(1).dump();
  EXPECT_EQ(run.reply(2)["data"], nullptr) << run.reply(2).dump();
  ASSERT_EQ(run.events("game_exit").size(), 1u);
  EXPECT_EQ(run.events("game_exit")[0]["code"], nullptr);

  // The relative pid file name resolves in the game's working directory, instances/<id>/minecraft,
  // as the cwd line of the first test shows.
  const pid_t jvm = std::stoi(read_text(l.data / "instances" / kId / "minecraft" / "game.pid"));
  ASSERT_GT(jvm, 0);
  const bool ended = process_ends(jvm);
  EXPECT_TRUE(ended) << "the JVM outlived the kill";
  if (!ended) ::kill(jvm, SIGKILL);  // leaves nothing behind either way
}

TEST(Launch, LegacyArgumentsAndFabric) {
  Launch l;
  // An old version: one argument string and no JVM list.
  Json legacy = l.version();
  legacy["id"] = "1.12.2";
  legacy.erase("arguments");
  // A single argument string with no JVM list. ${auth_session} expands to "token:", the masked
  // token, ":" and the uuid.
  legacy["minecraftArguments"] = "--username ${auth_player_name} --session ${auth_session} --version ${version_name}";
  l.write_version(legacy);
  l.instance.game_version = "1.12.2";
  l.instance.jvm_args = "";
  DriverRun run = l.launch_to_exit();
  ASSERT_TRUE(run.reply(1)["ok"].get<bool>()) << run.reply(1).dump();
  std::string args = line_starting(lines_of(run, "stdout"), "args ");
  EXPECT_NE(args.find("--username Steve --session token:<access token>:u1 --version 1.12.2"), std::string::npos) << args;

  // Fabric: the profile's main class and libraries over the game version.
  Launch f;
  Json profile = {{"id", "fabric-loader-0.16.9-1.21.11"},
                  {"inheritsFrom", "1.21.11"},
                  {"mainClass", "StandInGame"},
                  {"arguments", {{"game", Json::array({"--fabric"})}, {"jvm", Json::array({"-DFabricMcEmu=x"})}}},
                  {"libraries", Json::array({{{"name", "net.fabricmc:fabric-loader:0.16.9"}, {"url", f.svc.url("/maven/")}}})}};
  f.svc.add("/maven/net/fabricmc/fabric-loader/0.16.9/fabric-loader-0.16.9.jar", "loader jar");
  f.write_version(profile);
  Json base = f.version();
  // With the base main class changed, the game still runs only because the profile's mainClass
  // overrides it.
  base["mainClass"] = "net.minecraft.client.main.Main";
  f.write_version(base);
  f.instance.loader = "fabric";
  f.instance.loader_version = "0.16.9";
  f.instance.jvm_args = "";
  run = f.launch_to_exit();
  ASSERT_TRUE(run.reply(1)["ok"].get<bool>()) << run.reply(1).dump();
  std::vector<std::string> out = lines_of(run, "stdout");
  EXPECT_NE(line_starting(out, "args ").find("--fabric"), std::string::npos);
  EXPECT_NE(line_starting(out, "jvm ").find("-DFabricMcEmu=x"), std::string::npos);
  std::string cp = line_starting(out, "classpath ");
  // The profile's library leads the classpath, ahead of the inherited ones.
  EXPECT_EQ(cp.rfind("classpath " + (f.data / "libraries" / "net/fabricmc/fabric-loader/0.16.9/fabric-loader-0.16.9.jar").string(), 0), 0u) << cp;
  // Natives are extracted into the profile's own version folder.
  EXPECT_TRUE(fs::exists(f.data / "versions" / "fabric-loader-0.16.9-1.21.11" / "natives" / "libfoo.so"));
  EXPECT_TRUE(has_line_starting(lines_of(run, "launcher"), "Launching World (fabric-loader-0.16.9-1.21.11) as Steve"));
}

TEST(Launch, JavaRuntimeFromTheIndex) {
  Launch l;
  // An empty java_path makes the launcher fetch the runtime named by the version's javaVersion
  // component from the index given below.
  l.settings["java_path"] = "";
  l.instance.jvm_args = "";
  // A runtime whose java hands over to the machine's own.
  std::string java = std::string("#!/bin/sh\nexec '") + JAVA_PATH + "' \"$@\"\n";
  std::string release = "JAVA_VERSION=\"21\"\n";
  // The manifest lists a directory and two files. Each file carries a raw download with hash, size
  // and URL, and only bin/java is marked executable.
  Json manifest = {{"files",
                    {{"bin", {{"type", "directory"}}},
                     {"bin/java", {{"type", "file"}, {"executable", true},
                                   {"downloads", {{"raw", {{"sha1", sha1_hex(java)}, {"size", java.size()}, {"url", l.svc.url("/rt/java")}}}}}}},
                     {"release", {{"type", "file"}, {"executable", false},
                                  {"downloads", {{"raw", {{"sha1", sha1_hex(release)}, {"size", release.size()}, {"url", l.svc.url("/rt/release")}}}}}}}}}};
  l.svc.add("/rt/java", java);
  l.svc.add("/rt/release", release);
  l.svc.add("/rt/manifest.json", manifest.dump());
  Json entry = Json::array({{{"manifest", {{"sha1", sha1_hex(manifest.dump())}, {"size", manifest.dump().size()}, {"url", l.svc.url("/rt/manifest.json")}}},
                             {"version", {{"name", "21.0.7"}, {"released", "2025-04-15T00:00:00+00:00"}}}}});
  // The index is keyed first by platform and then by component name, matching java-runtime-delta
  // in version().
  l.svc.add("/rt/all.json", Json{{"linux", {{"java-runtime-delta", entry}}}}.dump());
  DriverOptions options;
  options.endpoints = Json{{"java_runtime_index", l.svc.url("/rt/all.json")}};
  DriverRun run = l.launch_to_exit(options);
  ASSERT_TRUE(run.reply(1)["ok"].get<bool>()) << run.reply(1).dump();
  std::vector<std::string> stages;
  for (const Json& p : run.events("progress")) stages.push_back(p["stage"]);
  EXPECT_NE(std::find(stages.begin(), stages.end(), "Preparing Java"), stages.end());
  EXPECT_NE(std::find(stages.begin(), stages.end(), "Downloading Java runtime"), stages.end());
  EXPECT_EQ(run.events("game_exit").at(0)["code"], 0);
}

TEST(Launch, CompanionMod) {
  Launch l;
  l.settings["client_mod"] = true;
  l.instance.loader = "fabric";
  l.instance.loader_version = "0.16.9";
  l.instance.jvm_args = "";
  // The profile holds nothing but its id, parent and main class, so everything else is inherited.
  Json profile = {{"id", "fabric-loader-0.16.9-1.21.11"}, {"inheritsFrom", "1.21.11"}, {"mainClass", "StandInGame"}};
  l.write_version(profile);
  // Fabric API installs; Sodium has nothing for this version; Lithium and
  // FerriteCore fail at Modrinth and are skipped.
  l.svc.add("/files/fapi.jar", "fabric api");
  l.svc.add("/modrinth/project/P7dR8mSH/version",
            Json::array({{{"version_number", "0.1"},
                          {"files", Json::array({{{"filename", "fapi.jar"}, {"url", l.svc.url("/files/fapi.jar")}}})}}})
                .dump());
  // The project routes come from the mod host endpoint set below. This route gives the project's
  // title, which shows in the first "Installing" stage.
  l.svc.add("/modrinth/project/P7dR8mSH", R"({"title":"Fabric API"})");
  l.svc.add("/modrinth/project/AANobbMI/version", "[]");
  // A 500 reply makes the install skip that project with the status in the launcher's log, as
  // checked below.
  l.svc.add("/modrinth/project/gvQqBUqZ/version", "gone", 500);
  l.svc.add("/modrinth/project/uXXizFIs/version", "gone", 500);
  DriverOptions options;
  options.endpoints = Json{{"modrinth", l.svc.url("/modrinth")}};
  DriverRun run = l.launch_to_exit(options);
  ASSERT_TRUE(run.reply(1)["ok"].get<bool>()) << run.reply(1).dump();
  fs::path mods = l.data / "instances" / kId / "minecraft" / "mods";
  std::string jar = read_text(mods / "tolvane-client.jar");
  const EmbeddedClientMod& build = client_mods()[0];
  // The installed jar matches the first embedded build byte for byte, the one that the selection
  // table below picks for 1.21.11.
  EXPECT_EQ(jar, std::string(reinterpret_cast<const char*>(build.bytes.data()), build.bytes.size()));
  EXPECT_EQ(read_text(mods / "fapi.jar"), "fabric api");
  std::vector<Json> stages;
  for (const Json& p : run.events("progress")) stages.push_back(progress_of(p));
  // The client is installed with zero totals, then the four projects count 0 to 3 out of 4, and
  // only after that does version resolution start.
  auto at = std::find(stages.begin(), stages.end(), Json::array({"Installing Tolvane Client", 0, 0}));
  ASSERT_NE(at, stages.end());
  EXPECT_EQ(*(at + 1), Json::array({"Installing Fabric API", 0, 4}));
  EXPECT_EQ(*(at + 2), Json::array({"Installing Sodium", 1, 4}));
  EXPECT_EQ(*(at + 3), Json::array({"Installing Lithium", 2, 4}));
  EXPECT_EQ(*(at + 4), Json::array({"Installing FerriteCore", 3, 4}));
  EXPECT_EQ(*(at + 5), Json::array({"Resolving version", 0, 0}));
  std::vector<std::string> launcher = lines_of(run, "launcher");
  EXPECT_TRUE(has_line_starting(launcher, "Skipped Lithium: HTTP status 500 Internal Server Error for "));
  EXPECT_TRUE(has_line_starting(launcher, "Skipped Sodium: No version of this project supports Minecraft 1.21.11"));

  // Off again: the jar goes, nothing is said.
  l.settings["client_mod"] = false;
  // With the setting off, the client jar is removed while the other mods stay in place.
  run = l.launch_to_exit(options);
  ASSERT_TRUE(run.reply(1)["ok"].get<bool>()) << run.reply(1).dump();
  EXPECT_FALSE(fs::exists(mods / "tolvane-client.jar"));
  EXPECT_TRUE(fs::exists(mods / "fapi.jar"));
}

TEST(CompanionMod, FourBuildsAndTheirSelection) {
  ASSERT_EQ(client_mods().size(), 4u);
  // Each build's game version range as dump() writes it, quotes included.
  const char* ranges[] = {"\"1.21.11\"", "\"26.1.2\"", "\"~26.2\"", "\"~26.3\""};
  for (size_t i = 0; i < 4; ++i) {
    const EmbeddedClientMod& m = client_mods()[i];
    EXPECT_EQ(m.label, kClientModVersions[i]);
    std::string bytes(reinterpret_cast<const char*>(m.bytes.data()), m.bytes.size());
    // Each build begins with the zip local file header signature.
    ASSERT_EQ(bytes.rfind("PK\x03\x04", 0), 0u) << m.label;
    // Open it as a zip and read its mod description.
    zip_error_t error;
    // With freep 0 the embedded bytes are read in place and are not freed.
    zip_source_t* src = zip_source_buffer_create(m.bytes.data(), m.bytes.size(), 0, &error);
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &error);
    ASSERT_NE(z, nullptr) << m.label;
    zip_stat_t st;
    ASSERT_EQ(zip_stat(z, "fabric.mod.json", 0, &st), 0);
    // The buffer is sized from zip_stat so that zip_fread fills it exactly.
    std::string json(st.size, '\0');
    zip_file_t* f = zip_fopen(z, "fabric.mod.json", 0);
    zip_fread(f, json.data(), st.size);
    zip_fclose(f);
    zip_close(z);
    Json mod = Json::parse(json);
    EXPECT_EQ(mod["id"], "tolvane-client");
    EXPECT_EQ(mod["environment"], "client");
    EXPECT_EQ(mod["depends"]["minecraft"].dump(), ranges[i]);
    // Each build differs from every build before it.
    for (size_t j = 0; j < i; ++j) EXPECT_FALSE(std::equal(m.bytes.begin(), m.bytes.end(), client_mods()[j].bytes.begin(), client_mods()[j].bytes.end()));
  }
  struct Row {
    const char* version;
    const char* label;  // "" for none
  };
  // 1.21.11 and 26.1.2 match only exactly, so 1.21.12 and 26.1.3 get nothing. The 26.2 build
  // covers 26.2, 26.2.1 and 26.2.5, and 26.3.1 picks 26.3. "26." and 1.20.1 match no build.
  const Row rows[] = {{"1.21.11", "1.21.11"}, {"1.21.12", ""}, {"26.1.2", "26.1.2"}, {"26.1.3", ""},
                      {"26.2", "26.2"},       {"26.2.1", "26.2"}, {"26.2.5", "26.2"}, {"26.3.1", "26.3"},
                      {"26.", ""},            {"1.20.1", ""}};
  for (const Row& r : rows) {
    auto m = select_client_mod_jar(r.version);
    // A missing selection is compared as the empty label.
    EXPECT_EQ(m ? std::string(m->label) : "", r.label) << r.version;
  }
}
