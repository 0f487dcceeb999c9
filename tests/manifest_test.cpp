// Reading the published metadata: version list, version files, asset
// indexes and the Fabric loader list, with the exact failure texts.
#include <gtest/gtest.h>

#include "manifest/version.h"

using namespace tolvane;

namespace {

// Returns the error text of a result the test expects to fail. EXPECT_FALSE records a test failure
// but lets the caller carry on. An unexpected success yields an empty string, so the comparison
// that follows also fails instead of calling error() on a success.
template <class T>
std::string failure(const Result<T>& r) {
  EXPECT_FALSE(r.ok());
  return r.ok() ? std::string() : r.error().text();
}

// Drops " at line L column C" so that rows can name the message alone.
std::string message(std::string text) {
  size_t at = text.rfind(" at line ");
  return at == std::string::npos ? text : text.substr(0, at);
}

// One document touches nearly every member. Unknown keys are skipped without error, even when one
// such key, "unknown", is repeated, whereas a repeated known field fails. A null inheritsFrom
// reads as absent. Argument lists mix plain strings with ruled objects whose value is either a
// string or a list.
TEST(VersionModel, ReadsAFullVersionFile) {
  auto v = parse_version_json(R"({
    "id": "1.21.4", "type": "release", "mainClass": "net.minecraft.client.main.Main",
    "inheritsFrom": null, "unknown": {"deep": [1, 2, {"x": null}]}, "unknown": 5,
    "arguments": {"game": ["--username", "${auth_player_name}",
                           {"rules": [{"action": "allow", "features": {"is_demo_user": true}}], "value": "--demo"}],
                  "jvm": [{"rules": [{"action": "allow", "os": {"name": "osx", "version": "^10"}}],
                           "value": ["-XstartOnFirstThread", "-Dx=y"]}]},
    "assetIndex": {"id": "19", "sha1": "ab", "size": 10, "totalSize": 99, "url": "http://x/19.json"},
    "downloads": {"client": {"sha1": "cd", "size": 7, "url": "http://x/client.jar"}, "server": {}},
    "javaVersion": {"component": "java-runtime-delta", "majorVersion": 21},
    "logging": {"client": {"argument": "-Dlog4j.configurationFile=${path}", "type": "log4j2-xml",
                           "file": {"id": "client-1.12.xml", "sha1": "ef", "size": 3, "url": "http://x/l.xml"}}},
    "libraries": [
      {"name": "g:a:1", "downloads": {"artifact": {"path": "g/a/1/a-1.jar", "sha1": "01", "size": 5, "url": "u"}}},
      {"name": "g:n:1", "natives": {"linux": "natives-linux"}, "extract": {"exclude": ["META-INF/"]},
       "downloads": {"classifiers": {"natives-linux": {"path": "p", "url": "u2"}}},
       "rules": [{"action": "allow"}, {"action": "disallow", "os": {"name": "osx"}}]},
      {"name": "net.fabricmc:loader:0.16.9", "url": "https://maven/", "sha1": "aa", "size": 12}
    ]})");
  // Streaming the error text makes a parse failure show its message rather than a bare false
  // check.
  ASSERT_TRUE(v.ok()) << v.error().text();
  EXPECT_EQ(v->id, "1.21.4");
  EXPECT_EQ(v->type, "release");
  EXPECT_FALSE(v->inherits_from);
  ASSERT_TRUE(v->arguments);
  ASSERT_EQ(v->arguments->game.size(), 3u);
  // Plain string entries land in the string alternative of the variant, and std::get would throw
  // if the entry held the ruled alternative instead.
  EXPECT_EQ(std::get<std::string>(v->arguments->game[1].value), "${auth_player_name}");
  const auto& demo = std::get<ArgValue::Ruled>(v->arguments->game[2].value);
  EXPECT_EQ(std::get<std::string>(demo.value), "--demo");
  EXPECT_EQ(demo.rules[0].features->at("is_demo_user"), true);
  const auto& mac = std::get<ArgValue::Ruled>(v->arguments->jvm[0].value);
  // A ruled value written as a JSON array becomes the string-vector alternative, here holding both
  // JVM flags.
  EXPECT_EQ(std::get<std::vector<std::string>>(mac.value).size(), 2u);
  EXPECT_EQ(*mac.rules[0].os->name, "osx");
  EXPECT_EQ(v->asset_index->size, 10u);
  EXPECT_EQ(v->downloads->client->url, "http://x/client.jar");
  EXPECT_EQ(v->java_version->major_version, 21u);
  EXPECT_EQ(v->logging->client->file.id, "client-1.12.xml");
  ASSERT_EQ(v->libraries.size(), 3u);
  EXPECT_EQ(v->libraries[0].downloads->artifact->path, "g/a/1/a-1.jar");
  // A library with only an artifact leaves classifiers absent rather than holding an empty map.
  EXPECT_FALSE(v->libraries[0].downloads->classifiers);
  EXPECT_EQ(v->libraries[1].downloads->classifiers->at("natives-linux").url, "u2");
  EXPECT_EQ(v->libraries[1].natives->at("linux"), "natives-linux");
  EXPECT_EQ(v->libraries[1].rules->size(), 2u);
  // The third library has no downloads object, and its size comes from the optional top-level size
  // member.
  EXPECT_EQ(*v->libraries[2].size, 12u);
}

