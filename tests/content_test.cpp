// Content folders, their index, listing, enabling and removal; form encoding;
// Modrinth search against a fake service on loopback.
#include <gtest/gtest.h>

#include "content/folder.h"
#include "content/index.h"
#include "content/search.h"
#include "content/title_order.h"
#include "ctx/form.h"
#include "lib/router.h"
#include "support/driver.h"
#include "support/fake_service.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

using namespace tolvane;
using namespace testing_support;

namespace {

const char kId[] = "0123456789ab";

// mods and packs are where content_dir resolves the two kinds for kId under this temporary root.
struct Folder {
  TempDir dir;
  Paths paths = Paths::make(dir.path());
  fs::path mods = dir / "instances" / kId / "minecraft" / "mods";
  fs::path packs = dir / "instances" / kId / "minecraft" / "resourcepacks";

  // A failed listing is reported as a test failure and yields a null Json, so comparisons still
  // run.
  Json list(const char* kind) {
    auto r = list_content(paths, kId, kind);
    EXPECT_TRUE(r.ok()) << r.error().text();
    return r ? *r : Json();
  }
};

// Shows each item as its file name, with " (off)" appended when disabled, so a whole listing
// compares as one vector.
std::vector<std::string> files_of(const Json& list) {
  std::vector<std::string> out;
  for (const Json& item : list) out.push_back(item["file"].get<std::string>() + (item["enabled"] ? "" : " (off)"));
  return out;
}

}  // namespace

TEST(ContentFolder, KindAndInstanceChecks) {
  // Nothing exists under /data: content_dir only computes paths.
  Paths paths = Paths::make("/data");
  const fs::path game = fs::path("/data") / "instances" / kId / "minecraft";
  EXPECT_EQ(display(*content_dir(paths, kId, "mod")), display(game / "mods"));
  EXPECT_EQ(display(*content_dir(paths, kId, "resourcepack")), display(game / "resourcepacks"));
  struct Row {
    const char* id;
    const char* kind;
    const char* error;
  };
  // The kind is matched exactly; an empty id is refused like one that climbs out.
  const Row rows[] = {
      {kId, "Mod", "unknown content type 'Mod'"},
      {"../x", "shader", "unknown content type 'shader'"},  // the kind is looked at first
      {"../x", "mod", "bad instance id"},
      {"", "mod", "bad instance id"},
  };
  for (const Row& r : rows) {
    auto dir = content_dir(paths, r.id, r.kind);
    ASSERT_FALSE(dir.ok()) << r.id << " " << r.kind;
    EXPECT_EQ(dir.error().text(), r.error);
  }
}

TEST(ContentFolder, ListsWhatEachKindKeeps) {
  Folder f;
  EXPECT_EQ(f.list("mod"), Json::array());  // no folder yet, and none made
  EXPECT_FALSE(fs::exists(f.mods));

  // c.JAR, notes.txt and .hidden.jar are left out: the suffix match is exact and leading dots are
  // skipped. e.jar.disabled.disabled is listed as a disabled e.jar.
  for (const char* name : {"a.jar", "b.jar.disabled", "c.JAR", "notes.txt", ".hidden.jar", "e.jar.disabled.disabled"})
    write_text(f.mods / name, "x");
  // A directory named like a mod is listed too.
  fs::create_directories(f.mods / "d.jar");
  // With no index each title is the file name, so the order follows the names.
  EXPECT_EQ(files_of(f.list("mod")), (std::vector<std::string>{"a.jar", "b.jar (off)", "d.jar", "e.jar (off)"}));

  write_text(f.packs / "p.zip", "x");
  write_text(f.packs / "s.txt", "x");
  // Any directory counts as a pack whatever its name, and s.txt does not. The directory named
  // ".disabled" shows as an empty disabled name, which sorts first.
  for (const char* name : {"q", "r.disabled", ".disabled"}) fs::create_directories(f.packs / name);
#ifdef _WIN32
  // A folder link needs a right ordinary Windows users lack (and Wine has no
  // folder links at all).
  EXPECT_EQ(files_of(f.list("resourcepack")), (std::vector<std::string>{" (off)", "p.zip", "q", "r (off)"}));
#else
  // A link to a pack directory is listed like the directory itself.
  fs::create_directory_symlink(f.packs / "q", f.packs / "linked");
  EXPECT_EQ(files_of(f.list("resourcepack")), (std::vector<std::string>{" (off)", "linked", "p.zip", "q", "r (off)"}));
#endif
}

