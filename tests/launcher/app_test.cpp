// The App's start-up, its state snapshot, the once-per-frame refresh, the
// settings save after the last change and the flush at close, on the fake
// back end.
#include <functional>

#include "app_harness.h"

namespace {

// init starts the fake with a null data folder and sends exactly these two commands, in this
// order. versionsLoading stays true until the list_versions reply arrives.
TEST_F(AppTest, InitAsksForStateAndVersions) {
  ASSERT_TRUE(app().init());
  EXPECT_TRUE(fake_core::startGotNull());
  ASSERT_EQ(fake_core::sent().size(), 2u);
  EXPECT_EQ(fake_core::sent()[0].text, R"({"cmd":"get_state"})");
  EXPECT_EQ(fake_core::sent()[1].text, R"({"cmd":"list_versions","refresh":false})");
  EXPECT_TRUE(app().versionsLoading);
}

// When the fake refuses to start, init returns false and nothing is sent.
TEST_F(AppTest, InitFailsWithoutSending) {
  fake_core::setStartResult(false);
  EXPECT_FALSE(app().init());
  EXPECT_TRUE(fake_core::sent().empty());
}

// Selection, data folder, accent and settingsLoaded all come from the first get_state reply. The
// failed version list still clears versionsLoading.
TEST_F(AppTest, FirstStateReplyIsApplied) {
  start(state(Json::array({{{"id", "a1"}, {"name", "One"}}}), Json::array(),
              {{"selected_instance", "a1"}, {"ui", {{"accent", 2}}}}));
  ASSERT_EQ(app().instances.size(), 1u);
  EXPECT_EQ(app().selectedInstance()->name, "One");
  EXPECT_EQ(app().dataDir, "/data");
  EXPECT_TRUE(app().settingsLoaded);
  EXPECT_EQ(app().settings.accent, 2);
  EXPECT_FALSE(app().versionsLoading);
}

// One applyState case: the raw get_state data, and a check run against the App afterwards.
struct StateRow {
  const char* name;
  Json data;
  std::function<void(const App&)> expect;
};

// A settings object with none of its keys, for snapshots that carry settings but no values.
const Json kNoSettings = Json::object();

// Each row feeds applyState directly on the test's own App without calling init, so only the
// reading of the snapshot is exercised.
const StateRow kStateRows[] = {
    {"UiThatIsNoObjectGivesItsDefaults",
     AppTest::state({}, {}, {{"ui", 5}, {"default_memory_mb", 2048}}),
     [](const App& a) {
       // A "ui" value that is not an object leaves accent, reduce_motion and particles at 0, false
       // and true. Top-level settings such as default_memory_mb are still read.
       EXPECT_EQ(a.settings.accent, 0);
       EXPECT_FALSE(a.settings.reduce_motion);
       EXPECT_TRUE(a.settings.particles);
       EXPECT_EQ(a.settings.default_memory_mb, 2048);
     }},
    {"EverySettingIsRead",
     AppTest::state({}, {},
                    {{"java_path", "/j"},
                     {"jvm_args", "-Xss1m"},
                     {"default_memory_mb", 8192},
                     {"concurrent_downloads", 4},
                     {"minimize_on_launch", false},
                     {"show_snapshots", true},
                     {"client_mod", false},
                     {"ui", {{"accent", 5}, {"reduce_motion", true}, {"particles", false}}},
                     {"auth", {{"client_id", "cid"}}}}),
     [](const App& a) {
       EXPECT_EQ(a.settings.java_path, "/j");
       EXPECT_EQ(a.settings.jvm_args, "-Xss1m");
       EXPECT_EQ(a.settings.default_memory_mb, 8192);
       EXPECT_EQ(a.settings.concurrent_downloads, 4);
       EXPECT_FALSE(a.settings.minimize_on_launch);
       EXPECT_TRUE(a.settings.show_snapshots);
       EXPECT_FALSE(a.settings.client_mod);
       EXPECT_EQ(a.settings.accent, 5);
       EXPECT_TRUE(a.settings.reduce_motion);
       EXPECT_FALSE(a.settings.particles);
       // client_id is read from inside the nested "auth" object.
       EXPECT_EQ(a.settings.client_id, "cid");
     }},
    {"SettingsOfAnotherTypeOrOutOfRangeTakeTheirDefaults",
     AppTest::state({}, {},
                    {{"java_path", 7},
                     {"default_memory_mb", "8192"},
                     {"concurrent_downloads", 1099511627776LL},
                     {"minimize_on_launch", 0},
                     {"ui", {{"accent", -1e12}, {"particles", "no"}}},
                     {"auth", "x"}}),
     [](const App& a) {
       // Each wrong-typed or out-of-range value takes its default: "8192" as a string gives 4096,
       // 2^40 gives 16, the integer 0 is not read as false, and -1e12 gives accent 0.
       // settingsLoaded is still set.
       EXPECT_EQ(a.settings.java_path, "");
       EXPECT_EQ(a.settings.default_memory_mb, 4096);
       EXPECT_EQ(a.settings.concurrent_downloads, 16);
       EXPECT_TRUE(a.settings.minimize_on_launch);
       EXPECT_EQ(a.settings.accent, 0);
       EXPECT_TRUE(a.settings.particles);
       EXPECT_EQ(a.settings.client_id, "");
       EXPECT_TRUE(a.settingsLoaded);
     }},
    {"ReplyWithoutSettingsLoadsNone", Json{{"instances", Json::array()}},
     [](const App& a) { EXPECT_FALSE(a.settingsLoaded); }},
    {"SelectionNamingNoInstanceFallsBackToTheFirst",
     AppTest::state({{{"id", "A"}}, {{"id", "B"}}}, {}, {{"selected_instance", "gone"}}),
     [](const App& a) { EXPECT_EQ(a.selectedInstanceId, "A"); }},
    {"SelectionStaysWithoutInstances", AppTest::state({}, {}, {{"selected_instance", "gone"}}),
     [](const App& a) { EXPECT_EQ(a.selectedInstanceId, "gone"); }},
    {"SelectionOfAnotherTypeIsEmpty",
     AppTest::state({}, {}, {{"selected_instance", 5}, {"selected_account", nullptr}}),
     [](const App& a) {
       // A selection of another JSON type gives an empty id, and a null account selection gives an
       // empty UUID.
       EXPECT_EQ(a.selectedInstanceId, "");
       EXPECT_EQ(a.selectedAccountUuid, "");
     }},
    {"CompanionVersionsAreJoined",
     [] {
       // Entries that are not strings are skipped and the rest are joined with ", ", so {"A", 5,
       // "B"} gives "A, B".
       Json s = AppTest::state();
       s["client_mod_versions"] = {"A", 5, "B"};
       return s;
     }(),
     [](const App& a) { EXPECT_EQ(a.clientModVersions, "A, B"); }},
    {"AccountDefaults",
     AppTest::state({}, {{{"uuid", "u"}, {"name", "Alex"}, {"skin_url", nullptr}}}),
     [](const App& a) {
       // A null skin_url gives "", a missing skin_variant gives "classic", and missing expired and
       // can_refresh both give false.
       ASSERT_EQ(a.accounts.size(), 1u);
       EXPECT_EQ(a.accounts[0].skin_url, "");
       EXPECT_EQ(a.accounts[0].skin_variant, "classic");
       EXPECT_FALSE(a.accounts[0].expired);
       EXPECT_FALSE(a.accounts[0].can_refresh);
     }},
    {"InstanceWithoutLoaderIsVanilla", AppTest::state({{{"id", "A"}, {"name", "N"}}}),
     [](const App& a) {
       // A missing loader reads as "vanilla" and a missing memory_mb as 0.
       ASSERT_EQ(a.instances.size(), 1u);
       EXPECT_EQ(a.instances[0].loader, "vanilla");
       EXPECT_EQ(a.instances[0].memory_mb, 0u);
     }},
    {"InstanceNumbersKeepTheBackEndsRange",
     AppTest::state({{{"id", "A"},
                      {"memory_mb", 4294967295u},
                      {"width", 3000000000u},
                      {"height", -1},
                      {"icon", 7.9},
                      {"created_at", -5},
                      {"last_played", "yesterday"},
                      {"play_time_secs", 18000000000000000000ull}}}),
     [](const App& a) {
       // Values up to 4294967295 are kept. A height of -1 gives 0, an icon of 7.9 truncates to 7,
       // the signed created_at keeps -5, a string last_played gives 0, and a play time near 1.8e19
       // survives as an unsigned 64-bit number.
       ASSERT_EQ(a.instances.size(), 1u);
       const InstanceInfo& i = a.instances[0];
       EXPECT_EQ(i.memory_mb, 4294967295u);
       EXPECT_EQ(i.width, 3000000000u);
       EXPECT_EQ(i.height, 0u);
       EXPECT_EQ(i.icon, 7u);
       EXPECT_EQ(i.created_at, -5);
       EXPECT_EQ(i.last_played, 0);
       EXPECT_EQ(i.play_time_secs, 18000000000000000000ull);
     }},
    {"ListsOfAnotherShapeAreSkipped",
     Json{{"instances", "x"},
          {"accounts", Json::array({5, {{"uuid", "u"}}})},
          {"running", Json::array({1, "r"})},
          {"data_dir", 3},
          {"settings", kNoSettings}},
     [](const App& a) {
       // A non-array instance list gives no instances. Non-object accounts and non-string running
       // entries are skipped one by one, and a numeric data_dir gives "".
       EXPECT_TRUE(a.instances.empty());
       ASSERT_EQ(a.accounts.size(), 1u);
       EXPECT_EQ(a.accounts[0].uuid, "u");
       EXPECT_EQ(a.running, std::set<std::string>{"r"});
       EXPECT_EQ(a.dataDir, "");
     }},
    {"DataThatIsNoObjectEmptiesTheSnapshot", Json(5),
     [](const App& a) {
       // Data that is not an object leaves no instances and settings unloaded.
       EXPECT_TRUE(a.instances.empty());
       EXPECT_FALSE(a.settingsLoaded);
     }},
};

// Makes gtest print a row by its name rather than its bytes.
void PrintTo(const StateRow& row, std::ostream* os) {
  *os << row.name;
}

class StateRows : public AppTest, public ::testing::WithParamInterface<StateRow> {};

TEST_P(StateRows, Apply) {
  app().applyState(GetParam().data);
  GetParam().expect(app());
}

// Row names become test-name suffixes, so they must be unique and use only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(ApplyState, StateRows, ::testing::ValuesIn(kStateRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Settings come only from the first snapshot that carries them, so a later reply keeps both the
// accent and an edit in progress. Instances, accounts and the account selection are replaced. With
// no instance selected in the reply, the selection becomes the first instance, B.
TEST_F(AppTest, LaterStateRepliesKeepTheSettings) {
  app().applyState(state({{{"id", "A"}}}, {}, {{"ui", {{"accent", 2}}}, {"jvm_args", "-a"}}));
  app().settings.jvm_args = "being edited";
  app().applyState(state({{{"id", "B"}}, {{"id", "C"}}}, {{{"uuid", "u"}}},
                         {{"ui", {{"accent", 4}}}, {"jvm_args", "-b"}, {"selected_account", "u"}}));
  EXPECT_EQ(app().settings.accent, 2);
  EXPECT_EQ(app().settings.jvm_args, "being edited");
  ASSERT_EQ(app().instances.size(), 2u);
  EXPECT_EQ(app().selectedInstanceId, "B");
  ASSERT_NE(app().selectedAccount(), nullptr);
  EXPECT_EQ(app().selectedAccount()->uuid, "u");
}

// A failed refresh leaves the earlier snapshot in place and toasts the error text.
TEST_F(AppTest, FailedStateKeepsTheSnapshotAndToasts) {
  start(state({{{"id", "A"}}}));
  app().refreshState();
  // The last get_state sent is the refresh, not the one answered in start.
  fake_core::replyError(fake_core::sentOf("get_state").back().id, "Backend not running");
  frame();
  EXPECT_EQ(app().instances.size(), 1u);
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"error: Backend not running"});
}

