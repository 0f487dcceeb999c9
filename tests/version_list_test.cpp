// The version list, version files and Fabric profiles against fake services:
// from the network, from memory, from the cache when offline; what is kept.
#include <gtest/gtest.h>

#include "ctx/form.h"
#include "manifest/fabric.h"
#include "manifest/version_list.h"
#include "support/driver.h"
#include "support/fake_service.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

using namespace tolvane;
using namespace testing_support;

namespace {

// Served as the 1.21.4 version file. Its SHA-1 goes into the manifest so that downloads are
// checked against it, and its libraries and arguments form the parent side of the Fabric merge
// below.
const char* kVersionFile = R"({"id":"1.21.4","mainClass":"net.minecraft.client.main.Main",
  "arguments":{"game":["--a"],"jvm":["-Dj"]},
  "libraries":[{"name":"org.ow2.asm:asm:9.6"},{"name":"g:keep:1"},{"name":"g:nat:1:natives-linux"}],
  "assetIndex":{"id":"19","url":"u"},"javaVersion":{"component":"java-runtime-delta","majorVersion":21}})";

// Builds a two-entry manifest whose URLs point at this fake service, with the release's checksum
// supplied by the caller; the same text is later compared byte for byte with the cached file.
std::string manifest_text(const FakeService& svc, const std::string& sha1) {
  return R"({"latest":{"release":"1.21.4","snapshot":"25w01a"},"versions":[
    {"id":"25w01a","type":"snapshot","url":")" + svc.url("/v/25w01a.json") +
         R"(","releaseTime":"2025-01-02T00:00:00+00:00","sha1":""},
    {"id":"1.21.4","type":"release","url":")" + svc.url("/v/1.21.4.json") +
         R"(","releaseTime":"2024-12-03T10:12:57+00:00","sha1":")" + sha1 + R"("}]})";
}

// Each test gets a fresh directory and service. SetUp registers the manifest and the 1.21.4 file,
// then builds a state whose endpoints point at that service.
struct MetaFixture : ::testing::Test {
  TempDir dir;
  FakeService svc;
  std::shared_ptr<CoreState> state;
  void SetUp() override {
    svc.add("/mc/game/version_manifest_v2.json", manifest_text(svc, sha1_hex(kVersionFile)));
    svc.add("/v/1.21.4.json", kVersionFile);
    TestStateOptions options;
    options.endpoints.version_manifest = svc.url("/mc/game/version_manifest_v2.json");
    options.endpoints.fabric_meta = svc.url("/v2");
    state = make_test_state(dir / "data", options);
  }
  fs::path manifest_file() const { return state->paths.versions / "version_manifest_v2.json"; }
};

using VersionList = MetaFixture;

TEST_F(VersionList, FetchesOnceThenServesFromMemory) {
  auto first = list_versions(*state, false);
  ASSERT_TRUE(first.ok()) << first.error().text();
  EXPECT_EQ((*first)->versions.size(), 2u);
  EXPECT_EQ(read_text(manifest_file()), manifest_text(svc, sha1_hex(kVersionFile)));
  auto second = list_versions(*state, false);
  ASSERT_TRUE(second.ok());
  // Both calls return the same shared list and only one manifest request is made; passing refresh
  // as true forces a second request.
  EXPECT_EQ(first->get(), second->get());
  EXPECT_EQ(svc.count("/mc/game/version_manifest_v2.json"), 1u);

  auto refreshed = list_versions(*state, true);
  ASSERT_TRUE(refreshed.ok());
  EXPECT_EQ(svc.count("/mc/game/version_manifest_v2.json"), 2u);
}

// Each row: how the service fails; the cached file is then what is served.
TEST_F(VersionList, FallsBackToTheCachedFile) {
  // The list must be cached before any row runs, because every row expects the cached file to be
  // served.
  ASSERT_TRUE(list_versions(*state, false).ok());
  const std::string good = read_text(manifest_file());
  struct Row {
    const char* name;
    Fault fault;
    std::string body;
  };
  const Row rows[] = {
      {"status 503", Fault::answer_status(503), ""},
      {"not JSON (a portal page)", Fault::none(), "<html>sign in to the wifi</html>"},
      {"closed connection", Fault::close_connection(), ""},
      {"body cut short", Fault::cut_body(10), ""},
  };
  for (const Row& row : rows) {
    // Only the portal row replaces the body; the other rows break the status or the transport
    // while the good body stays registered.
    if (!row.body.empty()) svc.add("/mc/game/version_manifest_v2.json", row.body);
    svc.fault("/mc/game/version_manifest_v2.json", row.fault);
    auto r = list_versions(*state, true);
    ASSERT_TRUE(r.ok()) << row.name << ": " << r.error().text();
    EXPECT_EQ((*r)->latest.at("release"), "1.21.4") << row.name;
    EXPECT_EQ(read_text(manifest_file()), good) << row.name << ": the cached file must not change";
    // Restores the good body and clears the fault, so each row starts from a working service.
    svc.add("/mc/game/version_manifest_v2.json", good);
    svc.fault("/mc/game/version_manifest_v2.json", Fault::none());
  }
}

