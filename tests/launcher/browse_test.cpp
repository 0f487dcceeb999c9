// The Browse page over scripted "content_*" replies: the search key and its
// debounce on the library's clock, stale serials and keys, paging, installs.
#include <gtest/gtest.h>

#include "page_harness.h"
#include "pages/browse_rules.h"

namespace {

// Builds an instance record shaped like the state reply's entries. The fixture uses three of
// these: two share a game version and one does not.
Json instance(const std::string& id, const std::string& name, const std::string& version,
              const std::string& loader) {
  return {{"id", id}, {"name", name}, {"game_version", version}, {"loader", loader}};
}

// Makes `count` search hits with ids "p<from>" through "p<from+count-1>", each with 1234
// downloads. For example, hits(24, 26) gives p24 through p49, which lets paging tests find where a
// page landed.
Json hits(int from, int count) {
  Json list = Json::array();
  for (int i = from; i < from + count; ++i)
    list.push_back({{"id", "p" + std::to_string(i)}, {"title", "Mod " + std::to_string(i)},
                    {"author", "a"}, {"downloads", 1234}});
  return list;
}

// Below 1000 a count is printed as it is. Above that it is scaled with one decimal: 1234 / 1000 =
// 1.234 gives "1.2K", and 2500000 gives "2.5M". The last row is the largest uint64_t, which stays
// in millions: 18446744073709.551615 rounds to "18446744073709.6M".
TEST(BrowseRules, DownloadCounts) {
  struct Row {
    uint64_t count;
    const char* text;
  } rows[] = {{0, "0"}, {999, "999"}, {1000, "1.0K"}, {1234, "1.2K"}, {2500000, "2.5M"},
              {18446744073709551615ull, "18446744073709.6M"}};
  for (const Row& row : rows) EXPECT_EQ(downloadsText(row.count), row.text) << row.count;
}

// The last check requires only that equal names give equal art, which holds when the art depends
// on nothing but the name.
TEST(BrowseRules, FallbackArtIsAHashOfTheName) {
  struct Row {
    const char* name;
    int art;
  } rows[] = {{"", 37 & 7}, {"a", 4}};
  for (const Row& row : rows) EXPECT_EQ(fallbackArt(row.name), row.art) << row.name;
  EXPECT_EQ(fallbackArt("sodium-0.5.jar"), fallbackArt("sodium-0.5.jar"));
}

TEST(BrowseRules, SearchKeyAndFabricBanner) {
  // Kind 1 prints as "resourcepack" and sort 2 as "newest". The query goes in as it is, with its
  // '|', between the same '|' separators.
  EXPECT_EQ(searchKey(1, 2, "x|y", "1.20.1"), "resourcepack|newest|x|y|1.20.1");
  // Going by these rows, kind 0 needs Fabric unless the loader is exactly "fabric" (case matters),
  // and kind 1 with "vanilla" does not.
  EXPECT_TRUE(needsFabric(0, "vanilla"));
  EXPECT_TRUE(needsFabric(0, "Fabric"));
  EXPECT_FALSE(needsFabric(0, "fabric"));
  EXPECT_FALSE(needsFabric(1, "vanilla"));
}

class BrowsePage : public PageTest {
 protected:
  // A and B share a game version and the Fabric loader, while C has another version with vanilla.
  // A is selected, so the first frame picks A as the target.
  void SetUp() override {
    PageTest::SetUp();
    start(state({instance("A", "Alpha", "1.20.1", "fabric"), instance("B", "Beta", "1.20.1", "fabric"),
                 instance("C", "Gamma", "1.19.4", "vanilla")},
                Json::array(), {{"selected_instance", "A"}}));
  }
  // dt advances the library's clock, which the query debounce measures.
  void draw(float dt = 0.1f) { pageFrame([&] { app().pageBrowse(); }, dt); }
  std::vector<fake_core::Sent> searches() { return fake_core::sentOf("content_search"); }
};

// The first frame sends one search with an empty query at offset 0 for the target's game version,
// and one content_list for the target itself.
TEST_F(BrowsePage, FirstFrameSearchesAndLoadsTheInstalledList) {
  draw();
  EXPECT_EQ(app().browseTarget, "A");
  ASSERT_EQ(searches().size(), 1u);
  EXPECT_EQ(searches()[0].text,
            R"({"cmd":"content_search","game_version":"1.20.1","kind":"mod","offset":0,"query":"","sort":"relevance"})");
  EXPECT_EQ(fake_core::only("content_list").text, R"({"cmd":"content_list","id":"A","kind":"mod"})");
}

// Each edit stamps queryEditedAt before its frame. Frames at 0.1 to 0.3 s after the last edit send
// nothing, and the frame at 0.4 s sends the search once. A sort change searches on the very next
// frame.
TEST_F(BrowsePage, TypingSearchesOnceAfterTheDebounceAndSortAtOnce) {
  draw();
  for (const char* typed : {"s", "so", "sod"}) {
    app().browseQuery = typed;
    app().queryEditedAt = ImGui::GetTime();
    draw(0.1f);
  }
  for (int i = 0; i < 2; ++i) draw(0.1f);  // 0.3 s after the last key
  EXPECT_EQ(searches().size(), 1u);
  draw(0.1f);
  ASSERT_EQ(searches().size(), 2u);
  EXPECT_EQ(searches()[1].json["query"], "sod");
  EXPECT_EQ(searches()[1].json["offset"], 0);
  // Going back to -1 marks that no edit is waiting, so the same query is not sent twice.
  EXPECT_EQ(app().queryEditedAt, -1);
  app().browseSort = 1;
  draw(0.01f);
  ASSERT_EQ(searches().size(), 3u);
  EXPECT_EQ(searches()[2].json["sort"], "downloads");
}

// Changing the kind sends a second search. The reply to the first search is dropped, and
// `searching` stays true until the current one arrives.
TEST_F(BrowsePage, StaleSearchReplyChangesNothing) {
  draw();
  app().browseKind = 1;
  draw();
  ASSERT_EQ(searches().size(), 2u);
  fake_core::replyOk(searches()[0].id, {{"hits", hits(0, 3)}, {"total", 3}});
  draw();
  EXPECT_TRUE(app().results.empty());
  EXPECT_TRUE(app().searching);
  fake_core::replyOk(searches()[1].id, {{"hits", hits(10, 2)}, {"total", "many"}});
  draw();
  ASSERT_EQ(app().results.size(), 2u);
  EXPECT_EQ(app().results[0].id, "p10");
  EXPECT_EQ(app().results[0].downloads, 1234u);
  EXPECT_EQ(app().searchTotal, 0);  // not a number: read as absent
  EXPECT_FALSE(app().searching);
}

// After a first page of 24 hits out of 50, browseSearch(false) asks from offset 24, the number of
// hits already held. The reply is appended after them, so p24 lands at index 24.
TEST_F(BrowsePage, LoadMoreSendsTheNextOffsetAndAppends) {
  draw();
  fake_core::replyOk(searches()[0].id, {{"hits", hits(0, 24)}, {"total", 50}});
  draw();
  app().browseSearch(false);
  ASSERT_EQ(searches().size(), 2u);
  EXPECT_EQ(searches()[1].json["offset"], 24);
  fake_core::replyOk(searches()[1].id, {{"hits", hits(24, 26)}, {"total", 50}});
  draw();
  EXPECT_EQ(app().results.size(), 50u);
  EXPECT_EQ(app().results[24].id, "p24");
}

// A and B share a game version, so switching between them reloads only the installed list. A list
// reply that arrives for A after the switch is dropped. C has another version, so switching to it
// searches again.
TEST_F(BrowsePage, TargetChangeOnOneVersionReloadsTheListButNotTheSearch) {
  draw();
  app().browseTarget = "B";
  draw();
  EXPECT_EQ(searches().size(), 1u);
  const auto lists = fake_core::sentOf("content_list");
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[1].json["id"], "B");
  // A's late reply is for an older key.
  fake_core::replyOk(lists[0].id, Json::array({{{"file", "a.jar"}, {"title", "A mod"}}}));
  draw();
  EXPECT_TRUE(app().installedContent.empty());
  fake_core::replyOk(lists[1].id, Json::array({{{"file", "b.jar"}, {"title", "B mod"},
                                                {"project_id", "p1"}, {"enabled", false}}}));
  draw();
  ASSERT_EQ(app().installedContent.size(), 1u);
  EXPECT_EQ(app().installedContent[0].file, "b.jar");
  EXPECT_FALSE(app().installedContent[0].enabled);
  app().browseTarget = "C";  // another version searches again
  draw();
  EXPECT_EQ(searches().size(), 2u);
}