// Eleven change events in one frame only mark a refresh as pending. That frame sends a single
// get_state and clears the flag, and the next frame sends nothing.
TEST_F(AppTest, EventsOfOneFrameAskForTheStateOnce) {
  start(state());
  for (int i = 0; i < 10; ++i) fake_core::queue(Json{{"type", "instances_changed"}});
  fake_core::queue(Json{{"type", "accounts_changed"}});
  frame();
  EXPECT_EQ(fake_core::count("get_state"), 2u) << "the first at init, one for all eleven events";
  EXPECT_FALSE(app().refreshPending);
  frame();
  EXPECT_EQ(fake_core::count("get_state"), 2u);
}

// Each settingsChanged restarts the wait, so the change at 0.4 s pushes the save past 0.9 s.
// Exactly one save_settings goes out with every setting except the auth client id.
TEST_F(AppTest, SettingsGoOutOnceAfterTheLastChange) {
  start(state({}, {}, {{"default_memory_mb", 2048}}));
  app().settingsChanged();
  for (int i = 0; i < 4; ++i) frame(0.1f);
  app().settings.accent = 3;
  app().settingsChanged();  // 0.4 s after the first
  for (int i = 0; i < 5; ++i) frame(0.1f);
  EXPECT_EQ(fake_core::count("save_settings"), 0u) << "0.5 s after the second change";
  frame(0.1f);
  frame(0.1f);
  const fake_core::Sent save = fake_core::only("save_settings");
  EXPECT_EQ(save.json, Json::parse(R"({"cmd":"save_settings","settings":{
      "java_path":"","jvm_args":"","default_memory_mb":2048,"concurrent_downloads":16,
      "minimize_on_launch":true,"show_snapshots":false,"client_mod":true,
      "ui":{"accent":3,"reduce_motion":false,"particles":true}}})"));
  // -1 marks that no change is waiting to be saved.
  EXPECT_EQ(app().settingsChangedAt, -1);
  for (int i = 0; i < 10; ++i) frame(0.1f);
  EXPECT_EQ(fake_core::count("save_settings"), 1u);
}