TEST(ContentFolder, ItemsCarryTheirIndexEntry) {
  Folder f;
  write_text(f.mods / "sodium.jar", "x");
  write_text(f.mods / "plain.jar", "x");
  write_text(f.mods / "untitled.jar", "x");
  // Fields the entry does not use are ignored. The array form holds project id, title and icon in
  // that order, and an empty title falls back to the file name.
  write_text(f.mods / kIndexFileName,
             R"({"sodium.jar": {"project_id": "AANobbMI", "title": "Sodium", "icon_url": "https://i/s.png",
                  "version": "0.6.0", "extra": [1, {"deep": null}]},
                 "untitled.jar": ["P2", "", "https://i/u.png"]})");
  Json list = f.list("mod");
  ASSERT_EQ(list.size(), 3u);
  // plain.jar has no entry, so every field is empty except the title, which is its file name.
  EXPECT_EQ(compact_text(list),
            R"([{"enabled":true,"file":"plain.jar","icon_url":"","project_id":"","title":"plain.jar","version":""},)"
            R"({"enabled":true,"file":"sodium.jar","icon_url":"https://i/s.png","project_id":"AANobbMI","title":"Sodium","version":"0.6.0"},)"
            R"({"enabled":true,"file":"untitled.jar","icon_url":"https://i/u.png","project_id":"P2","title":"untitled.jar","version":""}])");
}

TEST(ContentFolder, SortsByFullUnicodeLowerCaseAndKeepsTies) {
  Folder f;
  // Listing order is the file system's: the titles come from the index.
  ContentIndex index = {{"1.jar", {"", "beta", "", ""}},
                        {"2.jar", {"", "Alpha", "", ""}},
                        {"3.jar", {"", "alpha", "", ""}},
                        {"4.jar", {"", "\xC3\x89toile", "", ""}},  // Étoile
                        {"5.jar", {"", "zeta", "", ""}}};
  // One file per indexed name, so each title attaches to a real file.
  for (const auto& [name, e] : index) write_text(f.mods / name, "x");
  ASSERT_TRUE(save_content_index(index_path(f.mods), index).ok());
  Json list = f.list("mod");
  std::vector<std::string> titles;
  for (const Json& item : list) titles.push_back(item["title"]);
  ASSERT_EQ(titles.size(), 5u);
  // Order is by lower-cased bytes: beta, then zeta, then Étoile, whose first byte 0xC3 is above
  // every ASCII letter.
  EXPECT_EQ(titles[2], "beta");
  EXPECT_EQ(titles[3], "zeta");
  EXPECT_EQ(titles[4], "\xC3\x89toile");  // é sorts after every ASCII letter as bytes
  // "Alpha" and "alpha" tie once lower-cased; the check below settles their order.
  EXPECT_EQ(unicode_lower(titles[0]), "alpha");
  EXPECT_EQ(unicode_lower(titles[1]), "alpha");

  // Ties keep the listing order: with the same files listed again the two
  // "alpha"s come out in the same relative order as the directory yields them.
  std::vector<std::string> listed;
  // Reads the directory order of the two tied files straight from the file system.
  for (const auto& e : fs::directory_iterator(f.mods))
    if (e.path().filename() == "2.jar" || e.path().filename() == "3.jar") listed.push_back(display(e.path().filename()));
  EXPECT_EQ(list[0]["file"], listed[0]);
  EXPECT_EQ(list[1]["file"], listed[1]);
}

TEST(ContentFolder, UnicodeLowerIsTheFullRootMapping) {
  struct Row {
    const char* in;
    const char* out;
  };
  const Row rows[] = {
      {"ABC xyz", "abc xyz"},
      {"\xC3\x89TOILE", "\xC3\xA9toile"},          // ÉTOILE
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},      // İ: i with a combining dot, not the Turkish i
      {"\xCE\x91\xCE\xA3", "\xCE\xB1\xCF\x82"},     // ΑΣ: a final sigma at the end of a word
      {"\xD0\x9C\xD0\x9E\xD0\x94", "\xD0\xBC\xD0\xBE\xD0\xB4"},  // МОД
      {"", ""},
  };
  // Empty input gives empty output.
  for (const Row& r : rows) EXPECT_EQ(unicode_lower(r.in), r.out) << r.in;
}