// On the next frame, a target that no longer matches any instance falls back to the selected
// instance.
TEST_F(BrowsePage, DeletedTargetFallsBackToTheSelectedInstance) {
  draw();
  app().browseTarget = "gone";
  draw();
  EXPECT_EQ(app().browseTarget, "A");
}

// Each install keeps its project id in `installing` until the reply comes. The toast counts every
// installed name after the first as a dependency, so three names give "+ 2", and each reply is
// followed by one list reload.
TEST_F(BrowsePage, InstallToastsCountDependenciesAndReloads) {
  struct Row {
    const char* name;
    Json installed;
    std::string toast;
  } rows[] = {
      {"alone", Json::array({"Sodium"}), "success: Installed Sodium"},
      {"one dependency", Json::array({"Sodium", "Fabric API"}), "success: Installed Sodium + 1 dependencies"},
      {"two dependencies", Json::array({"Sodium", "X", "Y"}), "success: Installed Sodium + 2 dependencies"},
  };
  draw();
  for (const Row& row : rows) {
    ui::clearToasts();
    // The count is taken before each install, so the check after the reply sees exactly the one
    // reload it caused.
    const size_t lists = fake_core::count("content_list");
    SearchHit hit;
    hit.id = "AANobbMI";
    hit.title = "Sodium";
    app().browseInstall(hit);
    EXPECT_TRUE(app().installing.count("AANobbMI")) << row.name;
    const auto installs = fake_core::sentOf("content_install");
    EXPECT_EQ(installs.back().text,
              R"({"cmd":"content_install","id":"A","kind":"mod","project":"AANobbMI"})");
    fake_core::replyOk(installs.back().id, {{"installed", row.installed}});
    draw();
    EXPECT_FALSE(app().installing.count("AANobbMI")) << row.name;
    EXPECT_EQ(toastTexts(), std::vector<std::string>{row.toast}) << row.name;
    EXPECT_EQ(fake_core::count("content_list"), lists + 1) << row.name;
  }
}