// A rejected save toasts with a prefix, keeps the edited value and still counts the save as
// finished.
TEST_F(AppTest, FailedSaveToastsAndKeepsTheValues) {
  start(state());
  app().settings.jvm_args = "-x";
  app().saveSettings();
  fake_core::replyError(fake_core::only("save_settings").id, "disk full");
  frame();
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"error: Couldn't save settings: disk full"});
  EXPECT_EQ(app().settings.jvm_args, "-x");
  EXPECT_EQ(app().savesInFlight, 0);
}

// Regression: after a failed first "get_state" the save wrote the initial
// values over every stored setting.
TEST_F(AppTest, NothingIsSavedBeforeTheSettingsArrived) {
  // Without a settings snapshot, the debounced save, a direct save and a flush all send nothing.
  // Closing reports success at once because no save is waiting.
  ASSERT_TRUE(app().init());
  fake_core::replyError(fake_core::only("get_state").id, "busy");
  frame();
  app().settingsChanged();
  for (int i = 0; i < 10; ++i) frame(0.1f);
  app().saveSettings();
  app().flushSettings();
  EXPECT_EQ(fake_core::count("save_settings"), 0u);
  EXPECT_TRUE(app().flushAtClose(std::chrono::milliseconds(0)));
}

// Closing sends a pending change without waiting out its delay, then waits until the save is
// answered. Here an onSend hook answers as soon as the command goes out.
TEST_F(AppTest, CloseSendsAPendingChangeAtOnceAndWaitsForItsReply) {
  start(state());
  app().settings.reduce_motion = true;
  app().settingsChanged();
  frame(0.1f);  // well within the 0.6 s
  EXPECT_EQ(fake_core::count("save_settings"), 0u);
  fake_core::onSend([](const fake_core::Sent& s) {
    if (s.cmd == "save_settings") fake_core::replyOk(s.id, nullptr);
  });
  EXPECT_TRUE(app().flushAtClose(std::chrono::seconds(3)));
  const fake_core::Sent save = fake_core::only("save_settings");
  EXPECT_EQ(save.json["settings"]["ui"]["reduce_motion"], true);
  EXPECT_EQ(app().savesInFlight, 0);
  EXPECT_EQ(app().settingsChangedAt, -1);
}