TEST(ContentIndex, ReadsBothFormsAndRefusesBrokenFiles) {
  TempDir dir;
  fs::path file = dir / kIndexFileName;
  // A name repeated at the top level is accepted; the later value wins.
  write_text(file, R"( {"a.jar": {"title": "A"}, "b.jar": ["p", "B", "i", "v"], "a.jar": {"title": "A2"}} )");
  auto index = read_content_index(file);
  ASSERT_TRUE(index.ok()) << index.error().text();
  EXPECT_EQ(index->size(), 2u);
  EXPECT_EQ(index->at("a.jar"), (IndexEntry{"", "A2", "", ""}));  // a repeated name keeps the later entry
  EXPECT_EQ(index->at("b.jar"), (IndexEntry{"p", "B", "i", "v"}));

  struct Row {
    const char* name;
    std::string text;
  };
  const Row rows[] = {
      {"not JSON", "{"},
      {"top level an array", "[]"},
      {"entry null", R"({"a.jar": null})"},
      {"field not a string", R"({"a.jar": {"title": 5}})"},
      {"field twice", R"({"a.jar": {"title": "x", "title": "y"}})"},
      {"five in the array form", R"({"a.jar": ["a", "b", "c", "d", "e"]})"},
      {"text after the value", "{} x"},
      {"129 levels", R"({"a.jar": {"x": )" + std::string(127, '[') + std::string(127, ']') + "}}"},
  };
  for (const Row& r : rows) {
    write_text(file, r.text);
    EXPECT_FALSE(read_content_index(file).ok()) << r.name;
  }
  // A missing file is an error, not an empty index.
  EXPECT_FALSE(read_content_index(dir / "missing.json").ok());
}

TEST(ContentIndex, WrittenForm) {
  TempDir dir;
  fs::path file = dir / "mods" / kIndexFileName;
  // The mods folder does not exist yet; saving still succeeds and writes "{}".
  ASSERT_TRUE(save_content_index(file, {}).ok());
  EXPECT_EQ(read_text(file), "{}");
  // Quotes and the newline are escaped, with two-space indentation and fields in the order
  // project_id, title, icon_url, version.
  ASSERT_TRUE(save_content_index(file, {{"a \"q\".jar", {"P", "T\n", "", "1.0"}}}).ok());
  EXPECT_EQ(read_text(file),
            "{\n  \"a \\\"q\\\".jar\": {\n    \"project_id\": \"P\",\n    \"title\": \"T\\n\",\n"
            "    \"icon_url\": \"\",\n    \"version\": \"1.0\"\n  }\n}");
  // No temporary file is left beside the index after saving.
  EXPECT_FALSE(fs::exists(dir / "mods" / ".tolvane-index.tmp"));
}

TEST(ContentFolder, ToggleRenamesOnly) {
  Folder f;
  write_text(f.mods / "a.jar", "new");
  write_text(f.mods / "a.jar.disabled", "old twin");
  // A broken index shows that toggling neither needs nor rewrites it.
  write_text(f.mods / kIndexFileName, "broken");
  // Disabling overwrites the existing disabled twin with the current file.
  ASSERT_TRUE(toggle_content(f.paths, kId, "mod", "a.jar", false).ok());
  EXPECT_FALSE(fs::exists(f.mods / "a.jar"));
  EXPECT_EQ(read_text(f.mods / "a.jar.disabled"), "new");  // the twin is replaced
  ASSERT_TRUE(toggle_content(f.paths, kId, "mod", "a.jar", true).ok());
  EXPECT_EQ(read_text(f.mods / "a.jar"), "new");
  // Nothing to rename is success; e.jar.disabled.disabled stays as it is.
  write_text(f.mods / "e.jar.disabled.disabled", "x");
  ASSERT_TRUE(toggle_content(f.paths, kId, "mod", "e.jar", true).ok());
  EXPECT_TRUE(fs::exists(f.mods / "e.jar.disabled.disabled"));
  EXPECT_EQ(read_text(f.mods / kIndexFileName), "broken");  // never rewritten
}

