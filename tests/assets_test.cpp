// The asset step against a fake asset host: modern, "virtual" and
// "map_to_resources" indexes, presence, copies and refused names.
#include <gtest/gtest.h>

#include "ctx/event_queue.h"
#include "download/download.h"
#include "launch/assets.h"
#include "support/fake_service.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

using namespace tolvane;
using namespace testing_support;

namespace {

// Builds the progress event the asset step is expected to emit for task "inst-1"; current counts
// finished objects out of total.
Json progress(uint64_t current, uint64_t total) {
  return {{"type", "progress"}, {"task", "inst-1"}, {"stage", "Downloading assets"}, {"current", current},
          {"total", total}};
}

struct Assets : ::testing::Test {
  TempDir dir;
  FakeService svc;
  std::shared_ptr<CoreState> state;
  // Four names but only three distinct bodies, since both "same/" entries hold "twin", so an index
  // over them has three distinct hashes.
  std::map<std::string, std::string> contents = {
      {"minecraft/sounds/a.ogg", "sound a"}, {"icons/icon.png", "icon"}, {"same/one.txt", "twin"},
      {"same/two.txt", "twin"}};

  void SetUp() override {
    TestStateOptions options;
    options.endpoints.assets = svc.url("/objects");
    state = make_test_state(dir / "data", options);
    for (const auto& [name, body] : contents) {
      std::string hash = sha1_hex(body);
      // Each object is served at its hash's first two hex characters and then the full hash, under
      // the endpoint set just above.
      svc.add("/objects/" + hash.substr(0, 2) + "/" + hash, body);
    }
    // Discards the events emitted during setup so each test's drain_progress sees only its own
    // download.
    drain_progress();
  }

