// The setup window's logic without a window: the library runs headless with
// simulated clicks, the work is a stub the test steps through.
#include "setup_app.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <system_error>

#include "headless.h"
#include "uikit/icons.h"
#include "uikit/widgets.h"

namespace {

namespace fs = std::filesystem;
using setup::Mode;
using setup::Phase;
using setup::SetupApp;
using setup::SetupHooks;
using setup::SetupState;

// Where the window's controls are at scale 1 in a 720 × 460 window.
const ImVec2 kBottomButton(595, 397);
// DragsByTheTopBand also presses kCloseButton and expects no drag. The working page is expected to
// have nothing under this point at all.
const ImVec2 kCloseButton(692, 26);

// A worker the test releases when it wants: it reports what it is given, sets
// what `step` says and then waits at the gate.
class StubWork {
 public:
  // Runs on the worker thread before the gate and outside the lock. It may set status, call
  // setup::fail or throw. A throw leaves the stub before it ever waits, so release() is not needed
  // for that run to end.
  std::function<void(SetupState&)> step;

  // Records the folder and options under the lock first, so the test thread can read them through
  // folder() and options(). Then it blocks until release(). This keeps the app in Phase::Working
  // for as long as the test needs.
  void operator()(SetupState& state, const fs::path& folder, const setup::Options& options) {
    {
      std::lock_guard lock(mutex_);
      folder_ = folder;
      options_ = options;
      started_ = true;
    }
    if (step) step(state);
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wakeups and a release() that came before the wait. Because
    // released_ stays true, a call made after release passes the gate at once.
    open_.wait(lock, [&] { return released_; });
  }
  // Releasing is one-way: released_ is never reset. Every later run of the stub therefore goes
  // straight through, which the destructor and finishWork rely on.
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    open_.notify_all();
  }
  fs::path folder() {
    std::lock_guard lock(mutex_);
    return folder_;
  }
  setup::Options options() {
    std::lock_guard lock(mutex_);
    return options_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable open_;
  bool released_ = false, started_ = false;
  fs::path folder_;
  setup::Options options_;
};

// Holds a headless UI context and a SetupApp wired to the stub. Only a missing work or launch hook
// is filled in; hooks supplied by the caller, such as startThread or cursor, are kept.
class Window {
 public:
  explicit Window(Mode mode, fs::path folder = "/opt/Tolvane", SetupHooks hooks = {})
      : ui_(ImVec2(720, 460)) {
    if (!hooks.work) {
      // The lambda captures this, so the app's hooks point into the Window. The Window must
      // outlive the app, which the destructor ensures by resetting app explicitly.
      hooks.work = [this](SetupState& s, const fs::path& f, const setup::Options& o) {
        work(s, f, o);
      };
    }
    if (!hooks.launch) hooks.launch = [this](const fs::path& f) { launched.push_back(f); };
    // Overwritten for every Window, so a folder typed as "~/Games/Tolvane" is expected to resolve
    // to "/home/steve/Games/Tolvane".
    hooks.home = "/home/steve";
    app = std::make_unique<SetupApp>(mode, folder, std::move(hooks));
  }
  // The release comes before app.reset(). A worker still held at the gate can then return instead
  // of being left waiting while the app and its hooks into this Window go away.
  ~Window() {
    work.release();
    app.reset();
  }

  // Each frame advances time by the fixed uitest::Headless::kDt. Animations and progress easing
  // therefore move the same amount per frame on every run, which the 12% status check depends on.
  void frame() {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = uitest::Headless::kDt;
    ImGui::NewFrame();
    ui::beginFrame(io.DeltaTime, false);
    app->frame();
    ImGui::Render();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Three frames are used because ImGui must see the item hovered before the press. A button
  // reports its click on release over the same item, so hover, press and release each need a frame
  // of their own.
  void click(ImVec2 at) {
    ui_.moveMouse(at);
    frame();
    ui_.mouseDown();
    frame();
    ui_.mouseUp();
    frame();
  }
  // Waits (without drawing) for the worker to be done, then lets the window see it.
  void finishWork() {
    // The wait does not draw frames. The single frame afterwards lets the app observe done and
    // switch to Phase::Finished.
    work.release();
    ASSERT_TRUE(waitForDone());
    frame();
    ASSERT_EQ(app->phase(), Phase::Finished);
  }
  // Busy-yields on the atomic done flag. After 60 s it returns false instead of hanging, so the
  // caller's ASSERT fails rather than the test stalling.
  bool waitForDone() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!app->state().done.load()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }

