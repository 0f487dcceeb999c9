// The commands the App sends and what their replies change, on the fake back
// end: launch, versions, Fabric loaders, the editor, sign-in, skins, deletes,
// folders and accounts.
#include "app_harness.h"

namespace {

// The one account some tests give the state, so that launch gets past its account check.
const Json kAccount = {{"uuid", "u1"}, {"name", "Steve"}};
const Json kInstance = {{"id", "a1"}, {"name", "World"}, {"game_version", "1.21.11"}};

// With no account, launch shows a warning and switches to the Accounts page, stamping the page
// time. It sends no launch and writes no console line.
TEST_F(AppTest, LaunchWithoutAccountSendsToTheAccountsPage) {
  start(state({kInstance}));
  frame(0.5f);
  app().launch("a1");
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"warning: Add a Microsoft account to play."});
  EXPECT_EQ(app().page, PageAccounts);
  EXPECT_EQ(app().pageChangedAt, ImGui::GetTime());
  EXPECT_EQ(fake_core::count("launch"), 0u);
  EXPECT_TRUE(app().console.empty());
}

// When the Accounts page is already showing, the warning keeps the time stamped by setPage.
TEST_F(AppTest, LaunchWithoutAccountOnTheAccountsPageKeepsItsTime) {
  start(state({kInstance}));
  app().setPage(PageAccounts);
  const double stamped = app().pageChangedAt;
  frame(0.5f);
  app().launch("a1");
  EXPECT_EQ(app().pageChangedAt, stamped);
  EXPECT_EQ(fake_core::count("launch"), 0u);
}

// Launch resets the task's animation to 0, marks it active at "Preparing" and writes a session
// separator at launcher level before sending anything.
TEST_F(AppTest, LaunchMarksTheTaskAndTheConsole) {
  start(state({kInstance}, {kAccount}));
  app().tasks["a1"].anim = 0.7f;
  app().launch("a1");
  const TaskState& task = app().tasks["a1"];
  EXPECT_TRUE(task.active);
  EXPECT_EQ(task.stage, "Preparing");
  EXPECT_EQ(task.anim, 0.0f);
  ASSERT_EQ(app().console["a1"].size(), 1u);
  EXPECT_EQ(app().console["a1"][0].text,
            "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500 new session "
            "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500");
  EXPECT_EQ(app().console["a1"][0].level, LogLauncher);
  const fake_core::Sent sent = fake_core::only("launch");
  EXPECT_EQ(sent.text, R"({"cmd":"launch","id":"a1"})");

  // The queued events arrive ahead of the error reply in the same frame. The task ends inactive
  // but keeps the last stage it was given, and the error becomes a toast.
  fake_core::queue(Json{
      {"type", "progress"}, {"task", "a1"}, {"stage", "Signing in"}, {"current", 0}, {"total", 0}});
  fake_core::queue(Json{{"type", "progress_done"}, {"task", "a1"}});
  fake_core::replyError(sent.id, "Add a Microsoft account first");
  frame();
  EXPECT_FALSE(app().tasks["a1"].active);
  EXPECT_EQ(app().tasks["a1"].stage, "Signing in");
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"error: Add a Microsoft account first"});
}

// While one list_versions is in flight, further calls are dropped, even those asking for a
// refresh. That leaves two sent: the one from start-up and the first one here. Once the failure
// clears versionsLoading, a refresh can be sent.
TEST_F(AppTest, VersionsAreAskedForOneAtATime) {
  start(state());
  app().loadVersions(false);
  app().loadVersions(true);
  EXPECT_EQ(fake_core::count("list_versions"), 2u) << "the one at init, then one of these two";
  const fake_core::Sent sent = fake_core::sentOf("list_versions").back();
  EXPECT_EQ(sent.json["refresh"], false);
  fake_core::replyError(sent.id, "offline");
  frame();
  EXPECT_FALSE(app().versionsLoading);
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"error: offline"});
  app().loadVersions(true);
  EXPECT_EQ(fake_core::count("list_versions"), 3u);
  EXPECT_EQ(fake_core::sentOf("list_versions").back().json["refresh"], true);
}