// When members are missing, plain strings become empty and libraries becomes an empty list, while
// optional members stay absent.
TEST(VersionModel, EmptyAndNullMembers) {
  auto empty = parse_version_json(" {} \n");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->id, "");
  EXPECT_EQ(empty->main_class, "");
  EXPECT_TRUE(empty->libraries.empty());
  EXPECT_FALSE(empty->arguments || empty->asset_index || empty->downloads || empty->java_version ||
               empty->logging || empty->type || empty->assets || empty->minecraft_arguments);

  // Every member here is optional, so an explicit null reads as absent. The failure table below
  // shows null is refused for id, mainClass and libraries.
  auto nulls = parse_version_json(R"({"inheritsFrom":null,"minecraftArguments":null,"assets":null,"type":null,
    "arguments":null,"assetIndex":null,"downloads":null,"javaVersion":null,"logging":null})");
  ASSERT_TRUE(nulls.ok()) << nulls.error().text();

  // An empty arguments object still yields a present arguments whose game and jvm lists are both
  // empty.
  auto args = parse_version_json(R"({"arguments":{}})");
  ASSERT_TRUE(args.ok());
  EXPECT_TRUE(args->arguments->game.empty() && args->arguments->jvm.empty());

  // A whole record may also be given as an array and filled by position. The first element fills
  // id and the third fills mainClass, with null accepted between them.
  auto array_form = parse_version_json(R"(["x", null, "Main"])");
  ASSERT_TRUE(array_form.ok()) << array_form.error().text();
  EXPECT_EQ(array_form->id, "x");
  EXPECT_EQ(array_form->main_class, "Main");
}