TEST_F(VersionList, OfflineWithoutCacheFails) {
  svc.fault("/mc/game/version_manifest_v2.json", Fault::answer_status(503));
  auto r = list_versions(*state, false);
  // With no cache, the service's error is wrapped under the offline context message.
  EXPECT_EQ(r.ok() ? "" : r.error().text(),
            "version list unavailable (offline?): HTTP status 503 Service Unavailable for " +
                svc.url("/mc/game/version_manifest_v2.json"));

  // A refresh that fails completely leaves the list in memory in place.
  svc.fault("/mc/game/version_manifest_v2.json", Fault::none());
  ASSERT_TRUE(list_versions(*state, false).ok());
  // Deleting the file makes the failed refresh fail outright, yet the list already in memory is
  // still served afterwards without any request.
  fs::remove(manifest_file());
  svc.fault("/mc/game/version_manifest_v2.json", Fault::answer_status(500));
  EXPECT_FALSE(list_versions(*state, true).ok());
  size_t before = svc.total_requests();
  EXPECT_TRUE(list_versions(*state, false).ok());
  EXPECT_EQ(svc.total_requests(), before);
}

TEST_F(VersionList, ConnectionRefusedWithoutCache) {
  state = [&] {
    TestStateOptions options;
    // The test expects no service at this address, so the fetch fails and the error is classified
    // as Offline.
    options.endpoints.version_manifest = "http://127.0.0.1:9/none.json";
    return make_test_state(dir / "other", options);
  }();
  auto r = list_versions(*state, false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().frames().front(), "version list unavailable (offline?)");
  EXPECT_EQ(r.error().kind(), ErrorKind::Offline);
}

using VersionFiles = MetaFixture;

TEST_F(VersionFiles, FetchedCheckedCachedThenLocal) {
  auto v = version_json(*state, "1.21.4");
  ASSERT_TRUE(v.ok()) << v.error().text();
  EXPECT_EQ(v->main_class, "net.minecraft.client.main.Main");
  // The file is checked against the manifest's SHA-1 and written unchanged under
  // versions/<id>/<id>.json. After the service drops it, the second call reads that file and makes
  // no request.
  EXPECT_EQ(read_text(state->paths.versions / "1.21.4" / "1.21.4.json"), kVersionFile);
  svc.remove("/v/1.21.4.json");
  size_t before = svc.total_requests();
  auto again = version_json(*state, "1.21.4");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(svc.total_requests(), before);
}

TEST_F(VersionFiles, WrongBytesAreNeverCached) {
  // The wrong body is served only once, so the checksum error comes first and the retry below
  // receives the right bytes.
  svc.fault("/v/1.21.4.json", Fault::wrong_body().times(1));
  auto bad = version_json(*state, "1.21.4");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind(), ErrorKind::Checksum);
  EXPECT_NE(bad.error().text().find("downloading " + svc.url("/v/1.21.4.json") + ": checksum mismatch (expected " +
                                    sha1_hex(kVersionFile) + ", got "),
            std::string::npos)
      << bad.error().text();
  EXPECT_FALSE(fs::exists(state->paths.versions / "1.21.4" / "1.21.4.json"));
  // The next answer is right and is kept.
  EXPECT_TRUE(version_json(*state, "1.21.4").ok());
}

TEST_F(VersionFiles, UnreadableAnswerIsNotCached) {
  // A body that is not JSON fails parsing, and nothing is written for it.
  svc.add("/v/25w01a.json", "<html>portal</html>");
  auto bad = version_json(*state, "25w01a");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().frames().front(), "parsing version 25w01a");
  EXPECT_FALSE(fs::exists(state->paths.versions / "25w01a" / "25w01a.json"));
}