  // Serves an index with the given flags and returns a version naming it.
  VersionJson version_with_index(const std::string& id, const std::string& flags) {
    Json objects = Json::object();
    for (const auto& [name, body] : contents) objects[name] = {{"hash", sha1_hex(body)}, {"size", body.size()}};
    // The flags are spliced in after the objects member inside the same JSON object, so a
    // non-empty flags string must begin with a comma.
    std::string text = "{\"objects\":" + objects.dump() + flags + "}";
    svc.add("/indexes/" + id + ".json", text);
    VersionJson v;
    // The reference carries the SHA-1 and length of the exact served text, so the fetched index
    // can be checked against both.
    v.asset_index = AssetIndexRef{id, sha1_hex(text), text.size(), svc.url("/indexes/" + id + ".json")};
    return v;
  }
  fs::path object(const std::string& body) const {
    std::string hash = sha1_hex(body);
    // Objects are stored locally in the same two-level layout used on the server.
    return state->paths.assets / "objects" / hash.substr(0, 2) / hash;
  }
};

TEST_F(Assets, ModernIndexFetchesObjectsOnce) {
  VersionJson v = version_with_index("19", "");
  auto r = download_assets(*state, v, dir / "game", "inst-1");
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(r->assets_root, state->paths.assets);
  EXPECT_EQ(r->game_assets, state->paths.assets);
  EXPECT_EQ(r->assets_index_name, "19");
  EXPECT_TRUE(fs::exists(state->paths.assets / "indexes" / "19.json"));
  for (const auto& [name, body] : contents) EXPECT_EQ(read_text(object(body)), body) << name;
  // Two names with one hash: fetched once and counted once.
  EXPECT_EQ(svc.count("/objects/" + sha1_hex("twin").substr(0, 2) + "/" + sha1_hex("twin")), 1u);
  // Total is 3, not 4: the two "twin" names share one hash, so the step counts and fetches by
  // distinct hash.
  EXPECT_EQ(drain_progress(), (std::vector<Json>{progress(0, 3), progress(1, 3), progress(2, 3), progress(3, 3)}));
  // An index with neither flag gets no named copies, neither under "virtual" nor in the game
  // folder's "resources".
  EXPECT_FALSE(fs::exists(state->paths.assets / "virtual"));
  EXPECT_FALSE(fs::exists(dir / "game" / "resources"));

  // Everything present: one event, no request.
  size_t before = svc.total_requests();
  ASSERT_TRUE(download_assets(*state, v, dir / "game", "inst-1").ok());
  EXPECT_EQ(svc.total_requests(), before);
  // With every object already present, the step emits a single event with a total of 0.
  EXPECT_EQ(drain_progress(), (std::vector<Json>{progress(0, 0)}));
}

// Each row: the index's flags and where its named copies go.
TEST_F(Assets, NamedCopies) {
  struct Row {
    const char* name;
    const char* id;
    const char* flags;
    // When true, copies go under the game folder's "resources"; otherwise they go under
    // assets/virtual/<id>.
    bool resources;  // else the virtual folder
  };
  // The third row sets both flags and expects resources, so map_to_resources takes precedence over
  // virtual.
  const Row rows[] = {
      {"virtual", "legacy", R"(,"virtual":true)", false},
      {"map_to_resources", "pre-1.6", R"(,"map_to_resources":true)", true},
      {"both flags", "both", R"(,"virtual":true,"map_to_resources":true)", true},
  };
  for (const Row& row : rows) {
    fs::path game = dir / row.id;
    auto r = download_assets(*state, version_with_index(row.id, row.flags), game, "inst-1");
    ASSERT_TRUE(r.ok()) << row.name << ": " << r.error().text();
    fs::path copies = row.resources ? game / "resources" : state->paths.assets / "virtual" / row.id;
    EXPECT_EQ(r->game_assets, copies) << row.name;
    for (const auto& [name, body] : contents) EXPECT_EQ(read_text(copies / name), body) << row.name << " " << name;
    // The virtual folder must exist exactly when copies were not mapped to resources.
    EXPECT_EQ(fs::exists(state->paths.assets / "virtual" / row.id), !row.resources) << row.name;
  }
}

// A copy edited after the first run must survive the second run, and a deleted one must be rebuilt
// from the local object store without any request.
TEST_F(Assets, ExistingCopiesAreLeftAndMissingOnesMadeWithoutRequests) {
  VersionJson v = version_with_index("legacy", R"(,"virtual":true)");
  ASSERT_TRUE(download_assets(*state, v, dir / "game", "inst-1").ok());
  fs::path copies = state->paths.assets / "virtual" / "legacy";
  write_text(copies / "icons/icon.png", "edited by hand");
  fs::remove(copies / "same/two.txt");
  size_t before = svc.total_requests();
  ASSERT_TRUE(download_assets(*state, v, dir / "game", "inst-1").ok());
  EXPECT_EQ(svc.total_requests(), before);
  EXPECT_EQ(read_text(copies / "icons/icon.png"), "edited by hand");
  EXPECT_EQ(read_text(copies / "same/two.txt"), "twin");
}

// A version with no asset index yields the index name "legacy", points game_assets at the shared
// assets folder, and makes no request and no event.
TEST_F(Assets, WithoutIndexIsLegacyAndQuiet) {
  auto r = download_assets(*state, VersionJson{}, dir / "game", "inst-1");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->game_assets, state->paths.assets);
  EXPECT_EQ(r->assets_index_name, "legacy");
  EXPECT_EQ(svc.total_requests(), 0u);
  EXPECT_TRUE(drain_progress().empty());
}

TEST_F(Assets, PresentIndexOfRightLengthIsUsedAsItIs) {
  VersionJson v = version_with_index("19", "");
  std::string local = R"({"objects":{"only/this":{"hash":")" + sha1_hex("icon") + R"(","size":4}}})";
  // The local index is padded with spaces to the expected length, but its text differs from the
  // served text, so its SHA-1 cannot match. The step still uses it, which shows that presence plus
  // matching length is enough to skip the fetch.
  local.resize(v.asset_index->size, ' ');
  write_text(state->paths.assets / "indexes" / "19.json", local);
  ASSERT_TRUE(download_assets(*state, v, dir / "game", "inst-1").ok());
  EXPECT_EQ(svc.count("/indexes/19.json"), 0u);
  // Progress over one object shows that the local one-entry index was read rather than the served
  // one.
  EXPECT_EQ(drain_progress(), (std::vector<Json>{progress(0, 1), progress(1, 1)}));
}