// Each row: a document that must fail and the message it fails with.
TEST(VersionModel, VersionFileFailures) {
  // name labels a failing row in the output, and message is compared after the position is
  // stripped.
  struct Row {
    const char* name;
    const char* text;
    const char* message;
  };
  // A null for a required string or list names the expected type. A duplicate known field fails
  // even inside a nested library. Any argument entry that fits neither the string nor the ruled
  // form reports only the untagged-enum message, while the same missing action inside library
  // rules names the field. The value 4294967296 is 2^32, one past the uint32_t range of
  // majorVersion.
  const Row rows[] = {
      {"null id", R"({"id":null})", "invalid type: null, expected a string"},
      {"null mainClass", R"({"mainClass":null})", "invalid type: null, expected a string"},
      {"null libraries", R"({"libraries":null})", "invalid type: null, expected a sequence"},
      {"null game list", R"({"arguments":{"game":null}})", "invalid type: null, expected a sequence"},
      {"id twice", R"({"id":"a","id":"b"})", "duplicate field `id`"},
      {"url twice in a library", R"({"libraries":[{"url":"a","url":"b"}]})", "duplicate field `url`"},
      {"string for a record", R"({"assetIndex":"x"})", "invalid type: string \"x\", expected struct AssetIndexRef"},
      {"ruled without rules", R"({"arguments":{"game":[{"value":"x"}]}})",
       "data did not match any variant of untagged enum ArgValue"},
      {"rule without action", R"({"arguments":{"game":[{"rules":[{}],"value":"x"}]}})",
       "data did not match any variant of untagged enum ArgValue"},
      {"number value", R"({"arguments":{"game":[{"rules":[],"value":3}]}})",
       "data did not match any variant of untagged enum ArgValue"},
      {"string features", R"({"arguments":{"game":[{"rules":[{"action":"allow","features":"x"}],"value":"x"}]}})",
       "data did not match any variant of untagged enum ArgValue"},
      {"number element", R"({"arguments":{"jvm":[5]}})", "data did not match any variant of untagged enum ArgValue"},
      {"array element", R"({"arguments":{"jvm":[["a"]]}})", "data did not match any variant of untagged enum ArgValue"},
      {"library rule without action", R"({"libraries":[{"rules":[{}]}]})", "missing field `action`"},
      {"short rule array", R"({"libraries":[{"rules":[["allow"]]}]})",
       "invalid length 1, expected struct Rule with 3 elements"},
      {"negative size", R"({"downloads":{"client":{"size":-1}}})", "invalid value: integer `-1`, expected uint64_t"},
      {"fractional size", R"({"downloads":{"client":{"size":1.5}}})",
       "invalid type: floating point `1.5`, expected uint64_t"},
      {"major too large", R"({"javaVersion":{"majorVersion":4294967296}})",
       "invalid value: integer `4294967296`, expected uint32_t"},
      {"null in classifiers", R"({"libraries":[{"downloads":{"classifiers":{"a":null}}}]})",
       "invalid type: null, expected struct Artifact"},
      {"null logging file", R"({"logging":{"client":{"file":null}}})", "invalid type: null, expected struct LogFile"},
      {"null exclude", R"({"libraries":[{"extract":{"exclude":null}}]})", "invalid type: null, expected a sequence"},
      {"null library name", R"({"libraries":[{"name":null}]})", "invalid type: null, expected a string"},
  };
  // Each parse must fail, and its message minus the position must equal the row's text exactly.
  for (const Row& row : rows) {
    EXPECT_EQ(message(failure(parse_version_json(row.text))), row.message) << row.name;
  }
}

TEST(VersionModel, ErrorsCarryTheirPosition) {
  // Line and column count from 1. The integer 5 sits at column 9 of the second line, after two
  // spaces, the quoted key, the colon and a space.
  auto r = parse_version_json("{\n  \"id\": 5\n}");
  EXPECT_EQ(failure(r), "invalid type: integer `5`, expected a string at line 2 column 9");
  // Trailing non-whitespace after the document is an error, while trailing whitespace, as in " {}
  // \n" above, is accepted.
  EXPECT_FALSE(parse_version_json("{} x").ok());
}

// Array forms nest. A library array holds the name and then downloads, whose first element is the
// artifact array of path, sha1, size and url. A rule array has three slots, and the last two may
// be null.
TEST(VersionModel, RecordsInArrayForm) {
  auto v = parse_version_json(R"({"libraries":[["g:a:1", [["p", "s", 42, "u"]]]],
    "arguments":{"game":[{"rules":[["allow", null, null]],"value":[]}]}})");
  ASSERT_TRUE(v.ok()) << v.error().text();
  const Artifact& a = *v->libraries[0].downloads->artifact;
  EXPECT_EQ(a.path, "p");
  EXPECT_EQ(a.size, 42u);
  EXPECT_EQ(a.url, "u");
  const auto& ruled = std::get<ArgValue::Ruled>(v->arguments->game[0].value);
  EXPECT_EQ(ruled.rules[0].action, "allow");
  // An empty array value still selects the string-vector alternative.
  EXPECT_TRUE(std::get<std::vector<std::string>>(ruled.value).empty());
}