TEST(ContentFolder, FileNamesNeverLeaveTheFolder) {
  Folder f;
  write_text(f.dir / "instances" / kId / "minecraft" / "options.txt", "keep");
  write_text(f.dir / "instances" / kId / "minecraft" / "x.jar", "keep");
  // One plain path component, the rule of the install too; two dots inside
  // a name ("cool-mod-1.0..jar") are fine.
  for (const char* file : {"", ".", "..", "../x.jar", "a/b.jar", "..\\x", "C:x.jar"}) {
    for (bool remove : {false, true}) {
      Status s = remove ? remove_content(f.paths, kId, "mod", file) : toggle_content(f.paths, kId, "mod", file, false);
      ASSERT_FALSE(s.ok()) << file;
      EXPECT_EQ(s.error().text(), "bad file name") << file;
    }
  }
  // Built with an explicit length of 3, since a plain C string would stop at the NUL.
  std::string with_nul("x\0y", 3);
  EXPECT_EQ(remove_content(f.paths, kId, "mod", with_nul).error().text(), "bad file name");
  // An unknown kind is reported by its own error.
  EXPECT_EQ(remove_content(f.paths, kId, "pack", "a.jar").error().text(), "unknown content type 'pack'");
  // Nothing outside the mods folder was touched.
  EXPECT_TRUE(fs::exists(f.dir / "instances" / kId / "minecraft" / "options.txt"));
  EXPECT_EQ(read_text(f.dir / "instances" / kId / "minecraft" / "x.jar"), "keep");
}

TEST(ContentFolder, RemoveDeletesBothNamesAndTheEntry) {
  Folder f;
  write_text(f.mods / "a.jar", "x");
  write_text(f.mods / "a.jar.disabled", "x");
  write_text(f.mods / "b.jar", "x");
  ContentIndex index = {{"a.jar", {"A", "Alpha", "", "1"}}, {"b.jar", {"B", "Beta", "", "2"}}};
  ASSERT_TRUE(save_content_index(index_path(f.mods), index).ok());
  ASSERT_TRUE(remove_content(f.paths, kId, "mod", "a.jar").ok());
  EXPECT_FALSE(fs::exists(f.mods / "a.jar"));
  EXPECT_FALSE(fs::exists(f.mods / "a.jar.disabled"));
  auto after = read_content_index(index_path(f.mods));
  ASSERT_TRUE(after.ok());
  // Both names of a.jar are gone, and only b.jar's entry is left.
  EXPECT_EQ(*after, (ContentIndex{{"b.jar", {"B", "Beta", "", "2"}}}));

  // A name that is neither on disk nor in the index leaves the file alone.
  fs::file_time_type before = fs::last_write_time(index_path(f.mods));
  write_text(f.mods / "marker", "");
  ASSERT_TRUE(remove_content(f.paths, kId, "mod", "zzz.jar").ok());
  // An unchanged write time shows the index was not rewritten for an unknown name.
  EXPECT_EQ(fs::last_write_time(index_path(f.mods)), before);
  // The file still matches the canonical text of the index.
  EXPECT_EQ(content_index_text(*after), read_text(index_path(f.mods)));

  // A resource-pack folder goes with what it holds.
  write_text(f.packs / "q" / "pack.mcmeta", "{}");
  // A pack directory with nested contents is removed whole.
  write_text(f.packs / "q" / "assets" / "x.png", "x");
  ASSERT_TRUE(remove_content(f.paths, kId, "resourcepack", "q").ok());
  EXPECT_FALSE(fs::exists(f.packs / "q"));
  // A folder that does not exist: nothing to do.
  ASSERT_TRUE(remove_content(f.paths, "fedcba987654", "mod", "a.jar").ok());
}

TEST(FormEncoding, ValuesAndPairs) {
  struct Row {
    const char* in;
    const char* out;
  };
  const Row rows[] = {
      {"plain-text_1.0*", "plain-text_1.0*"},
      {"two words", "two+words"},
      {"[\"fabric\"]", "%5B%22fabric%22%5D"},
      {"a+b&c=d/e?f#g%", "a%2Bb%26c%3Dd%2Fe%3Ff%23g%25"},
      {"caf\xC3\xA9~", "caf%C3%A9%7E"},
  };
  for (const Row& r : rows) EXPECT_EQ(form_value(r.in), r.out) << r.in;
  // Pairs keep the given order, and keys are encoded like values.
  EXPECT_EQ(form_encode({{"b", "2"}, {"a", "x y"}, {"k=", ""}}), "b=2&a=x+y&k%3D=");
  // A path segment encodes the slash, so the id stays one segment, and writes a space as %20
  // rather than "+".
  EXPECT_EQ(url_segment("AANobbMI/../x y"), "AANobbMI%2F..%2Fx%20y");
}

// ---- Modrinth search ----