TEST_F(VersionFiles, UnknownAndDamagedAndUnsafe) {
  auto unknown = version_json(*state, "9.9");
  EXPECT_EQ(unknown.ok() ? "" : unknown.error().text(), "Unknown Minecraft version 9.9");

  // A local file is read even for an id absent from the manifest, so damaged content surfaces as a
  // parsing error rather than as an unknown version.
  write_text(state->paths.versions / "1.0" / "1.0.json", "{\"id\":");
  auto damaged = version_json(*state, "1.0");
  ASSERT_FALSE(damaged.ok());
  EXPECT_EQ(damaged.error().frames().front(), "parsing version 1.0");

  // Ids that could leave the versions directory, through "..", either slash or an absolute path,
  // are refused with BadPath.
  for (const char* id : {"..", "../x", "a/b", "a\\b", "/abs"}) {
    auto r = version_json(*state, id);
    ASSERT_FALSE(r.ok()) << id;
    EXPECT_EQ(r.error().text(), std::string("unsafe path '") + id + "'");
    EXPECT_EQ(r.error().kind(), ErrorKind::BadPath);
  }
}

TEST_F(VersionFiles, FetchCachedRefusesNonSuccess) {
  // The redirect ends at an unregistered path. The resulting 404 names the URL that was asked for,
  // and no output file is created.
  svc.redirect("/elsewhere", svc.url("/missing"));
  auto r = fetch_cached(*state, svc.url("/elsewhere"), dir / "out.json");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "HTTP status 404 Not Found for " + svc.url("/elsewhere"));
  EXPECT_FALSE(fs::exists(dir / "out.json"));
}

// ---- Fabric ----

const char* kProfile = R"({"id":"fabric-loader-0.16.9-1.21.4","inheritsFrom":"1.21.4",
  "mainClass":"net.fabricmc.loader.impl.launch.knot.KnotClient",
  "arguments":{"game":[],"jvm":["-DFabricMcEmu= net.minecraft.client.main.Main "]},
  "libraries":[{"name":"org.ow2.asm:asm:9.7"},{"name":"g:nat:2"},{"name":"net.fabricmc:fabric-loader:0.16.9"}],
  "assetIndex":{"id":"ignored"}})";

using Fabric = MetaFixture;

TEST_F(Fabric, ChoosesTheLoader) {
  struct Row {
    const char* name;
    const char* list;
    const char* chosen;  // "" when resolving must fail
  };
  const Row rows[] = {
      {"first stable", R"([{"loader":{"version":"0.17.0-beta","stable":false}},
                           {"loader":{"version":"0.16.9","stable":true}},
                           {"loader":{"version":"0.16.8","stable":true}}])",
       "0.16.9"},
      {"none stable", R"([{"loader":{"version":"0.17.0-beta","stable":false}},
                          {"loader":{"version":"0.16.0","stable":false}}])",
       "0.17.0-beta"},
      {"empty", "[]", ""},
  };
  // The loader list is read in order: the first stable entry wins, otherwise the first entry is
  // taken, and an empty list means the game version is unsupported. The profile is registered only
  // at the chosen loader's path, so a wrong choice fails.
  for (const Row& row : rows) {
    svc.add("/v2/versions/loader/1.21.4", row.list);
    svc.add(std::string("/v2/versions/loader/1.21.4/") + row.chosen + "/profile/json", kProfile);
    auto v = resolve_version(*state, "1.21.4", "fabric", "");
    if (!row.chosen[0]) {
      EXPECT_EQ(v.ok() ? "" : v.error().text(), "Fabric doesn't support 1.21.4") << row.name;
      continue;
    }
    ASSERT_TRUE(v.ok()) << row.name << ": " << v.error().text();
    std::string id = std::string("fabric-loader-") + row.chosen + "-1.21.4";
    EXPECT_TRUE(fs::exists(state->paths.versions / id / (id + ".json"))) << row.name;
  }
}