TEST(VersionManifestModel, ReadsAndFails) {
  // In the latest map a repeated key keeps its last value, unlike struct fields, where a repeat
  // fails. The versions list may mix the object form with the five-element array form. In the
  // object form, release_time and sha1 stay empty when their members are omitted.
  auto m = parse_version_manifest(R"({"latest":{"release":"1.0","release":"1.1","snapshot":"s"},
    "versions":[{"id":"1.1","type":"release","url":"u","time":"t"},["1.0","old_alpha","u0","2010","ab"]]})");
  ASSERT_TRUE(m.ok()) << m.error().text();
  EXPECT_EQ(m->latest.at("release"), "1.1");
  ASSERT_EQ(m->versions.size(), 2u);
  EXPECT_EQ(m->versions[0].release_time, "");
  EXPECT_EQ(m->versions[0].sha1, "");
  EXPECT_EQ(m->versions[1].sha1, "ab");

  struct Row {
    const char* text;
    const char* message;
  };
  // latest and each version's url are required, and the manifest in array form must have exactly
  // two elements.
  const Row rows[] = {
      {"{}", "missing field `latest`"},
      {R"({"latest":{}, "versions":[{"id":"a","type":"r"}]})", "missing field `url`"},
      {R"({"latest":null, "versions":[]})", "invalid type: null, expected a map"},
      {R"({"latest":{"a":1}, "versions":[]})", "invalid type: integer `1`, expected a string"},
      {R"({"latest":{}, "versions":[["a","b"]]})", "invalid length 2, expected struct ManifestVersion with 5 elements"},
      {R"([{}])", "invalid length 1, expected struct VersionManifest with 2 elements"},
  };
  for (const Row& row : rows) EXPECT_EQ(message(failure(parse_version_manifest(row.text))), row.message) << row.text;
}

TEST(AssetIndexModel, ReadsAndFails) {
  // Duplicate object paths collapse to one entry that keeps the later hash. virtual sets
  // is_virtual, and map_to_resources defaults to false when its member is absent.
  auto a = parse_asset_index(R"({"objects":{"a/b.ogg":{"hash":"11","size":1},"a/b.ogg":{"hash":"22","size":2}},
                                 "virtual":true})");
  ASSERT_TRUE(a.ok()) << a.error().text();
  ASSERT_EQ(a->objects.size(), 1u);
  EXPECT_EQ(a->objects.at("a/b.ogg").hash, "22");
  EXPECT_TRUE(a->is_virtual);
  EXPECT_FALSE(a->map_to_resources);

  struct Row {
    const char* text;
    const char* message;
  };
  // An asset object in array form needs both hash and size, so an array of zero or one element
  // fails. The last row only checks that trailing text is refused.
  const Row rows[] = {
      {"{}", "missing field `objects`"},
      {R"({"objects":[]})", "invalid type: sequence, expected a map"},
      {R"({"objects":{"x":{}}})", "missing field `hash`"},
      {R"({"objects":{"x":[]}})", "invalid length 0, expected struct AssetObject with 2 elements"},
      {R"({"objects":{"x":["ab"]}})", "invalid length 1, expected struct AssetObject with 2 elements"},
      {R"({"objects":{}} x)", ""},
  };
  // This loop asserts failure directly, so a row with an empty message skips the text comparison
  // and checks nothing else.
  for (const Row& row : rows) {
    auto r = parse_asset_index(row.text);
    ASSERT_FALSE(r.ok()) << row.text;
    if (row.message[0]) {
      EXPECT_EQ(message(r.error().text()), row.message) << row.text;
    }
  }
}

TEST(FabricLoaderModel, ReadsAndFails) {
  // The loader list is a top-level array. Each entry's loader accepts the object form or the array
  // form, and the array ["0.17.0", false] fills version and stable in order. An entry in array
  // form has a single slot, and the intermediary object is accepted alongside loader.
  auto l = parse_fabric_loaders(R"([{"loader":{"separator":".","build":1,"maven":"m","version":"0.16.9",
                                     "stable":true},"intermediary":{}},{"loader":["0.17.0",false]}])");
  ASSERT_TRUE(l.ok()) << l.error().text();
  ASSERT_EQ(l->size(), 2u);
  EXPECT_EQ((*l)[0].loader.version, "0.16.9");
  EXPECT_FALSE((*l)[1].loader.stable);

  struct Row {
    const char* text;
    const char* message;
  };
  // version is required in a loader, and stable must be a JSON boolean rather than a string. A
  // top-level object is refused because a sequence is expected.
  const Row rows[] = {
      {R"([{}])", "missing field `loader`"},
      {R"([[]])", "invalid length 0, expected struct Entry with 1 element"},
      {R"([{"loader":{}}])", "missing field `version`"},
      {R"([{"loader":{"version":"1","stable":"yes"}}])", "invalid type: string \"yes\", expected a boolean"},
      {R"({"loader":{}})", "invalid type: map, expected a sequence"},
  };
  for (const Row& row : rows) EXPECT_EQ(message(failure(parse_fabric_loaders(row.text))), row.message) << row.text;
}

}  // namespace