// Versions keep the reply's order. A releaseTime longer than a date is cut to its date part, while
// a shorter one is kept whole. A non-string id becomes an empty id, and latestRelease comes from
// latest.release.
TEST_F(AppTest, VersionListKeepsItsOrderAndTheDate) {
  start(state());
  app().loadVersions(false);
  fake_core::replyOk(
      fake_core::sentOf("list_versions").back().id,
      {{"latest", {{"release", "1.21.11"}, {"snapshot", "26w01a"}}},
       {"versions",
        {{{"id", "26w01a"}, {"type", "snapshot"}, {"releaseTime", "2026-01-02T10:00:00+00:00"}},
         {{"id", "1.21.11"}, {"type", "release"}, {"releaseTime", "2025-12"}},
         {{"id", 5}}}}});
  frame();
  ASSERT_EQ(app().versions.size(), 3u);
  EXPECT_EQ(app().versions[0].id, "26w01a");
  EXPECT_EQ(app().versions[0].releaseTime, "2026-01-02");
  EXPECT_EQ(app().versions[1].releaseTime, "2025-12");
  EXPECT_EQ(app().versions[2].id, "");
  EXPECT_EQ(app().latestRelease, "1.21.11");
}

// An empty game version sends nothing, and each version is asked for only once. A failed ask
// stores an empty list without a toast, so the version is not asked for again. A loader without
// "stable" counts as not stable, and the fetching set empties once replies land.
TEST_F(AppTest, FabricLoadersAreAskedOnceEvenAfterAFailure) {
  start(state());
  app().loadFabric("");
  EXPECT_EQ(fake_core::count("fabric_loaders"), 0u);
  app().loadFabric("1.0");
  app().loadFabric("1.0");
  const fake_core::Sent sent = fake_core::only("fabric_loaders");
  EXPECT_EQ(sent.text, R"({"cmd":"fabric_loaders","game_version":"1.0"})");
  fake_core::replyError(sent.id, "unsupported");
  frame();
  EXPECT_TRUE(toastTexts().empty());
  EXPECT_TRUE(app().fabricLoaders.at("1.0").empty());
  app().loadFabric("1.0");
  EXPECT_EQ(fake_core::count("fabric_loaders"), 1u);

  app().loadFabric("1.21.11");
  fake_core::replyOk(
      fake_core::sentOf("fabric_loaders").back().id,
      Json::array({{{"version", "0.18.1"}, {"stable", true}}, {{"version", "0.18.2-beta"}}}));
  frame();
  const auto& list = app().fabricLoaders.at("1.21.11");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(list[0].stable);
  EXPECT_EQ(list[1].version, "0.18.2-beta");
  EXPECT_FALSE(list[1].stable);
  EXPECT_TRUE(app().fabricFetching.empty());
}

// The new instance takes the latest release. Its icon equals the number of instances held, here 3
// and 1 in the editor rows below. Since versions are already known, no new list_versions is sent.
TEST_F(AppTest, NewInstanceTakesTheLatestReleaseAndAnIcon) {
  start(state({kInstance, {{"id", "b"}}, {{"id", "c"}}}));
  app().latestRelease = "1.21.11";
  app().versions = {{"1.21.11", "release", "2025-12-09"}};
  app().openEditor(nullptr);
  EXPECT_TRUE(app().editor.create);
  EXPECT_TRUE(app().editor.modal.open);
  EXPECT_TRUE(app().editor.modal.focusPending);
  EXPECT_EQ(app().editor.work.game_version, "1.21.11");
  EXPECT_EQ(app().editor.work.icon, 3u);
  EXPECT_EQ(app().editor.loaderChoice, 0);
  EXPECT_EQ(fake_core::count("list_versions"), 1u) << "the list is known";
}

