// Installing Modrinth projects into an instance, against a fake Modrinth and
// file host on loopback.
#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "content/folder.h"
#include "content/index.h"
#include "content/install.h"
#include "download/download.h"
#include "lib/router.h"
#include "support/driver.h"
#include "support/fake_service.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

using namespace tolvane;
using namespace testing_support;

namespace {

// Two instance ids. Mods can only go into the Fabric one, and the vanilla one is used for the
// loader check and for resource packs.
const char kFabric[] = "0123456789ab";
const char kVanilla[] = "ba9876543210";
// The game version sent with every version query; the expected query strings and the "no version"
// error text contain it, so they change with it.
const char kGame[] = "1.21.11";

// A fake Modrinth: projects with one version each, their files served from
// the same host.
struct Modrinth {
  FakeService service;
  TempDir dir;
  std::shared_ptr<CoreState> state;
  // Declared after dir, so dir is already built when this path is made from it (members start in
  // declaration order). Installs for kFabric write their files and index here.
  fs::path mods = dir / "instances" / kFabric / "minecraft" / "mods";

  // Points the Modrinth endpoint at the fake service, roots the state in the temporary folder, and
  // registers the two instances every test uses.
  Modrinth() {
    TestStateOptions options;
    options.endpoints.modrinth = service.url("/v2");
    state = make_test_state(dir.path(), options);
    Instance fabric;
    fabric.id = kFabric;
    fabric.name = "Fabric World";
    fabric.game_version = kGame;
    fabric.loader = "fabric";
    // A copy, so both instances share the game version and differ only in id, name and loader.
    Instance vanilla = fabric;
    vanilla.id = kVanilla;
    vanilla.name = "Plain";
    vanilla.loader = "vanilla";
    // Replaces whatever list the state started with, so exactly these two instances exist.
    state->instances.with([&](std::vector<Instance>& list) { list = {fabric, vanilla}; });
  }

  // A project whose only listed version has one file with the given name and
  // content, and the given dependencies ([id, type] pairs).
  void project(const std::string& id, const std::string& title, const std::string& file_name,
               std::vector<std::pair<std::string, std::string>> deps = {}, const std::string& content = "") {
    // With no content given the file holds "jar of <id>", which the tests read back to check what
    // landed on disk.
    std::string bytes = content.empty() ? "jar of " + id : content;
    // The file route comes first, since the version JSON below points at its URL.
    service.add("/files/" + file_name, bytes);
    Json dependencies = Json::array();
    // Each [id, type] pair becomes one dependency object; the tests pass types other than
    // "required" to show that they are not followed.
    for (auto& [dep, type] : deps) dependencies.push_back({{"project_id", dep}, {"dependency_type", type}});
    // The sha1 is taken over the bytes actually served, so the digest check on download passes
    // unless a fault changes the body.
    Json version = {{"version_number", id + "-1.0"},
                    {"dependencies", dependencies},
                    {"files", Json::array({{{"filename", file_name},
                                            {"url", service.url("/files/" + file_name)},
                                            {"primary", true},
                                            {"size", bytes.size()},
                                            {"hashes", {{"sha1", sha1_hex(bytes)}, {"sha512", "x"}}}}})}};
    // A list with one version, so that version is always the one chosen.
    versions(id, Json::array({version}));
    // The project route supplies the title and icon that end up in the index and in the install
    // reply.
    service.add("/v2/project/" + id, Json{{"title", title}, {"icon_url", "https://cdn/" + id + ".png"}}.dump());
  }
  // Adding a route again replaces it: VersionAndFileChoice registers "broken" several times and
  // gets a different result each time.
  void versions(const std::string& id, const Json& list) { service.add("/v2/project/" + id + "/version", list.dump()); }

  Result<Json> install(const char* instance, const char* kind, const std::string& project) {
    // A thin wrapper so the tests pass plain strings and always use this fixture's state.
    return install_project(*state, instance, kind, project);
  }
  // The order in which files were fetched.
  std::vector<std::string> downloads() const {
    std::vector<std::string> out;
    // Keeps only file fetches, in the order they were logged, minus the seven-character "/files/"
    // prefix: "/files/root.jar" becomes "root.jar".
    for (const LoggedRequest& r : service.requests())
      if (r.path.starts_with("/files/")) out.push_back(r.path.substr(7));
    return out;
  }
  ContentIndex index() const {
    // A failed read is reported as a test failure, and an empty index is returned so the caller's
    // comparisons still run.
    auto i = read_content_index(index_path(mods));
    EXPECT_TRUE(i.ok()) << i.error().text();
    return i ? *i : ContentIndex{};
  }
};

}  // namespace