TEST_F(Fabric, MergesProfileOverGameVersion) {
  svc.add("/v2/versions/loader/1.21.4/0.16.9/profile/json", kProfile);
  auto v = resolve_version(*state, "1.21.4", "fabric", "0.16.9");
  ASSERT_TRUE(v.ok()) << v.error().text();
  // An explicit loader version skips the loader list entirely.
  EXPECT_EQ(svc.count("/v2/versions/loader/1.21.4"), 0u);
  EXPECT_EQ(v->id, "fabric-loader-0.16.9-1.21.4");
  EXPECT_FALSE(v->inherits_from);
  EXPECT_EQ(v->main_class, "net.fabricmc.loader.impl.launch.knot.KnotClient");
  std::vector<std::string> names;
  for (const Library& l : v->libraries) names.push_back(l.name);
  // Profile libraries come first, then those of the parent whose key is not yet present. asm 9.6
  // is dropped because org.ow2.asm:asm already appears, while g:nat:1:natives-linux stays because
  // its key is g:nat:natives-linux, not g:nat.
  EXPECT_EQ(names, (std::vector<std::string>{"org.ow2.asm:asm:9.7", "g:nat:2", "net.fabricmc:fabric-loader:0.16.9",
                                             "g:keep:1", "g:nat:1:natives-linux"}));
  // Arguments are concatenated: the profile's zero game and one JVM entries plus the parent's one
  // of each give 1 and 2. The asset index and Java version come from the parent, even though the
  // profile names its own index.
  EXPECT_EQ(v->arguments->game.size(), 1u);
  EXPECT_EQ(v->arguments->jvm.size(), 2u);
  EXPECT_EQ(v->asset_index->id, "19");
  EXPECT_EQ(v->java_version->major_version, 21u);

  // Cached: no network at all the second time.
  size_t before = svc.total_requests();
  ASSERT_TRUE(resolve_version(*state, "1.21.4", "fabric", "0.16.9").ok());
  EXPECT_EQ(svc.total_requests(), before);
}

TEST_F(Fabric, OtherLoadersNeverAskTheService) {
  // The loader name is matched exactly, so "Fabric" and an empty name fall back to the plain game
  // version just like "vanilla".
  for (const char* loader : {"vanilla", "Fabric", ""}) {
    auto v = resolve_version(*state, "1.21.4", loader, "0.16.9");
    ASSERT_TRUE(v.ok()) << loader;
    EXPECT_EQ(v->id, "1.21.4");
  }
  // rfind from position 0 tests for a /v2 prefix, so no request may have reached the Fabric
  // endpoint.
  for (const LoggedRequest& r : svc.requests()) EXPECT_EQ(r.path.rfind("/v2", 0), std::string::npos) << r.path;
}

TEST_F(Fabric, ProfileFailures) {
  // A profile whose libraries field is a number fails parsing and leaves no directory.
  svc.add("/v2/versions/loader/1.21.4/0.1/profile/json", "{\"libraries\":5}");
  auto bad = fabric_profile(*state, "1.21.4", "0.1");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().frames().front(), "parsing Fabric profile");
  EXPECT_FALSE(fs::exists(state->paths.versions / "fabric-loader-0.1-1.21.4"));

  auto missing = fabric_profile(*state, "1.21.4", "0.2");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "downloading Fabric profile: HTTP status 404 Not Found for " +
                                        svc.url("/v2/versions/loader/1.21.4/0.2/profile/json"));

  // An unsafe loader version is rejected before any request, so the service never sees that path.
  auto unsafe = fabric_profile(*state, "1.21.4", "../../x");
  ASSERT_FALSE(unsafe.ok());
  EXPECT_EQ(unsafe.error().kind(), ErrorKind::BadPath);
  EXPECT_EQ(svc.count("/v2/versions/loader/1.21.4/../../x/profile/json"), 0u);
}

TEST(LibraryKey, MavenParts) {
  struct Row {
    const char* name;
    const char* key;
  };
  // The key is group and artifact, plus a classifier in fourth place when present; the version and
  // any fifth part are dropped. Names with fewer than three parts come back whole, a trailing
  // empty version is dropped, and an empty classifier keeps its colon.
  const Row rows[] = {{"g:a:1", "g:a"}, {"g:a:1:natives-x", "g:a:natives-x"}, {"g:a:v:c:e", "g:a:c"},
                      {"g:a", "g:a"},   {"plain", "plain"},                  {"", ""},
                      {"g:a:", "g:a"},  {"g:a:1:", "g:a:"}};
  for (const Row& row : rows) EXPECT_EQ(library_key(row.name), row.key) << row.name;
}

TEST(MergeVersion, ArgumentsAndMainClass) {
  VersionJson parent, child;
  parent.main_class = "Main";
  // Fields the child leaves empty come from the parent: arguments stay absent when both lack them,
  // the main class is inherited, and the id is the child's.
  auto merged = merge_version(child, parent);
  EXPECT_FALSE(merged.arguments);
  EXPECT_EQ(merged.main_class, "Main");
  EXPECT_EQ(merged.id, "");
  // Once the child has arguments they are used as they are, with nothing added from a parent that
  // has none.
  child.arguments = Arguments{{ArgValue{std::string("--x")}}, {}};
  merged = merge_version(child, parent);
  ASSERT_TRUE(merged.arguments);
  EXPECT_EQ(merged.arguments->game.size(), 1u);
  EXPECT_TRUE(merged.arguments->jvm.empty());
}