// loaderChoice 0 stands for vanilla and 1 for Fabric. name_ is the typed name and loaderVersion is
// the typed Fabric loader version.
struct EditorRow {
  const char* name;
  int loaderChoice;
  std::string name_, loaderVersion;
  Json expected;
};

TEST_F(AppTest, EditorNamesAndPayloads) {
  const EditorRow rows[] = {
      {"vanilla without name",
       0,
       "",
       "0.18.1",
       {{"id", ""},
        {"name", "Minecraft 1.21.11"},
        {"game_version", "1.21.11"},
        {"loader", "vanilla"},
        {"loader_version", ""},
        {"jvm_args", ""},
        {"group", ""},
        {"memory_mb", 0},
        {"width", 0},
        {"height", 0},
        {"icon", 1}}},
      {"fabric without name",
       1,
       "",
       "0.18.1",
       {{"id", ""},
        {"name", "Fabric 1.21.11"},
        {"game_version", "1.21.11"},
        {"loader", "fabric"},
        {"loader_version", "0.18.1"},
        {"jvm_args", ""},
        {"group", ""},
        {"memory_mb", 0},
        {"width", 0},
        {"height", 0},
        {"icon", 1}}},
      {"own name",
       1,
       "Mods",
       "",
       {{"id", ""},
        {"name", "Mods"},
        {"game_version", "1.21.11"},
        {"loader", "fabric"},
        {"loader_version", ""},
        {"jvm_args", ""},
        {"group", ""},
        {"memory_mb", 0},
        {"width", 0},
        {"height", 0},
        {"icon", 1}}},
  };
  start(state({kInstance}));
  app().latestRelease = "1.21.11";
  // Every row opens a fresh editor. An empty name is sent as "<Minecraft|Fabric> <version>", and
  // vanilla sends an empty loader_version even when one was typed.
  for (const EditorRow& r : rows) {
    app().openEditor(nullptr);
    app().editor.loaderChoice = r.loaderChoice;
    app().editor.work.name = r.name_;
    app().editor.work.loader_version = r.loaderVersion;
    app().submitEditor();
    EXPECT_TRUE(app().editor.busy) << r.name;
    const fake_core::Sent sent = fake_core::sentOf("create_instance").back();
    EXPECT_EQ(sent.json["instance"], r.expected) << r.name;
  }
}

// Regression: a hand-edited record with memory_mb above 2^31 went back
// negative and the back end refused the update.
TEST_F(AppTest, EditingKeepsUnsignedFieldsAsStored) {
  start(state({{{"id", "a1"},
                {"name", "Big"},
                {"game_version", "1.0"},
                {"loader", "fabric"},
                {"memory_mb", 4294967295u},
                {"width", 2147483648u},
                {"created_at", 5}}}));
  // Opening an existing instance maps its "fabric" loader to choice 1.
  app().openEditor(&app().instances[0]);
  EXPECT_FALSE(app().editor.create);
  EXPECT_EQ(app().editor.loaderChoice, 1);
  app().submitEditor();
  const fake_core::Sent sent = fake_core::only("update_instance");
  // Values above the int range (4294967295 and 2147483648) must come back unchanged, and
  // created_at must be left out of the update.
  EXPECT_EQ(sent.json["instance"]["memory_mb"], 4294967295u);
  EXPECT_EQ(sent.json["instance"]["width"], 2147483648u);
  EXPECT_EQ(sent.json["instance"]["id"], "a1");
  EXPECT_FALSE(sent.json["instance"].contains("created_at"));
}

// Once the create is saved, the editor closes, the returned id is selected, the returned name is
// shown in a toast, and a second get_state follows the one from start-up.
TEST_F(AppTest, SavedCreateClosesSelectsAndToasts) {
  start(state({kInstance}));
  app().openEditor(nullptr);
  app().editor.work.game_version = "1.21.11";
  app().submitEditor();
  fake_core::replyOk(fake_core::only("create_instance").id, {{"id", "n1"}, {"name", "Fresh"}});
  frame();
  EXPECT_FALSE(app().editor.busy);
  EXPECT_FALSE(app().editor.modal.open);
  EXPECT_EQ(app().selectedInstanceId, "n1");
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"success: Created Fresh"});
  EXPECT_EQ(fake_core::count("get_state"), 2u);
}