  // Declared before app, so the ImGui context is built first and destroyed last, after the app.
  uitest::Headless ui_;
  StubWork work;
  std::vector<fs::path> launched;
  std::unique_ptr<SetupApp> app;
};

// Only an argument after the program name that equals "/uninstall" in any case selects Uninstall.
// A hyphen or a longer word does not, and argv[0] is never treated as the switch.
TEST(SetupApp, UninstallSwitchInAnyCaseAndPosition) {
  const struct {
    const char* name;
    std::vector<const char*> args;
    Mode mode;
  } rows[] = {
      {"no arguments", {"TolvaneSetup"}, Mode::Install},
      {"the switch", {"TolvaneSetup", "/uninstall"}, Mode::Uninstall},
      {"capitals", {"TolvaneSetup", "/UNINSTALL"}, Mode::Uninstall},
      {"mixed case, after another", {"TolvaneSetup", "--x", "/UnInStAlL"}, Mode::Uninstall},
      {"before another", {"TolvaneSetup", "/uninstall", "extra"}, Mode::Uninstall},
      {"hyphen", {"TolvaneSetup", "-uninstall"}, Mode::Install},
      {"longer word", {"TolvaneSetup", "/uninstaller"}, Mode::Install},
      {"program name only counts not", {"/uninstall"}, Mode::Install},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(setup::modeFromArguments(static_cast<int>(r.args.size()), r.args.data()), r.mode)
        << r.name;
  }
}

// Sizes scale 720 × 460 and truncate rather than round. At 1.33, 720 × 1.33 = 957.6 gives 957 and
// 460 × 1.33 = 611.8 gives 611, while the panel keeps the fraction: 260 × 1.33 = 345.8.
TEST(SetupApp, WindowSizeFollowsTheScale) {
  const struct {
    float scale;
    int width, height;
    float panel;
  } rows[] = {{1.0f, 720, 460, 260},
              {1.5f, 1080, 690, 390},
              {1.25f, 900, 575, 325},
              {1.33f, 957, 611, 345.8f}};
  for (const auto& r : rows) {
    EXPECT_EQ(setup::windowSize(r.scale).width, r.width) << r.scale;
    EXPECT_EQ(setup::windowSize(r.scale).height, r.height) << r.scale;
    EXPECT_FLOAT_EQ(setup::brandPanelWidth(r.scale), r.panel) << r.scale;
  }
  EXPECT_STREQ(setup::windowTitle(Mode::Install), "Tolvane Setup");
  EXPECT_STREQ(setup::windowTitle(Mode::Uninstall), "Uninstall Tolvane");
}

TEST(SetupApp, OptionsPages) {
  Window install(Mode::Install, "/home/steve/.local/share/Programs/Tolvane");
  install.frame();
  setup::PageView view = install.app->page();
  EXPECT_EQ(view.title, "Install Tolvane Launcher");
  EXPECT_EQ(view.text, "Installs for your Windows user only, so no admin rights are needed.");
  EXPECT_TRUE(view.folderField);
  EXPECT_EQ(install.app->folderText(), "/home/steve/.local/share/Programs/Tolvane");
  EXPECT_EQ(view.rows, (std::vector<std::pair<std::string, std::string>>{
                           {"##desk", "Create a desktop shortcut"},
                           {"##start", "Add to the Start menu"},
                           {"##run", "Open Tolvane when setup finishes"}}));
  EXPECT_EQ(view.button, "Install");
  EXPECT_EQ(view.buttonVariant, ui::ButtonPrimary);
  EXPECT_EQ(view.buttonIcon, ui::IconCheck);
  EXPECT_TRUE(view.closeButton);
  const setup::Options& o = install.app->options();
  EXPECT_TRUE(o.desktop && o.menu && o.launch && !o.deleteData) << "the defaults";

  Window uninstall(Mode::Uninstall);
  uninstall.frame();
  view = uninstall.app->page();
  EXPECT_EQ(view.title, "Uninstall Tolvane");
  EXPECT_EQ(view.text, "This removes the launcher, its shortcuts and its Apps & Features entry.");
  EXPECT_FALSE(view.folderField);
  EXPECT_EQ(view.rows, (std::vector<std::pair<std::string, std::string>>{
                           {"##data", "Also delete instances, worlds and downloaded game files"}}));
  EXPECT_EQ(view.button, "Uninstall");
  EXPECT_EQ(view.buttonVariant, ui::ButtonDanger);
  EXPECT_EQ(view.buttonIcon, ui::IconTrash);
}

TEST(SetupApp, ClickingAnOptionRowToggles) {
  Window w(Mode::Install);
  w.frames(30);  // the page has slid into place
  // IDs from window->GetID are hashed within "##setup", so they match the IDs the app's widgets
  // get there.
  ImGuiWindow* window = ImGui::FindWindowByName("##setup");
  ASSERT_NE(window, nullptr);
  const ImGuiID run = window->GetID("##run");
  // The toggles stand in one column at the content's left edge; the third is
  // "##run", found by hovering down that column.
  bool toggled = false;
  // Hovers down the column at x = 321 in 4-pixel steps, one frame each. The first frame where
  // HoveredId is ##run gets the press, so the test does not depend on exact row heights.
  for (float y = 150; y < 360 && !toggled; y += 4) {
    w.ui_.moveMouse(ImVec2(321, y));
    w.frame();
    if (ImGui::GetCurrentContext()->HoveredId == run) {
      w.ui_.mouseDown();
      w.frame();
      w.ui_.mouseUp();
      w.frame();
      toggled = true;
    }
  }
  ASSERT_TRUE(toggled) << "the ##run toggle is on the options page";
  // Only the third toggle was clicked, so the other two keep their defaults.
  EXPECT_FALSE(w.app->options().launch);
  EXPECT_TRUE(w.app->options().desktop);
  EXPECT_TRUE(w.app->options().menu);
}

TEST(SetupApp, InstallRunsTheWorkWithTheFolderAndOptions) {
  const struct {
    const char* text;
    fs::path folder;
  } rows[] = {
      {"/opt/Tolvane", "/opt/Tolvane"},
      {"~/Games/Tolvane", "/home/steve/Games/Tolvane"},
      {"Games", fs::current_path() / "Games"},
      {"", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    Window w(Mode::Install);
    w.frame();
    // folderText() and options() return references the test can write, which stands in for typing
    // and ticking on the page.
    w.app->folderText() = r.text;
    w.app->options().desktop = false;
    w.click(kBottomButton);
    // The phase is still Working right after the click because the stub is held at its gate.
    ASSERT_EQ(w.app->phase(), Phase::Working);
    EXPECT_EQ(w.app->workFolder(), r.folder);
    w.finishWork();
    EXPECT_EQ(w.work.folder(), r.folder);
    EXPECT_FALSE(w.work.options().desktop);
    EXPECT_TRUE(w.work.options().menu);
  }
}

TEST(SetupApp, UninstallIsGivenTheProgramsOwnFolder) {
  Window w(Mode::Uninstall, "/home/steve/.local/share/Programs/Tolvane");
  w.frame();
  w.app->folderText() = "/elsewhere";  // no field in this mode; never read
  w.app->options().deleteData = true;
  w.click(kBottomButton);
  w.finishWork();
  EXPECT_EQ(w.work.folder(), "/home/steve/.local/share/Programs/Tolvane");
  EXPECT_TRUE(w.work.options().deleteData);
}

TEST(SetupApp, WorkingPageHasNoCloseButton) {
  Window w(Mode::Install);
  // Progress is set to 1.0 while the worker then waits. The status line shows the eased display
  // value of the first frame, not the raw 1.0.
  w.work.step = [](SetupState& s) {
    s.setStatus("Extracting launcher");
    s.progress.store(1.0f);
  };
  w.frame();
  w.click(kBottomButton);
  ASSERT_EQ(w.app->phase(), Phase::Working);
  // The status is set on the worker thread, so the test polls for it before drawing the frame it
  // inspects.
  ASSERT_TRUE([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (w.app->state().status() != "Extracting launcher") {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }());
  w.frame();
  setup::PageView view = w.app->page();
  EXPECT_EQ(view.title, "Installing...");
  EXPECT_FALSE(view.closeButton);
  EXPECT_EQ(view.button, "");
  // One frame of 1/60 s at rate 8 from 0 toward 1: 1 − e^(−8/60) = 0.1248.
  EXPECT_EQ(view.statusLine, "Extracting launcher  \xC2\xB7  12%");

  w.click(kCloseButton);
  EXPECT_FALSE(w.app->closeRequested()) << "no ##x while the work runs";
  EXPECT_EQ(ImGui::GetCurrentContext()->HoveredId, 0u) << "nothing there to hover";
  w.finishWork();
}

// Closing from the options page requests a close, starts no work, and finish() reports no
// self-removal.
TEST(SetupApp, CloseButtonOnTheOtherPages) {
  Window w(Mode::Install);
  w.frame();
  w.click(kCloseButton);
  EXPECT_TRUE(w.app->closeRequested());
  EXPECT_EQ(w.app->phase(), Phase::Options) << "nothing was started";
  EXPECT_FALSE(w.app->finish());
}

TEST(SetupApp, FinishedPageByModeAndOutcome) {
  struct Row {
    const char* name;
    Mode mode;
    bool launchOffer;
    const char* error;  // null: the work succeeds
    const char* title;
    const char* text;
    const char* button;
    int icon;
    bool selfRemoval;
  };
  // The percent-sign row expects the error text to be shown verbatim, never used as a format
  // string.
  const Row rows[] = {
      {"install", Mode::Install, true, nullptr, "You're all set", "Tolvane Launcher is installed.",
       "Launch", ui::IconPlay, false},
      {"install, launch offer off", Mode::Install, false, nullptr, "You're all set",
       "Tolvane Launcher is installed.", "Close", ui::IconNone, false},
      {"install failed", Mode::Install, true, "Can't write /x/TolvaneLauncher: Disk quota exceeded",
       "Something went wrong", "Can't write /x/TolvaneLauncher: Disk quota exceeded", "Close",
       ui::IconNone, false},
      {"uninstall", Mode::Uninstall, true, nullptr, "Tolvane was removed", "Thanks for playing.",
       "Close", ui::IconNone, true},
      {"uninstall failed", Mode::Uninstall, true,
       "Couldn't remove the launcher. Close it and try again.", "Something went wrong",
       "Couldn't remove the launcher. Close it and try again.", "Close", ui::IconNone, false},
      {"error text with a percent sign", Mode::Install, true, "100% %s %d", "Something went wrong",
       "100% %s %d", "Close", ui::IconNone, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Window w(row.mode);
    w.frame();
    w.app->options().launch = row.launchOffer;
    // The step captures row by reference; row outlives w, which lives only inside this loop pass.
    if (row.error) w.work.step = [&](SetupState& s) { setup::fail(s, row.error); };
    w.click(kBottomButton);
    w.finishWork();
    const setup::PageView view = w.app->page();
    EXPECT_EQ(view.title, row.title);
    EXPECT_EQ(view.text, row.text);
    EXPECT_EQ(view.button, row.button);
    EXPECT_EQ(view.buttonIcon, row.icon);
    EXPECT_EQ(view.failed, row.error != nullptr);
    EXPECT_TRUE(view.closeButton);
    w.frames(40);  // the badge pops in; nothing asserts on the way

    w.click(kBottomButton);
    EXPECT_TRUE(w.app->closeRequested());
    // A launch is expected only when the button reads "Launch". Its folder is "/opt/Tolvane", the
    // Window's default.
    const bool launched = std::string(row.button) == "Launch";
    EXPECT_EQ(w.launched,
              launched ? std::vector<fs::path>{"/opt/Tolvane"} : std::vector<fs::path>{});
    // Only the row for a successful uninstall expects finish() to return true.
    EXPECT_EQ(w.app->finish(), row.selfRemoval);
  }
}

TEST(SetupApp, SystemCloseDuringTheWorkWaitsForIt) {
  Window w(Mode::Uninstall);
  w.frame();
  w.click(kBottomButton);
  ASSERT_EQ(w.app->phase(), Phase::Working);
  // finish() runs on another thread while the worker is held. The 200 ms timeout shows it blocks
  // until the worker ends, and it returns only after release().
  auto finished = std::async(std::launch::async, [&] { return w.app->finish(); });
  EXPECT_EQ(finished.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "the program cannot end while the worker runs";
  w.work.release();
  EXPECT_TRUE(finished.get()) << "an uninstall that ended well removes itself";
  EXPECT_TRUE(w.app->state().done.load());
}

TEST(SetupApp, ThrowingWorkerEndsWithItsMessage) {
  Window w(Mode::Install);
  // The throw happens before the gate, so the worker ends without release(). The page is expected
  // to carry the exception's message.
  w.work.step = [](SetupState&) { throw std::runtime_error("disk on fire"); };
  w.frame();
  w.click(kBottomButton);
  w.finishWork();
  EXPECT_EQ(w.app->page().title, "Something went wrong");
  EXPECT_EQ(w.app->page().text, "disk on fire");
  EXPECT_EQ(w.app->page().button, "Close");
}

TEST(SetupApp, WorkerThatCannotStart) {
  SetupHooks hooks;
  // The startThread hook fails before any worker exists. The click alone is expected to end in
  // Phase::Finished, with the system's message for the error code after "Can't start the setup: ".
  hooks.startThread = [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  Window w(Mode::Uninstall, "/opt/Tolvane", std::move(hooks));
  w.frame();
  w.click(kBottomButton);
  EXPECT_EQ(w.app->phase(), Phase::Finished);
  EXPECT_EQ(w.app->page().title, "Something went wrong");
  EXPECT_EQ(w.app->page().text, "Can't start the setup: Resource temporarily unavailable");
  EXPECT_EQ(w.app->page().button, "Close");
  EXPECT_FALSE(w.app->finish()) << "a failed uninstall leaves its file";
}

TEST(SetupApp, DragsByTheTopBand) {
  std::pair<double, double> cursor{400, 20};
  std::vector<std::pair<int, int>> moves;
  SetupHooks hooks;
  // The cursor hook reports a position in doubles, while moveWindow receives whole-pixel deltas.
  hooks.cursor = [&] { return cursor; };
  hooks.moveWindow = [&](int dx, int dy) { moves.emplace_back(dx, dy); };
  Window w(Mode::Install, "/opt/Tolvane", std::move(hooks));
  w.frame();

  const struct {
    const char* name;
    ImVec2 press;
    bool drags;
  } rows[] = {
      {"top band", ImVec2(400, 20), true},
      {"over the close button", kCloseButton, false},
      {"below the band", ImVec2(400, 60), false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    moves.clear();
    cursor = {r.press.x, r.press.y};
    w.ui_.moveMouse(r.press);
    w.frame();
    w.ui_.mouseDown();
    w.frame();
    // A move of +30.7, −5.2 is expected as {30, −5}: truncation toward zero, since rounding would
    // give 31 and flooring −6.
    cursor = {r.press.x + 30.7, r.press.y - 5.2};  // the cursor moved with the button held
    w.frame();
    w.ui_.mouseUp();
    w.frame();
    // After mouseUp the drag has ended, so this 90-pixel move must produce no call.
    cursor = {r.press.x + 90, r.press.y};  // released: no more moves
    w.frame();
    if (r.drags) {
      EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{30, -5}}));
    } else {
      EXPECT_TRUE(moves.empty());
    }
  }
}

}  // namespace