TEST_F(BrowsePage, ResultsAndRowsDrawWithOutsideText) {
  // Titles, names and files with "##" and "%" are drawn as text.
  draw();
  fake_core::replyOk(searches()[0].id,
                     {{"hits", Json::array({{{"id", "x##y"}, {"title", "%s%n##"}, {"author", "%d"},
                                             {"description", "###z"}, {"downloads", -5}}})},
                      {"total", 9}});
  fake_core::replyOk(fake_core::only("content_list").id,
                     Json::array({{{"file", "%s##.jar"}, {"title", "%n"}, {"version", "###"}}}));
  draw();
  ASSERT_EQ(app().results.size(), 1u);
  // A negative download count in a hit is stored as 0.
  EXPECT_EQ(app().results[0].downloads, 0u);
  // View 1 draws the installed rows, so both views get the outside strings.
  app().browseView = 1;
  draw();
  EXPECT_EQ(app().installedContent.size(), 1u);
}

}  // namespace

namespace {

// A toggle flips entry.enabled at once. The reply decides the toast: a successful toggle shows
// none, a successful remove shows "Removed <title>", and a refusal shows the error. Every reply,
// success or failure, is followed by a list reload whose reply sets the state shown.
TEST_F(BrowsePage, ToggleAndRemoveSendTheBaseNameAndReloadEitherWay) {
  struct Row {
    const char* name;
    bool remove;
    bool ok;
    std::string toast;
  } rows[] = {
      {"toggle ok", false, true, ""},
      {"toggle refused", false, false, "error: disk full"},
      {"remove ok", true, true, "info: Removed Sodium"},
      {"remove refused", true, false, "error: disk full"},
  };
  draw();
  fake_core::replyOk(fake_core::only("content_list").id,
                     Json::array({{{"file", "sodium.jar"}, {"title", "Sodium"}, {"enabled", true}}}));
  draw();
  ASSERT_EQ(app().installedContent.size(), 1u);
  for (const Row& row : rows) {
    ui::clearToasts();
    const size_t lists = fake_core::count("content_list");
    // The reference is taken again in each row, after the previous row's reload reply has been
    // applied.
    ContentEntry& entry = app().installedContent[0];
    const char* cmd = row.remove ? "content_remove" : "content_toggle";
    if (row.remove) {
      app().browseRemove(entry);
      EXPECT_EQ(fake_core::sentOf(cmd).back().text,
                R"({"cmd":"content_remove","file":"sodium.jar","id":"A","kind":"mod"})");
    } else {
      app().browseToggle(entry, false);
      EXPECT_FALSE(entry.enabled) << row.name;  // changed at once, before the reply
      EXPECT_EQ(fake_core::sentOf(cmd).back().text,
                R"({"cmd":"content_toggle","enabled":false,"file":"sodium.jar","id":"A","kind":"mod"})");
    }
    const auto sent = fake_core::sentOf(cmd).back();
    if (row.ok) {
      fake_core::replyOk(sent.id, Json::object());
    } else {
      fake_core::replyError(sent.id, "disk full");
    }
    draw();
    EXPECT_EQ(toastTexts(), row.toast.empty() ? std::vector<std::string>{}
                                              : std::vector<std::string>{row.toast})
        << row.name;
    ASSERT_EQ(fake_core::count("content_list"), lists + 1) << row.name;
    // The reload restores the true state.
    fake_core::replyOk(fake_core::sentOf("content_list").back().id,
                       Json::array({{{"file", "sodium.jar"}, {"title", "Sodium"}, {"enabled", true}}}));
    draw();
    ASSERT_EQ(app().installedContent.size(), 1u);
    EXPECT_TRUE(app().installedContent[0].enabled) << row.name;
  }
}

}  // namespace