// When the reply carries no name, the toast says "instance".
TEST_F(AppTest, SavedCreateWithoutNameSaysInstance) {
  start(state());
  app().openEditor(nullptr);
  app().submitEditor();
  fake_core::replyOk(fake_core::only("create_instance").id, {{"id", "n1"}});
  frame();
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"success: Created instance"});
}

// A saved update closes the editor and refreshes the state without a toast.
TEST_F(AppTest, SavedUpdateClosesWithoutToast) {
  start(state({kInstance}));
  app().openEditor(&app().instances[0]);
  app().submitEditor();
  fake_core::replyOk(fake_core::only("update_instance").id, kInstance);
  frame();
  EXPECT_FALSE(app().editor.modal.open);
  EXPECT_TRUE(toastTexts().empty());
  EXPECT_EQ(fake_core::count("get_state"), 2u);
}

// A refused save keeps the editor open, clears busy and shows the error there instead of in a
// toast.
TEST_F(AppTest, FailedSaveStaysOpenWithTheError) {
  start(state());
  app().openEditor(nullptr);
  app().submitEditor();
  fake_core::replyError(fake_core::only("create_instance").id, "Unknown game version");
  frame();
  EXPECT_TRUE(app().editor.modal.open);
  EXPECT_FALSE(app().editor.busy);
  EXPECT_EQ(app().editor.error, "Unknown game version");
  EXPECT_TRUE(toastTexts().empty());
}

// Regression: a cancelled slow save closed the next editor, edits and all.
TEST_F(AppTest, StaleEditorReplyLeavesTheNewEditorAlone) {
  start(state({kInstance}));
  app().openEditor(nullptr);
  app().editor.work.name = "First";
  app().submitEditor();
  const uint64_t first = fake_core::only("create_instance").id;
  app().editor.modal.open = false;  // the user cancels while it is in flight
  app().openEditor(&app().instances[0]);
  app().editor.work.name = "Being edited";

  // This reply belongs to the cancelled session. It still shows its toast and refreshes the state,
  // but it leaves the open editor and its edits alone.
  fake_core::replyOk(first, {{"id", "n1"}, {"name", "First"}});
  frame();
  EXPECT_TRUE(app().editor.modal.open);
  EXPECT_EQ(app().editor.work.name, "Being edited");
  EXPECT_FALSE(app().editor.create);
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"success: Created First"});
  EXPECT_EQ(fake_core::count("get_state"), 2u);

  app().submitEditor();
  fake_core::replyError(fake_core::only("update_instance").id, "Instance not found");
  frame();
  EXPECT_EQ(app().editor.error, "Instance not found") << "the current session's reply lands";
}

// startLogin opens the dialog at Idle and sends login_start. login_status events move the stage,
// and the success reply sets SignedIn, the name and the time, shows a toast and refreshes the
// state.
TEST_F(AppTest, SignInSucceeds) {
  start(state());
  app().startLogin();
  EXPECT_TRUE(app().login.modal.open);
  EXPECT_EQ(app().login.stage, LoginIdle);
  const fake_core::Sent sent = fake_core::only("login_start");
  EXPECT_EQ(sent.text, R"({"cmd":"login_start"})");
  fake_core::queue(Json{{"type", "login_status"}, {"stage", "browser"}, {"url", "https://login"}});
  frame();
  EXPECT_EQ(app().login.stage, LoginBrowser);
  fake_core::queue(Json{{"type", "login_status"}, {"stage", "xbox"}});
  fake_core::replyOk(sent.id, {{"uuid", "u1"}, {"name", "Steve"}});
  frame(0.25f);
  EXPECT_EQ(app().login.stage, LoginSignedIn);
  EXPECT_EQ(app().login.name, "Steve");
  EXPECT_EQ(app().login.time, ImGui::GetTime());
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"success: Signed in as Steve"});
  EXPECT_EQ(fake_core::count("get_state"), 2u);
}