TEST(ContentInstall, RequiredDependenciesDepthFirst) {
  Modrinth m;
  // root needs a and b (b listed last, so handled first); b needs c and root
  // (a cycle); a needs c again; optional and incompatible ones are left out.
  m.project("root", "Root Mod", "root.jar",
            {{"a", "required"}, {"opt", "optional"}, {"b", "required"}, {"inc", "incompatible"}});
  m.project("a", "A", "a.jar", {{"c", "required"}});
  m.project("b", "B", "b.jar", {{"c", "required"}, {"root", "required"}, {"none", "required"}});
  m.project("c", "C", "c.jar");
  m.project("opt", "Optional", "opt.jar");
  m.versions("none", Json::array());  // nothing for this game version: skipped quietly

  // Traced: root is fetched, then b; b pulls in c, finds root already visited and skips "none";
  // then a finds c visited. That gives root, b, c, a.
  auto result = m.install(kFabric, "mod", "root");
  ASSERT_TRUE(result.ok()) << result.error().text();
  // The reply lists titles in the order the files were fetched.
  EXPECT_EQ(compact_text(*result), R"({"installed":["Root Mod","B","C","A"]})");
  EXPECT_EQ(m.downloads(), (std::vector<std::string>{"root.jar", "b.jar", "c.jar", "a.jar"}));
  ContentIndex index = m.index();
  // Four entries: "none" offered no file, and opt and inc were never fetched.
  EXPECT_EQ(index.size(), 4u);
  // The entry fields are the project id, the title and icon from the project route, and the
  // version_number from the version list.
  EXPECT_EQ(index["root.jar"], (IndexEntry{"root", "Root Mod", "https://cdn/root.png", "root-1.0"}));
  EXPECT_EQ(m.service.count("/v2/project/root/version"), 1u);  // the cycle ends at the visited set
  EXPECT_EQ(m.service.count("/v2/project/opt/version"), 0u);

  // The version request: loader first, then the game version, form-encoded.
  for (const LoggedRequest& r : m.service.requests()) {
    if (r.path == "/v2/project/root/version") {
      // Decoded, this reads loaders=["fabric"]&game_versions=["1.21.11"]: each value is a JSON
      // array, form-encoded.
      EXPECT_EQ(r.query, "loaders=%5B%22fabric%22%5D&game_versions=%5B%221.21.11%22%5D");
    }
  }
  // Each fetched file holds its default bytes under its own name.
  for (const char* p : {"root", "a", "b", "c"}) EXPECT_EQ(read_text(m.mods / (std::string(p) + ".jar")), std::string("jar of ") + p);

  // Installed again: the requested project is fetched anew, but dependencies
  // the folder records (enabled or not) are left alone.
  fs::rename(m.mods / "c.jar", m.mods / "c.jar.disabled");
  result = m.install(kFabric, "mod", "root");
  ASSERT_TRUE(result.ok()) << result.error().text();
  // Only root is reported, so b, c and a, all recorded in the folder's index, were not fetched
  // again.
  EXPECT_EQ(compact_text(*result), R"({"installed":["Root Mod"]})");
  // The disabled dependency is neither re-enabled nor replaced.
  EXPECT_TRUE(fs::exists(m.mods / "c.jar.disabled"));
}

TEST(ContentInstall, ResourcePacksFollowNoDependenciesAndWorkOnVanilla) {
  Modrinth m;
  // "other" has no routes at all, so the install succeeding with only Faithful shows that pack
  // dependencies are not followed.
  m.project("pack", "Faithful", "faithful.zip", {{"other", "required"}});
  // Unlike mods, resource packs go into a vanilla instance.
  auto result = m.install(kVanilla, "resourcepack", "pack");
  ASSERT_TRUE(result.ok()) << result.error().text();
  EXPECT_EQ(compact_text(*result), R"({"installed":["Faithful"]})");
  EXPECT_TRUE(fs::exists(m.dir / "instances" / kVanilla / "minecraft" / "resourcepacks" / "faithful.zip"));
  // The first request is the version list, and it carries no loaders filter for a resource pack.
  EXPECT_EQ(m.service.requests().front().query, "game_versions=%5B%221.21.11%22%5D");
}