namespace {

// No instances are registered: search needs only the endpoint.
struct Modrinth {
  FakeService service;
  TempDir dir;
  std::shared_ptr<CoreState> state;
  Modrinth() {
    TestStateOptions options;
    options.endpoints.modrinth = service.url("/v2");
    state = make_test_state(dir.path(), options);
  }
  // The query string of the n-th request, decoded only by splitting.
  std::string query(size_t n = 0) const { return service.requests().at(n).query; }
};

}  // namespace

// Parameters always come in the order query, facets, index, offset, limit, and limit is always 24.
TEST(ContentSearch, RequestQueryInOrder) {
  Modrinth m;
  m.service.add("/v2/search", R"({"hits": [], "total_hits": 0})");
  struct Row {
    const char* name;
    Json args;
    const char* query;
  };
  // The defaults are kind mod, sort relevance and offset 0. Only mods add the categories:fabric
  // facet, and an empty game_version adds no versions facet.
  const Row rows[] = {
      {"no arguments", Json::object(),
       "query=&facets=%5B%5B%22project_type%3Amod%22%5D%2C%5B%22categories%3Afabric%22%5D%5D&index=relevance&offset=0&limit=24"},
      {"mod with everything",
       {{"kind", "mod"}, {"query", "fast render"}, {"game_version", "1.21.11"}, {"sort", "downloads"}, {"offset", 48}},
       "query=fast+render&facets=%5B%5B%22project_type%3Amod%22%5D%2C%5B%22categories%3Afabric%22%5D%2C%5B%22versions%3A1.21.11%22%5D%5D&index=downloads&offset=48&limit=24"},
      {"resource pack with a version",
       {{"kind", "resourcepack"}, {"game_version", "1.21.11"}, {"sort", "Newest"}, {"offset", -5}},
       "query=&facets=%5B%5B%22project_type%3Aresourcepack%22%5D%2C%5B%22versions%3A1.21.11%22%5D%5D&index=relevance&offset=0&limit=24"},
      {"wrong types count as absent",
       {{"kind", 5}, {"query", nullptr}, {"game_version", ""}, {"sort", "updated"}, {"offset", 2.5}},
       "query=&facets=%5B%5B%22project_type%3Amod%22%5D%2C%5B%22categories%3Afabric%22%5D%5D&index=updated&offset=0&limit=24"},
      {"quotes in the version are escaped JSON",
       {{"kind", "shader"}, {"game_version", "a\"b"}, {"sort", "newest"}},
       "query=&facets=%5B%5B%22project_type%3Ashader%22%5D%2C%5B%22versions%3Aa%5C%22b%22%5D%5D&index=newest&offset=0&limit=24"},
  };
  // Each row makes exactly one request, so n follows the rows.
  size_t n = 0;
  for (const Row& r : rows) {
    auto reply = handle_command(*m.state, "content_search", r.args);
    ASSERT_TRUE(reply.ok()) << r.name << ": " << reply.error().text();
    EXPECT_EQ(m.query(n++), r.query) << r.name;
  }
}

TEST(ContentSearch, ReplyMapping) {
  Modrinth m;
  // project_id becomes id and total_hits becomes total. Fields the reply does not use are dropped,
  // and a missing field becomes null, except icon_url, which becomes "" even when null.
  m.service.add("/v2/search", R"({"total_hits": 1234, "offset": 0, "hits": [
      {"project_id": "AANobbMI", "slug": "sodium", "title": "Sodium", "author": "jellysquid3",
       "description": "Fast", "icon_url": "https://cdn/i.png", "downloads": 1000, "follows": 7, "extra": 1},
      {"project_id": "P2", "title": "No icon", "icon_url": null, "downloads": 1.5},
      "not an object"]})");
  auto reply = handle_command(*m.state, "content_search", Json::object());
  ASSERT_TRUE(reply.ok()) << reply.error().text();
  // The string hit still yields an item, with every field null and an empty icon.
  EXPECT_EQ(compact_text(*reply),
            R"({"hits":[)"
            R"({"author":"jellysquid3","description":"Fast","downloads":1000,"follows":7,"icon_url":"https://cdn/i.png","id":"AANobbMI","slug":"sodium","title":"Sodium"},)"
            R"({"author":null,"description":null,"downloads":1.5,"follows":null,"icon_url":"","id":"P2","slug":null,"title":"No icon"},)"
            R"({"author":null,"description":null,"downloads":null,"follows":null,"icon_url":"","id":null,"slug":null,"title":null}],)"
            R"("total":1234})");

  // Hits that are not an array give an empty list, and a missing total_hits gives null.
  m.service.add("/v2/search", R"({"hits": {"not": "an array"}})");
  reply = handle_command(*m.state, "content_search", Json::object());
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ(compact_text(*reply), R"({"hits":[],"total":null})");
}