// "Sign-in cancelled" leaves the stage and error as they were, while any other error sets Failed
// and shows its text. Neither case shows a toast.
TEST_F(AppTest, SignInFailuresAndCancel) {
  const struct {
    const char* name;
    const char* error;
    int stage;
    const char* shown;
  } rows[] = {
      {"cancelled changes nothing", "Sign-in cancelled", LoginBrowser, ""},
      {"other errors fail the dialog", "XSTS refused: no Xbox profile", LoginFailed,
       "XSTS refused: no Xbox profile"},
  };
  start(state());
  for (const auto& r : rows) {
    app().startLogin();
    app().login.stage = LoginBrowser;
    fake_core::replyError(fake_core::sentOf("login_start").back().id, r.error);
    frame();
    EXPECT_EQ(app().login.stage, r.stage) << r.name;
    EXPECT_EQ(app().login.error, r.shown) << r.name;
  }
  EXPECT_TRUE(toastTexts().empty());
  app().cancelLogin();
  EXPECT_EQ(fake_core::only("login_cancel").text, R"({"cmd":"login_cancel"})");
}

// "Try again" starts a new session. The first session's success still shows its toast but leaves
// the new dialog at Idle with no name, and its late error changes nothing.
TEST_F(AppTest, StaleSignInReplyToastsButLeavesTheNewDialog) {
  start(state());
  app().startLogin();
  const uint64_t first = fake_core::only("login_start").id;
  app().startLogin();  // "Try again"
  fake_core::replyOk(first, {{"name", "Alex"}});
  frame();
  EXPECT_EQ(app().login.stage, LoginIdle);
  EXPECT_EQ(app().login.name, "");
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"success: Signed in as Alex"});
  fake_core::replyError(first, "Sign-in timed out");
  frame();
  EXPECT_EQ(app().login.stage, LoginIdle);
}

// skinModel comes from the account's skin_variant, with "slim" as 1 and anything else as 0.
// Opening another account's dialog clears busy. After that, the first dialog's upload error is
// dropped, and only the reply to the reset sent by the current dialog reaches it.
TEST_F(AppTest, SkinRepliesReachOnlyTheirDialog) {
  start(state({}, {kAccount, {{"uuid", "u2"}, {"name", "Alex"}, {"skin_variant", "slim"}}}));
  app().openSkinDialog(app().accounts[0]);
  EXPECT_EQ(app().skinModel, 0);
  app().uploadSkin("/tmp/skin.png");
  EXPECT_TRUE(app().skinBusy);
  const fake_core::Sent upload = fake_core::only("skin_upload");
  EXPECT_EQ(upload.json,
            Json::parse(
                R"({"cmd":"skin_upload","uuid":"u1","path":"/tmp/skin.png","variant":"classic"})"));

  app().openSkinDialog(app().accounts[1]);
  EXPECT_EQ(app().skinModel, 1);
  EXPECT_FALSE(app().skinBusy);
  app().resetSkin();
  fake_core::replyError(upload.id, "Skin must be 64x64");
  frame();
  EXPECT_TRUE(app().skinBusy) << "the second dialog's reset is still in flight";
  EXPECT_EQ(app().skinError, "");

  fake_core::replyError(fake_core::only("skin_reset").id, "Not signed in");
  frame();
  EXPECT_FALSE(app().skinBusy);
  EXPECT_EQ(app().skinError, "Not signed in");
  EXPECT_TRUE(toastTexts().empty());

  app().uploadSkin("/tmp/b.png");
  // An upload sends the variant of the current skinModel, here the second account's slim.
  EXPECT_EQ(fake_core::sentOf("skin_upload").back().json["variant"], "slim");
  fake_core::replyOk(fake_core::sentOf("skin_upload").back().id, nullptr);
  frame();
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"success: Skin updated"});
  EXPECT_EQ(fake_core::count("get_state"), 2u);
}