TEST(ContentInstall, FailuresBeforeAnyRequest) {
  Modrinth m;
  struct Row {
    const char* instance;
    const char* kind;
    const char* error;
  };
  // An unknown instance id, a mod for a non-Fabric instance, and a kind in the wrong case; the
  // kind is matched exactly.
  const Row rows[] = {
      {"fedcba987654", "mod", "Instance not found"},
      {kVanilla, "mod", "Mods need a Fabric instance. Edit \"Plain\" and pick Fabric first."},
      {kFabric, "Mod", "unknown content type 'Mod'"},
  };
  for (const Row& r : rows) {
    auto result = m.install(r.instance, r.kind, "x");
    ASSERT_FALSE(result.ok()) << r.error;
    EXPECT_EQ(result.error().text(), r.error);
  }
  // No request at all, so every one of these checks runs before any network use.
  EXPECT_EQ(m.service.total_requests(), 0u);
}

TEST(ContentInstall, VersionAndFileChoice) {
  Modrinth m;
  // No primary file: the first one; no filename: "download.jar".
  m.service.add("/files/first", "first");
  // The first version has two files, neither primary, and the first of them has no filename. The
  // second version has no files, yet the install succeeds, so only the first listed version is
  // used.
  m.versions("noprimary", Json::parse(R"([{"files": [{"url": ")" + m.service.url("/files/first") +
                                       R"(", "primary": false}, {"url": "x", "filename": "second.jar"}]}, {"files": []}])"));
  auto result = m.install(kFabric, "mod", "noprimary");
  ASSERT_TRUE(result.ok()) << result.error().text();
  // The project lookup failed (no such route, 404): the file name is the title.
  EXPECT_EQ(compact_text(*result), R"({"installed":["download.jar"]})");
  // The bytes come from the first file's URL, not from the second entry's.
  EXPECT_EQ(read_text(m.mods / "download.jar"), "first");
  // Without a project lookup or a version_number, the title falls back to the file name and the
  // icon and version stay empty.
  EXPECT_EQ(m.index()["download.jar"], (IndexEntry{"noprimary", "download.jar", "", ""}));

  struct Row {
    const char* name;
    const char* versions;
    const char* error;
  };
  // An empty list is reported with the game version; an empty, missing or non-object files value
  // all give the same error.
  const Row rows[] = {
      {"no version", "[]", "No version of this project supports Minecraft 1.21.11"},
      {"empty files", R"([{"files": []}])", "version has no files"},
      {"files missing", R"([{"name": "x"}])", "version has no files"},
      {"files not an array", R"([{"files": {"a": 1}}])", "version has no files"},
  };
  for (const Row& r : rows) {
    // Re-registering the route gives each row its own version list under the same project.
    m.versions("broken", Json::parse(r.versions));
    result = m.install(kFabric, "mod", "broken");
    ASSERT_FALSE(result.ok()) << r.name;
    EXPECT_EQ(result.error().text(), r.error) << r.name;
  }

  m.service.add("/v2/project/notjson/version", "<html>");
  result = m.install(kFabric, "mod", "notjson");
  ASSERT_FALSE(result.ok());
  // rfind with position 0 is a prefix test; the URL in the message ends at "?", with the query
  // following.
  EXPECT_EQ(result.error().text().rfind("error decoding response body from " + m.service.url("/v2/project/notjson/version?"), 0), 0u)
      << result.error().text();
  // A 410 reply is reported by its status, before any attempt to decode the body.
  m.service.add("/v2/project/gone/version", "gone", 410);
  result = m.install(kFabric, "mod", "gone");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text().rfind("HTTP status 410 Gone for ", 0), 0u) << result.error().text();
}

