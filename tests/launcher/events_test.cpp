// The back end's events as the App takes them: tasks, console lines and their
// levels, game start and exit, sign-in stages and toasts.
#include <functional>

#include "app_harness.h"

namespace {

// One case of the parameterized suite. The events go to onEvent in order, then expect checks the
// App. Last, the toasts shown must equal toasts exactly, each written as "kind: message".
struct EventRow {
  const char* name;
  std::vector<Json> events;
  std::function<void(App&)> expect;
  std::vector<std::string> toasts;
};

// current and total are taken as Json, so rows can pass strings or negatives to test how odd
// counters are read.
Json progress(const char* task, const char* stage, Json current, Json total) {
  return {{"type", "progress"},
          {"task", task},
          {"stage", stage},
          {"current", current},
          {"total", total}};
}
Json done(const char* task) {
  return {{"type", "progress_done"}, {"task", task}};
}
// The instance is always "a". A null crashed leaves the field out of the event rather than sending
// it as null.
Json gameExit(Json code, Json crashed) {
  Json e = {{"type", "game_exit"}, {"instance", "a"}, {"code", code}};
  if (!crashed.is_null()) e["crashed"] = crashed;
  return e;
}

const EventRow kEventRows[] = {
    {"ProgressCreatesAnActiveTask",
     {progress("a", "Downloading", 3, 9)},
     [](App& app) {
       // operator[] would create an empty entry if the event had not. The checks on active and
       // stage show the event created it.
       const TaskState& t = app.tasks["a"];
       EXPECT_TRUE(t.active);
       EXPECT_EQ(t.stage, "Downloading");
       EXPECT_EQ(t.current, 3u);
       EXPECT_EQ(t.total, 9u);
     },
     {}},
    {"ProgressOfAnActiveTaskKeepsItsAnim",
     {progress("a", "One", 0, 0)},
     [](App& app) {
       // anim is set by hand between two events. The result shows that progress on a task that is
       // still active keeps its anim and only updates stage and counters.
       app.tasks["a"].anim = 0.5f;
       app.onEvent(progress("a", "Two", 1, 2));
       EXPECT_EQ(app.tasks["a"].anim, 0.5f);
       EXPECT_EQ(app.tasks["a"].stage, "Two");
     },
     {}},
    {"ProgressAfterDoneStartsItsAnimAgain",
     {progress("a", "One", 1, 2)},
     [](App& app) {
       app.tasks["a"].anim = 0.5f;
       // done makes the task inactive but leaves its anim at 0.5. Only the following progress
       // event resets anim to 0 and makes the task active again.
       app.onEvent(done("a"));
       EXPECT_FALSE(app.tasks["a"].active);
       EXPECT_EQ(app.tasks["a"].anim, 0.5f);
       app.onEvent(progress("a", "Two", 0, 0));
       EXPECT_EQ(app.tasks["a"].anim, 0.0f);
       EXPECT_TRUE(app.tasks["a"].active);
     },
     {}},
    {"DoneForAnUnknownTaskCreatesItInactive",
     {done("new")},
     [](App& app) {
       // The count is checked before any operator[], because operator[] would create the entry
       // itself.
       ASSERT_EQ(app.tasks.count("new"), 1u);
       EXPECT_FALSE(app.tasks["new"].active);
       EXPECT_EQ(app.tasks["new"].stage, "");
     },
     {}},
    {"CountersOfAnotherTypeOrNegativeAreZero",
     {progress("a", "S", "7", -1), {{"type", "progress"}, {"task", 5}, {"current", 2.0}}},
     [](App& app) {
       // The string "7" and the negative -1 both read as 0. The second event's task is the number
       // 5, not text, so its current of 2.0 lands on the task named "".
       EXPECT_EQ(app.tasks["a"].current, 0u);
       EXPECT_EQ(app.tasks["a"].total, 0u);
       EXPECT_EQ(app.tasks[""].current, 2u) << "a task that is no text reads as the empty name";
     },
     {}},
    {"LogLinesKeepTheirInstanceAndLevel",
     {{{"type", "log"}, {"instance", "a"}, {"stream", "stdout"}, {"line", "[main/WARN]: slow"}},
      {{"type", "log"},
       {"instance", "b"},
       {"stream", "launcher"},
       {"line", "Game exited with code 0"}}},
     [](App& app) {
       ASSERT_EQ(app.console["a"].size(), 1u);
       EXPECT_EQ(app.console["a"][0].text, "[main/WARN]: slow");
       // "[main/WARN]" on stdout gives LogWarning from the line's content. The launcher stream
       // gives LogLauncher whatever the line says.
       EXPECT_EQ(app.console["a"][0].level, LogWarning);
       EXPECT_EQ(app.console["b"][0].level, LogLauncher);
     },
     {}},
    {"ToastKindsAreExact",
     {{{"type", "toast"}, {"kind", "error"}, {"message", "e"}},
      {{"type", "toast"}, {"kind", "success"}, {"message", "s"}},
      {{"type", "toast"}, {"kind", "warning"}, {"message", "w"}},
      {{"type", "toast"}, {"kind", "Error"}, {"message", "capital"}},
      {{"type", "toast"}, {"message", "no kind"}}},
     [](App&) {},
     {"error: e", "success: s", "warning: w", "info: capital", "info: no kind"}},
    {"GameStartedMarksRunningAndAsksToMinimize",
     {{{"type", "game_started"}, {"instance", "a"}, {"pid", 42}}},
     [](App& app) {
       // game_started marks the instance running, switches the console tab to it and asks for a
       // minimize, since minimize_on_launch is on by default here. It also records a start time
       // within two seconds of unixNow.
       EXPECT_EQ(app.running.count("a"), 1u);
       EXPECT_EQ(app.consoleTab, "a");
       EXPECT_TRUE(app.requests.minimizeAfterLaunch);
       EXPECT_NEAR(static_cast<double>(app.startTimes["a"]), static_cast<double>(unixNow()), 2);
     },
     {}},
    {"CrashNamesItsCode",
     {gameExit(1, true)},
     [](App& app) { EXPECT_TRUE(app.refreshPending); },
     {"error: The game crashed (exit code 1). Check the Console for details."}},
    {"CrashWithoutCodeIsMinusOne",
     {gameExit(nullptr, true)},
     [](App&) {},
     {"error: The game crashed (exit code -1). Check the Console for details."}},
    {"CrashCodesAreClampedTo32Bits",
     {gameExit(1.5e10, true), gameExit(-3.7, true), gameExit(-9223372036854775807LL, true),
      gameExit(18446744073709551615ull, true), gameExit("x", true)},
     [](App&) {},
     {"error: The game crashed (exit code 2147483647). Check the Console for details.",
      "error: The game crashed (exit code -3). Check the Console for details.",
      "error: The game crashed (exit code -2147483648). Check the Console for details.",
      "error: The game crashed (exit code 2147483647). Check the Console for details.",
      "error: The game crashed (exit code -1). Check the Console for details."}},
    {"CleanExitShowsNothingButRefreshes",
     {{{"type", "game_started"}, {"instance", "a"}}, gameExit(0, false)},
     [](App& app) {
       // A clean exit (code 0, crashed false) removes the instance from running and sets
       // refreshPending, with no toast.
       EXPECT_EQ(app.running.count("a"), 0u);
       EXPECT_TRUE(app.refreshPending);
     },
     {}},
    {"CrashedOfAnotherTypeIsNoCrash", {gameExit(3, "yes")}, [](App&) {}, {}},
    {"SignInStages",
     {{{"type", "login_status"}, {"stage", "browser"}}},
     [](App& app) {
       // A browser stage without url leaves url empty, and a later one with url fills it in. An
       // unknown stage such as "other" keeps the previous stage, LoginXbox.
       EXPECT_EQ(app.login.stage, LoginBrowser);
       EXPECT_EQ(app.login.url, "");
       app.onEvent({{"type", "login_status"}, {"stage", "browser"}, {"url", "http://x"}});
       EXPECT_EQ(app.login.url, "http://x");
       app.onEvent({{"type", "login_status"}, {"stage", "xbox"}});
       EXPECT_EQ(app.login.stage, LoginXbox);
       app.onEvent({{"type", "login_status"}, {"stage", "other"}});
       EXPECT_EQ(app.login.stage, LoginXbox);
     },
     {}},
    {"ListChangesSetTheRefreshFlag",
     {{{"type", "accounts_changed"}}},
     [](App& app) { EXPECT_TRUE(app.refreshPending); },
     {}},
    {"UnknownTypesAreIgnoredAndOddFieldsReadAsDefaults",
     {{{"type", "response"}, {"id", 1}},
      {{"type", "mystery"}},
      Json::object(),
      {{"type", "log"}, {"instance", Json::array()}, {"line", 5}}},
     [](App& app) {
       // None of these events sets refreshPending: a response, an unknown type, and an object with
       // no type. The log with an array instance and a numeric line still adds one line, with both
       // fields read as the empty string.
       EXPECT_FALSE(app.refreshPending);
       ASSERT_EQ(app.console[""].size(), 1u) << "a log with unreadable fields is an empty line";
       EXPECT_EQ(app.console[""][0].text, "");
     },
     {}},
};

// gtest prints a failing parameter through this function, so it shows the row's name instead of a
// byte dump.
void PrintTo(const EventRow& row, std::ostream* os) {
  *os << row.name;
}

class EventRows : public AppTest, public ::testing::WithParamInterface<EventRow> {};

// All of a row's events run before expect. That is why some rows make further onEvent calls inside
// expect.
TEST_P(EventRows, Apply) {
  for (const Json& e : GetParam().events) app().onEvent(e);
  GetParam().expect(app());
  EXPECT_EQ(toastTexts(), GetParam().toasts);
}

// Each generated test takes the row's name. Every name must therefore be unique and made only of
// letters and digits, as all rows here are.
INSTANTIATE_TEST_SUITE_P(OnEvent, EventRows, ::testing::ValuesIn(kEventRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppTest, MinimizeOnLaunchOffLeavesTheWindow) {
  app().settings.minimize_on_launch = false;
  app().onEvent({{"type", "game_started"}, {"instance", "a"}});
  EXPECT_FALSE(app().requests.minimizeAfterLaunch);
}

// Feeding 6001 lines to "a" leaves 6000: the oldest line, "0", drops, so the front is "1" and the
// back "6000". The cap counts per instance, since "b" keeps its own single line.
TEST_F(AppTest, ConsoleKeepsTheNewest6000LinesPerInstance) {
  for (int i = 0; i < 6001; ++i)
    app().onEvent(
        {{"type", "log"}, {"instance", "a"}, {"stream", "stdout"}, {"line", std::to_string(i)}});
  app().onEvent({{"type", "log"}, {"instance", "b"}, {"stream", "stdout"}, {"line", "b0"}});
  ASSERT_EQ(app().console["a"].size(), 6000u);
  EXPECT_EQ(app().console["a"].front().text, "1");
  EXPECT_EQ(app().console["a"].back().text, "6000");
  EXPECT_EQ(app().console["b"].size(), 1u);
}

// The rules are tried in order: the launcher stream first, then error markers, then warning tags.
// So "[a/WARN]: [b/ERROR]" is an error, a stack frame counts only after a tab, and tags are
// case-sensitive.
TEST(LogLevel, FirstRuleThatMatches) {
  const struct {
    const char* name;
    const char* stream;
    const char* line;
    int32_t level;
  } rows[] = {
      {"launcher wins over content", "launcher", "[main/ERROR]: x", LogLauncher},
      {"error tag", "stdout", "[12:00:00] [Render thread/ERROR]: boom", LogError},
      {"fatal tag", "stderr", "[main/FATAL]: stop", LogError},
      {"exception class", "stdout", "java.lang.IllegalStateException: bad", LogError},
      {"stack frame after a tab", "stderr", "\tat net.minecraft.Main.main(Main.java:1)", LogError},
      {"stack frame indented with blanks", "stderr", "    at net.minecraft.Main.main(Main.java:1)",
       LogNormal},
      {"warning tag after a thread name", "stdout", "[12:00:00] [Worker-Main-3/WARN]: slow",
       LogWarning},
      {"error beats warning", "stdout", "[a/WARN]: [b/ERROR]", LogError},
      {"case matters", "stdout", "[main/warn]: exception", LogNormal},
      {"plain line", "stdout", "Setting user: Steve", LogNormal},
  };
  for (const auto& r : rows) EXPECT_EQ(logLevel(r.stream, r.line), r.level) << r.name;
}

// before is read first. unixNow may equal it, or be one second later if a second boundary falls
// between the two reads.
TEST(UnixNow, IsTheSystemClockInSeconds) {
  const int64_t before = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  const int64_t now = unixNow();
  EXPECT_GE(now, before);
  EXPECT_LE(now, before + 1);
}

}  // namespace