// The toast uses the name passed to deleteInstance, not the instance's current name. Success and
// failure both refresh the state.
TEST_F(AppTest, DeleteToastsTheNameItWasSentWith) {
  start(state({kInstance}));
  app().deleteInstance("a1", "World");
  app().instances[0].name = "Renamed meanwhile";
  fake_core::replyOk(fake_core::only("delete_instance").id, nullptr);
  frame();
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"info: Deleted World"});
  EXPECT_EQ(fake_core::count("get_state"), 2u);

  ui::clearToasts();
  app().deleteInstance("zz", "Gone");
  fake_core::replyError(fake_core::sentOf("delete_instance").back().id, "Instance not found");
  frame();
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"error: Instance not found"});
  EXPECT_EQ(fake_core::count("get_state"), 3u);
}

// A folder that opens shows nothing, and a failure shows its error text.
TEST_F(AppTest, OpenFolderFailuresShowTheirError) {
  start(state({kInstance}));
  app().openFolder("instance", "a1");
  app().openFolder("data");
  const auto sent = fake_core::sentOf("open_folder");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].json, Json::parse(R"({"cmd":"open_folder","target":"instance","id":"a1"})"));
  EXPECT_EQ(sent[1].json, Json::parse(R"({"cmd":"open_folder","target":"data"})"));
  fake_core::replyOk(sent[0].id, nullptr);
  fake_core::replyError(sent[1].id, "could not start xdg-open: No such file or directory");
  frame();
  EXPECT_EQ(toastTexts(),
            std::vector<std::string>{"error: could not start xdg-open: No such file or directory"});
}

// selectAccount changes the selection before any reply comes, and its error reply adds no toast. A
// removal toasts the name it was given and refreshes the state.
TEST_F(AppTest, AccountsAreChosenAtOnceAndRemovedByName) {
  start(state({}, {kAccount}));
  app().selectAccount("u1");
  EXPECT_EQ(app().selectedAccountUuid, "u1");
  fake_core::replyError(fake_core::only("select_account").id, "Account not found");
  app().removeAccount("u1", "Steve");
  fake_core::replyOk(fake_core::only("remove_account").id, nullptr);
  frame();
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"info: Removed Steve"});
  EXPECT_EQ(fake_core::count("get_state"), 2u);
}

// Kills that succeed show nothing, and only the refused one shows a toast.
TEST_F(AppTest, KillShowsOnlyFailures) {
  start(state());
  app().kill("a1");
  app().kill("b2");
  const auto sent = fake_core::sentOf("kill");
  fake_core::replyOk(sent[0].id, nullptr);
  fake_core::replyError(sent[1].id, "Instance is not running");
  frame();
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"error: Instance is not running"});
}

TEST_F(AppTest, BackendNotRunningReachesEveryCaller) {
  // Not started: every reply handler hears the error at once.
  fake_core::setStarted(false);
  app().settingsLoaded = true;
  // An account is present so that launch gets past its account check and reaches the back end.
  app().accounts.push_back({});
  app().refreshState();
  app().launch("a1");
  app().openFolder("data");
  app().saveSettings();
  EXPECT_FALSE(app().tasks["a1"].active);
  EXPECT_EQ(app().savesInFlight, 0);
  // The last toast comes from saveSettings, which puts its own prefix before the error.
  EXPECT_EQ(toastTexts(),
            (std::vector<std::string>{"error: Backend not running", "error: Backend not running",
                                      "error: Backend not running",
                                      "error: Couldn't save settings: Backend not running"}));
}

// Only ASCII letters are lowered. The two bytes above 0x7F pass through unchanged.
TEST(ToLower, OnlyAsciiLetters) {
  EXPECT_EQ(toLower("1.21 Pre-Release \xC3\x89"), "1.21 pre-release \xC3\x89");
}

}  // namespace