// After 0.8 s the debounced save is already in flight. Closing sends nothing new and only waits
// for that reply, handling events drained on the way, such as this log line for instance "a".
TEST_F(AppTest, CloseWaitsForASaveAlreadyInFlight) {
  start(state());
  app().settingsChanged();
  for (int i = 0; i < 8; ++i) frame(0.1f);
  const fake_core::Sent save = fake_core::only("save_settings");
  EXPECT_EQ(app().savesInFlight, 1);
  fake_core::queue(Json{{"type", "log"}, {"instance", "a"}, {"line", "x"}});
  fake_core::replyOk(save.id, nullptr);
  EXPECT_TRUE(app().flushAtClose(std::chrono::seconds(3)));
  EXPECT_EQ(fake_core::count("save_settings"), 1u) << "nothing new was pending";
  EXPECT_EQ(app().console["a"].size(), 1u) << "events drained on the way are handled";
}

// With no reply, flushAtClose gives up after its 30 ms limit, returns false, and still counts the
// save as in flight.
TEST_F(AppTest, CloseGivesUpOnASaveThatNeverAnswers) {
  start(state());
  app().settingsChanged();
  EXPECT_FALSE(app().flushAtClose(std::chrono::milliseconds(30)));
  EXPECT_EQ(app().savesInFlight, 1);
}