TEST(UrlSegment, KeepsNamesInsideTheirSegment) {
  EXPECT_EQ(url_segment("1.21.4"), "1.21.4");
  EXPECT_EQ(url_segment("0.16.9+build.1"), "0.16.9+build.1");
  // Slash, question mark, hash and space are percent-encoded, so a name cannot add path segments
  // or a query; dots and plus pass through.
  EXPECT_EQ(url_segment("../x?y#z"), "..%2Fx%3Fy%23z");
  EXPECT_EQ(url_segment("3D Shareware v1.34"), "3D%20Shareware%20v1.34");
}

// ---- through the headless driver ----

TEST(MetadataCommands, ListVersionsAndFabricLoaders) {
  TempDir dir;
  FakeService svc;
  svc.add("/mc/game/version_manifest_v2.json", manifest_text(svc, "abc"));
  svc.add("/v2/versions/loader/1.21.4",
          R"([{"loader":{"version":"0.16.9","stable":true,"maven":"x"}},{"loader":{"version":"0.17.0","stable":false}}])");
  DriverOptions options;
  options.endpoints = Json{{"version_manifest", svc.url("/mc/game/version_manifest_v2.json")},
                           {"fabric_meta", svc.url("/v2")}};
  // Each driver run starts the back end on the data directory and feeds it these commands; the
  // assertions read reply(n) as the answer to the nth command.
  DriverRun run = run_driver(dir / "data",
                             {R"({"cmd":"list_versions"})", R"({"cmd":"fabric_loaders","game_version":"1.21.4"})",
                              R"({"cmd":"fabric_loaders"})", R"({"cmd":"fabric_loaders","game_version":21})",
                              R"({"cmd":"fabric_loaders","game_version":"0.0"})"},
                             options);
  ASSERT_EQ(run.exit_code, 0);
  Json versions = run.reply(1);
  ASSERT_TRUE(versions.value("ok", false)) << versions.dump();
  EXPECT_EQ(versions["data"]["latest"], (Json{{"release", "1.21.4"}, {"snapshot", "25w01a"}}));
  EXPECT_EQ(versions["data"]["versions"][1],
            (Json{{"id", "1.21.4"}, {"type", "release"}, {"url", svc.url("/v/1.21.4.json")},
                  {"releaseTime", "2024-12-03T10:12:57+00:00"}, {"sha1", "abc"}}));
  // Loader entries are reduced to version and stable; the maven field is not passed on.
  EXPECT_EQ(run.reply(2)["data"], Json::parse(R"([{"version":"0.16.9","stable":true},
                                                  {"version":"0.17.0","stable":false}])"));
  EXPECT_EQ(run.reply(3)["error"], "missing argument 'game_version'");
  // A game_version that is not a string is reported the same way as a missing one.
  EXPECT_EQ(run.reply(4)["error"], "missing argument 'game_version'");
  EXPECT_EQ(run.reply(5)["error"], "HTTP status 404 Not Found for " + svc.url("/v2/versions/loader/0.0"));
}

TEST(MetadataCommands, ListVersionsOfflineFromCache) {
  TempDir dir;
  FakeService svc;
  svc.add("/m.json", manifest_text(svc, ""));
  DriverOptions options;
  options.endpoints = Json{{"version_manifest", svc.url("/m.json")}};
  ASSERT_TRUE(run_driver(dir / "data", {R"({"cmd":"list_versions"})"}, options).reply(1).value("ok", false));
  svc.fault("/m.json", Fault::answer_status(502));
  // The refresh fails with 502, yet the list written by the first run on the same directory is
  // served; a fresh directory has no such file, so the same failure surfaces as an error.
  DriverRun run = run_driver(dir / "data", {R"({"cmd":"list_versions","refresh":true})"}, options);
  EXPECT_EQ(run.reply(1)["data"]["versions"].size(), 2u);
  DriverRun fresh = run_driver(dir / "fresh", {R"({"cmd":"list_versions"})"}, options);
  EXPECT_EQ(fresh.reply(1)["error"],
            "version list unavailable (offline?): HTTP status 502 Bad Gateway for " + svc.url("/m.json"));
}

}  // namespace