TEST(ContentInstall, UnsafeFileNamesAreRefusedBeforeAnything) {
  Modrinth m;
  // options.txt sits one level above mods, which is where "../options.txt" would land.
  write_text(m.dir / "instances" / kFabric / "minecraft" / "options.txt", "keep");
  // Parent steps, both separator kinds, a leading dot, a drive prefix, and the empty, "." and ".."
  // names.
  const char* refused[] = {"../options.txt", "a/b.jar", "a\\b.jar", ".hidden.jar", "..x.jar", "C:x.jar", "",
                           ".", ".."};
  for (const char* name : refused) {
    // /files/x is never registered; the empty downloads() below shows the name is refused before
    // any fetch.
    m.versions("evil", Json::array({{{"files", Json::array({{{"filename", name}, {"url", m.service.url("/files/x")}}})}}}));
    auto result = m.install(kFabric, "mod", "evil");
    ASSERT_FALSE(result.ok()) << name;
    EXPECT_EQ(result.error().text(), std::string("refusing unsafe file name ") + name);
  }
  EXPECT_TRUE(m.downloads().empty());
  EXPECT_EQ(read_text(m.dir / "instances" / kFabric / "minecraft" / "options.txt"), "keep");

  m.project("dots", "Dots", "a..b.jar");  // two dots inside a name are fine
  auto result = m.install(kFabric, "mod", "dots");
  ASSERT_TRUE(result.ok()) << result.error().text();
  EXPECT_TRUE(fs::exists(m.mods / "a..b.jar"));

  // An index key that is not one plain name is never used to delete.
  write_text(m.dir / "instances" / kFabric / "minecraft" / "victim.txt", "keep");
  // An index key that points outside the folder, recorded under the same project as dots, so
  // reinstalling dots treats it as one of the old files.
  ContentIndex poisoned = m.index();
  poisoned["../victim.txt"] = {"dots", "Dots", "", ""};
  ASSERT_TRUE(save_content_index(index_path(m.mods), poisoned).ok());
  result = m.install(kFabric, "mod", "dots");
  ASSERT_TRUE(result.ok()) << result.error().text();
  // The victim survives, and the bad key is dropped when the index is written again.
  EXPECT_EQ(read_text(m.dir / "instances" / kFabric / "minecraft" / "victim.txt"), "keep");
  EXPECT_FALSE(m.index().contains("../victim.txt"));
}

// Modrinth may name a file with two dots inside ("cool-mod-1.0..jar"): what
// an install writes, the content commands can disable, enable and remove.
TEST(ContentInstall, AFileWithTwoDotsInsideItsNameIsManagedLikeAnyOther) {
  Modrinth m;
  const std::string name = "cool-mod-1.0..jar";
  m.project("cool", "Cool Mod", name);
  auto installed = m.install(kFabric, "mod", "cool");
  ASSERT_TRUE(installed.ok()) << installed.error().text();
  ASSERT_TRUE(fs::exists(m.mods / name));
  // Adds id and kind and routes the command through handle_command, as a client's request would
  // go.
  auto command = [&](const char* cmd, Json args) {
    args["id"] = kFabric;
    args["kind"] = "mod";
    return handle_command(*m.state, cmd, args);
  };
  // Reads the folder directly, so each check sees what is on disk now.
  auto listed = [&] { return list_content(m.state->paths, kFabric, "mod"); };

  // Disabling renames the file to name plus ".disabled". The listing still shows the plain name,
  // with its index data, and marks it disabled.
  auto reply = command("content_toggle", {{"file", name}, {"enabled", false}});
  ASSERT_TRUE(reply.ok()) << reply.error().text();
  EXPECT_TRUE(fs::exists(m.mods / (name + ".disabled")));
  EXPECT_FALSE(fs::exists(m.mods / name));
  ASSERT_TRUE(listed().ok());
  EXPECT_EQ(compact_text(*listed()),
            R"([{"enabled":false,"file":"cool-mod-1.0..jar","icon_url":"https://cdn/cool.png",)"
            R"("project_id":"cool","title":"Cool Mod","version":"cool-1.0"}])");

  reply = command("content_toggle", {{"file", name}, {"enabled", true}});
  ASSERT_TRUE(reply.ok()) << reply.error().text();
  EXPECT_TRUE(fs::exists(m.mods / name));
  EXPECT_FALSE(fs::exists(m.mods / (name + ".disabled")));

  // Removing deletes the file and its index entry, which leaves the index empty.
  reply = command("content_remove", {{"file", name}});
  ASSERT_TRUE(reply.ok()) << reply.error().text();
  EXPECT_FALSE(fs::exists(m.mods / name));
  EXPECT_TRUE(m.index().empty());
  EXPECT_EQ(compact_text(*listed()), "[]");
}