// The new selection shows before the back end answers, and an error reply to it raises no toast.
TEST_F(AppTest, SelectingShowsAtOnceAndIgnoresTheReply) {
  start(state({{{"id", "A"}}, {{"id", "B"}}}));
  app().selectInstance("B");
  EXPECT_EQ(app().selectedInstanceId, "B");
  const fake_core::Sent sent = fake_core::only("select_instance");
  EXPECT_EQ(sent.text, R"({"cmd":"select_instance","id":"B"})");
  fake_core::replyError(sent.id, "Instance not found");
  frame();
  EXPECT_TRUE(toastTexts().empty());
}

// The scene is undimmed on the home page. Sixty frames at the default step on another page bring
// the dim above 0.99.
TEST_F(AppTest, SceneDimsAwayFromHome) {
  start(state());
  frame();
  EXPECT_EQ(app().sceneDim, 0.0f);
  app().setPage(PageConsole);
  for (int i = 0; i < 60; ++i) frame();
  EXPECT_GT(app().sceneDim, 0.99f);
}

// pageChangedAt takes the library clock only when the page actually changes, so setting the same
// page again keeps the first stamp.
TEST_F(AppTest, PageTimeIsStampedOnlyOnAChange) {
  start(state());
  frame(0.5f);
  app().setPage(PageSettings);
  const double stamped = app().pageChangedAt;
  EXPECT_EQ(stamped, ImGui::GetTime());
  frame(0.5f);
  app().setPage(PageSettings);
  EXPECT_EQ(app().pageChangedAt, stamped);
}

}  // namespace