TEST(ContentSearch, Failures) {
  Modrinth m;
  // A status error names the status and the full request URL.
  m.service.add("/v2/search", "busy", 503);
  auto reply = handle_command(*m.state, "content_search", Json::object());
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().text().rfind("HTTP status 503 Service Unavailable for " + m.service.url("/v2/search?"), 0), 0u)
      << reply.error().text();

  m.service.add("/v2/search", "<html>");
  reply = handle_command(*m.state, "content_search", Json::object());
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().text().rfind("error decoding response body from ", 0), 0u) << reply.error().text();

  TestStateOptions closed;  // Modrinth points at a closed port
  // A separate state in its own folder, so the first one's service is not used.
  auto offline = make_test_state(m.dir / "other", closed);
  reply = handle_command(*offline, "content_search", Json::object());
  ASSERT_FALSE(reply.ok());
  // A failed connection gets its own prefix, distinct from status and decode errors.
  EXPECT_EQ(reply.error().text().rfind("contacting Modrinth: ", 0), 0u) << reply.error().text();
}

// ---- through the headless driver ----

TEST(ContentCommands, ListToggleRemoveThroughTheDriver) {
  TempDir dir;
  fs::path mods = dir / "data" / "instances" / kId / "minecraft" / "mods";
  write_text(mods / "a.jar", "x");
  write_text(mods / "b.jar.disabled", "x");
  // Object form with only some fields; the missing ones list as empty strings.
  write_text(mods / kIndexFileName, R"({"b.jar": {"project_id": "B", "title": "Beta"}})");
  // Nine commands, answered as replies 1 to 9 in order.
  DriverRun run = run_driver(
      dir / "data",
      {R"({"cmd":"content_list","id":")" + std::string(kId) + R"(","kind":"mod"})",
       R"({"cmd":"content_toggle","id":")" + std::string(kId) + R"(","kind":"mod","file":"a.jar","enabled":false})",
       R"({"cmd":"content_toggle","id":")" + std::string(kId) + R"(","kind":"mod","file":"b.jar","enabled":0})",
       R"({"cmd":"content_remove","id":")" + std::string(kId) + R"(","kind":"mod","file":"b.jar"})",
       R"({"cmd":"content_list","id":")" + std::string(kId) + R"(","kind":"mod"})",
       R"({"cmd":"content_remove","id":")" + std::string(kId) + R"(","kind":"mod"})",
       R"({"cmd":"content_toggle","kind":"mod","file":"a.jar"})",
       R"({"cmd":"content_list","id":")" + std::string(kId) + R"(","kind":"modpack"})",
       R"({"cmd":"content_toggle","id":")" + std::string(kId) + R"(","kind":"mod","file":"../a.jar"})"});
  ASSERT_EQ(run.exit_code, 0);
  EXPECT_EQ(compact_text(run.reply(1)["data"]),
            R"([{"enabled":true,"file":"a.jar","icon_url":"","project_id":"","title":"a.jar","version":""},)"
            R"({"enabled":false,"file":"b.jar","icon_url":"","project_id":"B","title":"Beta","version":""}])");
  // Toggle and remove replies carry null data.
  for (uint64_t id : {2, 3, 4}) EXPECT_EQ(run.reply(id)["data"], nullptr) << run.reply(id).dump();
  // After b.jar is removed, only the now disabled a.jar is left.
  EXPECT_EQ(compact_text(run.reply(5)["data"]),
            R"([{"enabled":false,"file":"a.jar","icon_url":"","project_id":"","title":"a.jar","version":""}])");
  // Removing the last entry leaves the index as "{}".
  EXPECT_EQ(read_text(mods / kIndexFileName), "{}");
  // Each missing argument is named in the error, and the file name check holds through the driver
  // too.
  EXPECT_EQ(run.reply(6)["error"], "missing argument 'file'");
  EXPECT_EQ(run.reply(7)["error"], "missing argument 'id'");
  EXPECT_EQ(run.reply(8)["error"], "unknown content type 'modpack'");
  EXPECT_EQ(run.reply(9)["error"], "bad file name");
}