TEST(ContentInstall, ReinstallReplacesOldFilesAndEnables) {
  Modrinth m;
  // An older file of the same project, disabled and under another name.
  write_text(m.mods / "sodium-0.5.jar.disabled", "old");
  write_text(m.mods / "other.jar", "other");
  // The index records the old file under its enabled name, even though only the disabled name
  // exists on disk.
  ContentIndex old = {{"sodium-0.5.jar", {"sodium", "Sodium", "", "0.5"}}, {"other.jar", {"other", "Other", "", "1"}}};
  ASSERT_TRUE(save_content_index(index_path(m.mods), old).ok());
  m.project("sodium", "Sodium", "sodium-0.6.jar");
  // Installing drops the files that the index gives to the same project, whether enabled or
  // disabled, and leaves other projects alone.
  auto result = m.install(kFabric, "mod", "sodium");
  ASSERT_TRUE(result.ok()) << result.error().text();
  EXPECT_FALSE(fs::exists(m.mods / "sodium-0.5.jar.disabled"));
  EXPECT_EQ(read_text(m.mods / "sodium-0.6.jar"), "jar of sodium");
  ContentIndex now = m.index();
  EXPECT_FALSE(now.contains("sodium-0.5.jar"));
  EXPECT_EQ(now["sodium-0.6.jar"].version, "sodium-1.0");
  // The other project's entry is carried over unchanged.
  EXPECT_EQ(now["other.jar"], old["other.jar"]);

  // Same name again, disabled on disk: the new file is written enabled and
  // the disabled twin goes.
  fs::rename(m.mods / "sodium-0.6.jar", m.mods / "sodium-0.6.jar.disabled");
  result = m.install(kFabric, "mod", "sodium");
  ASSERT_TRUE(result.ok()) << result.error().text();
  EXPECT_EQ(read_text(m.mods / "sodium-0.6.jar"), "jar of sodium");
  EXPECT_FALSE(fs::exists(m.mods / "sodium-0.6.jar.disabled"));
}

TEST(ContentInstall, FailedReinstallKeepsTheWorkingMod) {
  Modrinth m;
  write_text(m.mods / "lithium.jar", "working");
  write_text(m.mods / "lithium-old.jar.disabled", "older");
  ContentIndex old = {{"lithium.jar", {"lithium", "Lithium", "", "1"}}, {"lithium-old.jar", {"lithium", "Lithium", "", "0"}}};
  ASSERT_TRUE(save_content_index(index_path(m.mods), old).ok());
  // A raw snapshot, so the later check proves the index was not even rewritten.
  std::string before = read_text(index_path(m.mods));
  // Same file name and another one, each with bytes that fail the digest.
  for (const char* name : {"lithium.jar", "lithium-2.jar"}) {
    // Registering again replaces the routes, so each pass offers a different file name.
    m.project("lithium", "Lithium", name);
    // The fault changes the served bytes, so they no longer match the sha1 in the version JSON.
    m.service.fault(std::string("/files/") + name, Fault::wrong_body());
    auto result = m.install(kFabric, "mod", "lithium");
    ASSERT_FALSE(result.ok()) << name;
    EXPECT_NE(result.error().text().find("checksum mismatch"), std::string::npos) << result.error().text();
    // The working mod, its disabled sibling and the index all survive, and no partial new file is
    // left. The download is checked before anything old is touched.
    EXPECT_EQ(read_text(m.mods / "lithium.jar"), "working") << name;
    EXPECT_EQ(read_text(m.mods / "lithium-old.jar.disabled"), "older") << name;
    EXPECT_FALSE(fs::exists(m.mods / "lithium-2.jar")) << name;
    EXPECT_EQ(read_text(index_path(m.mods)), before) << name;
  }
}

TEST(ContentInstall, BrokenIndexCountsAsEmpty) {
  Modrinth m;
  // Not valid JSON. The install treats it as an empty index and writes a fresh one holding only
  // the new entry.
  write_text(index_path(m.mods), "{broken");
  m.project("p", "P", "p.jar");
  auto result = m.install(kFabric, "mod", "p");
  ASSERT_TRUE(result.ok()) << result.error().text();
  EXPECT_EQ(m.index(), (ContentIndex{{"p.jar", {"p", "P", "https://cdn/p.png", "p-1.0"}}}));
}

TEST(ContentInstall, ProjectLookupIgnoresItsStatusButNotTransport) {
  Modrinth m;
  m.project("p", "P", "p.jar");
  // The project lookup gets a 500 with an HTML body. It is ignored: the title falls back to the
  // file name and the icon is empty.
  m.service.add("/v2/project/p", "<html>oops</html>", 500);
  auto result = m.install(kFabric, "mod", "p");
  ASSERT_TRUE(result.ok()) << result.error().text();
  EXPECT_EQ(m.index()["p.jar"], (IndexEntry{"p", "p.jar", "", "p-1.0"}));

  // A dropped connection on the same lookup fails the whole install.
  m.service.fault("/v2/project/p", Fault::close_connection());
  result = m.install(kFabric, "mod", "p");
  ASSERT_FALSE(result.ok());
}