TEST_F(Assets, UnreadableIndexIsNotKept) {
  VersionJson v = version_with_index("19", "");
  svc.add("/indexes/19.json", "<html>portal</html>");
  // Clearing the SHA-1 and zeroing the size leaves nothing to verify the body against, so the
  // non-JSON page is only caught when it is parsed.
  v.asset_index->sha1.clear();
  v.asset_index->size = 0;
  auto r = download_assets(*state, v, dir / "game", "inst-1");
  ASSERT_FALSE(r.ok());
  fs::path index = state->paths.assets / "indexes" / "19.json";
  EXPECT_EQ(r.error().frames().front(), "parsing " + display(index));
  // The unparseable index must not remain on disk, so a later run will fetch it again.
  EXPECT_FALSE(fs::exists(index));
}

// Each row: an index whose names or hashes would leave their folders.
TEST_F(Assets, RefusesNamesThatLeaveTheirFolder) {
  struct Row {
    const char* name;
    std::string id;
    std::string objects;
    std::string error;
  };
  const std::string good = sha1_hex("icon");
  const Row rows[] = {
      {"index id", "../escape", "{}", "unsafe path '../escape.json'"},
      {"name with ..", "v1", R"({"../../x":{"hash":")" + good + R"(","size":4}})", "unsafe path '../../x'"},
      {"absolute name", "v2", R"({"/etc/x":{"hash":")" + good + R"(","size":4}})", "unsafe path '/etc/x'"},
      {"backslash name", "v3", R"({"a\\..\\b":{"hash":")" + good + R"(","size":4}})", "unsafe path 'a\\..\\b'"},
      {"short hash", "v4", R"({"a":{"hash":"../x","size":4}})", "unsafe asset hash '../x' for a"},
      {"hash not hex", "v5", R"({"a":{"hash":")" + std::string(40, 'z') + R"(","size":4}})",
       "unsafe asset hash '" + std::string(40, 'z') + "' for a"},
  };
  for (const Row& row : rows) {
    // Setting "virtual" makes each object name into a copy path, which gives the name checks
    // something to guard.
    std::string text = R"({"virtual":true,"objects":)" + row.objects + "}";
    // &row - rows is the row's position, which gives each row its own URL.
    svc.add("/bad/" + std::to_string(&row - rows) + ".json", text);
    VersionJson v;
    // An empty SHA-1 and a size of 0 let any served index text through, so only the name and hash
    // checks can fail.
    v.asset_index = AssetIndexRef{row.id, "", 0, svc.url("/bad/" + std::to_string(&row - rows) + ".json")};
    auto r = download_assets(*state, v, dir / "game", "inst-1");
    ASSERT_FALSE(r.ok()) << row.name;
    EXPECT_EQ(r.error().text(), row.error) << row.name;
    EXPECT_EQ(r.error().kind(), ErrorKind::BadPath) << row.name;
  }
  // Nothing escaped: no file outside the game folder and no index outside "indexes".
  EXPECT_FALSE(fs::exists(dir / "x"));
  EXPECT_FALSE(fs::exists(state->paths.assets / "escape.json"));
}

TEST_F(Assets, ObjectFailureIsTheEnginesError) {
  VersionJson v = version_with_index("19", "");
  std::string hash = sha1_hex("icon");
  std::string path = "/objects/" + hash.substr(0, 2) + "/" + hash;
  // A wrong body makes the object fail its checksum, and the error should come from the download
  // with its URL as the first frame.
  svc.fault(path, Fault::wrong_body());
  auto r = download_assets(*state, v, dir / "game", "inst-1");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().frames().front(), "downloading " + svc.url(path));
  EXPECT_EQ(r.error().kind(), ErrorKind::Checksum);
}

}  // namespace