// Two installs into one folder never lose each other's index entries: the
// second waits for the folder while the first is still downloading.
TEST(ContentInstall, InstallsIntoOneFolderAreSerialised) {
  Modrinth m;
  m.project("slow", "Slow", "slow.jar");
  m.project("fast", "Fast", "fast.jar");
  // Shared between the two handlers and guarded by the mutex.
  std::mutex lock;
  std::condition_variable changed;
  bool fast_asked = false;
  m.service.handle("/files/slow.jar", [&](const httplib::Request&, httplib::Response& res) {
    // Hold the first download until the second install reaches Modrinth,
    // which it can only do if nothing serialises the two (then it would
    // write its index first and have it overwritten).
    std::unique_lock g(lock);
    // The predicate ends the wait as soon as fast_asked is set. If the installs are serialised it
    // never is, so after two seconds the file is served anyway and the test does not hang.
    changed.wait_for(g, std::chrono::seconds(2), [&] { return fast_asked; });
    res.set_content("jar of slow", "application/octet-stream");
  });
  m.service.handle("/v2/project/fast/version", [&](const httplib::Request&, httplib::Response& res) {
    {
      std::lock_guard g(lock);
      // Set under the lock, so the waiting handler's predicate sees it when notified.
      fast_asked = true;
    }
    changed.notify_all();
    // Hand-written reply, so this version has no hashes.
    Json v = Json::array({{{"files", Json::array({{{"filename", "fast.jar"}, {"url", m.service.url("/files/fast.jar")}}})}}});
    res.set_content(v.dump(), "application/json");
  });
  // The first install runs on its own thread; its result is checked there.
  std::thread first([&] { EXPECT_TRUE(m.install(kFabric, "mod", "slow").ok()); });
  while (m.service.count("/files/slow.jar") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(m.install(kFabric, "mod", "fast").ok());
  first.join();
  ContentIndex index = m.index();
  // Both entries survive, so neither install overwrote the other's index.
  EXPECT_TRUE(index.contains("slow.jar"));
  EXPECT_TRUE(index.contains("fast.jar"));
}

TEST(ContentCommands, InstallThroughTheDriver) {
  FakeService service;
  TempDir dir;
  Instance inst;
  inst.id = kFabric;
  inst.name = "World";
  inst.game_version = kGame;
  inst.loader = "fabric";
  // The driver finds the instance by reading this file from its data folder.
  write_text(dir / "data" / "instances" / kFabric / "instance.json", instance_file_text(inst));
  service.add("/files/fapi.jar", "fapi");
  service.add("/v2/project/P7dR8mSH/version",
              Json::array({{{"version_number", "0.100"},
                            {"files", Json::array({{{"filename", "fapi.jar"}, {"url", service.url("/files/fapi.jar")}}})}}})
                  .dump());
  service.add("/v2/project/P7dR8mSH", R"({"title": "Fabric API", "icon_url": "https://cdn/f.png"})");
  DriverOptions options;
  // Here the endpoints are given as JSON, with Modrinth pointing at the fake service.
  options.endpoints = Json{{"modrinth", service.url("/v2")}};
  std::string id = kFabric;
  // Replies are numbered from 1 in command order; the third install leaves out its project.
  DriverRun run = run_driver(dir / "data",
                             {R"({"cmd":"content_install","id":")" + id + R"(","kind":"mod","project":"P7dR8mSH"})",
                              R"({"cmd":"content_list","id":")" + id + R"(","kind":"mod"})",
                              R"({"cmd":"content_install","id":")" + id + R"(","kind":"mod"})"},
                             options);
  ASSERT_EQ(run.exit_code, 0);
  // The title comes from the project route.
  EXPECT_EQ(compact_text(run.reply(1)["data"]), R"({"installed":["Fabric API"]})") << run.reply(1).dump();
  // The version is the version_number from the version list.
  EXPECT_EQ(compact_text(run.reply(2)["data"]),
            R"([{"enabled":true,"file":"fapi.jar","icon_url":"https://cdn/f.png","project_id":"P7dR8mSH","title":"Fabric API","version":"0.100"}])");
  EXPECT_EQ(run.reply(3)["error"], "missing argument 'project'");
}
