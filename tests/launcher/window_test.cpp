// The launcher in a real window. Each test runs its scenario on a display of
// its own: the test starts `xvfb-run -a` with this same program, which then
// starts the test twin (services on a closed port, a temporary HOME) and
// looks at its window with the X11 tools (xdotool, xprop, wmctrl) the way a
// window manager and a user would. Every wait is for a condition, bounded
// only as a guard against a hang.
#include <gtest/gtest.h>
#include <signal.h>
#include <stb_image.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "child_process.h"
#include "on_screen.h"
#include "probe_client.h"

namespace fs = std::filesystem;

namespace {

// The window title as an anchored pattern, because xdotool's --name search matches a regular
// expression; the anchors keep out any longer title that merely contains it.
const char kTitlePattern[] = "^Tolvane Launcher$";

// --- inside a scenario's display --------------------------------------------

struct Sandbox {
  // The scenario's own folder. The twin's HOME, its control folder, its endpoints file and its
  // captured output all lie below it.
  fs::path root;
  Sandbox() {
    // Precondition: LAUNCHER_TEST_DIR is set in the environment before a Sandbox is made.
    root = fs::path(std::getenv("LAUNCHER_TEST_DIR"));
    // home becomes the twin's HOME. control is where the test drops request files (frames.request,
    // screenshot.request) and reads back what they ask for.
    fs::create_directories(root / "home");
    fs::create_directories(root / "control");
    // Every service on a closed port of loopback.
    std::ofstream(root / "endpoints.json") << R"({
      "version_manifest": "http://127.0.0.1:9/unset", "assets": "http://127.0.0.1:9/unset",
      "libraries": "http://127.0.0.1:9/unset", "java_runtime_index": "http://127.0.0.1:9/unset",
      "fabric_meta": "http://127.0.0.1:9/unset", "modrinth": "http://127.0.0.1:9/unset",
      "xbox_user_auth": "http://127.0.0.1:9/unset", "xsts": "http://127.0.0.1:9/unset",
      "minecraft_services": "http://127.0.0.1:9/unset"})";
  }

  // Options for starting the twin. The XDG entries are passed with no value, as DISPLAY is in the
  // no-display test; unusableDataFolderShowsTheMessage later sets XDG_DATA_HOME to a path instead.
  proc::Options twin() const {
    proc::Options o;
    o.argv = {LAUNCHER_TWIN_PATH, "--endpoints", (root / "endpoints.json").string(), "--control",
              (root / "control").string()};
    o.env = {{"HOME", (root / "home").string()},
             {"XDG_DATA_HOME", std::nullopt},
             {"XDG_CONFIG_HOME", std::nullopt}};
    // The twin's stdout and stderr go to files in the sandbox. waitForWindow reads twin.err, and
    // two scenarios check its text.
    o.out = root / "twin.out";
    o.err = root / "twin.err";
    return o;
  }
};

// Runs a tool with a 30-second guard and returns its stdout. The exit code is not looked at, so a
// failing tool gives whatever it printed, often nothing.
std::string tool(std::vector<std::string> argv) {
  proc::Options o;
  o.argv = std::move(argv);
  return proc::run(o, std::chrono::seconds(30)).out;
}

// -1 in each field marks a value the tool did not report, so a failed query never equals a real
// geometry.
struct Geometry {
  int x = -1, y = -1, width = -1, height = -1;
  bool operator==(const Geometry&) const = default;
};
// Printed as WIDTHxHEIGHT+X+Y, e.g. 1240x780+180+110, so a failed expectation shows the geometry
// the tool actually reported.
std::ostream& operator<<(std::ostream& os, const Geometry& g) {
  return os << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

// Parses the KEY=VALUE lines of `xdotool getwindowgeometry --shell`, such as "X=180". Lines
// without '=' and keys other than these four are ignored, and a missing key leaves its field at
// -1.
Geometry geometry(const std::string& window) {
  std::istringstream lines(tool({"xdotool", "getwindowgeometry", "--shell", window}));
  Geometry g;
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    // atoi gives 0 for text that does not start with a number.
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") g.x = value;
    if (key == "Y") g.y = value;
    if (key == "WIDTH") g.width = value;
    if (key == "HEIGHT") g.height = value;
  }
  return g;
}

// Runs xdotool and fails the test when it exits non-zero, naming the subcommand (argv[1]). Because
// ASSERT_EQ returns only from this function, the caller's steps after it still run.
void xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  proc::Options o;
  o.argv = std::move(args);
  ASSERT_EQ(proc::run(o, std::chrono::seconds(30)).code, 0) << o.argv[1];
}

// Waits until the twin has drawn a few more frames, so that input sent
// before has been taken in.
void settle(const Sandbox& box) {
  // Writing the request file asks the twin for its frame count, which is then read from
  // control/frames.
  const fs::path counter = box.root / "control" / "frames";
  std::ofstream(box.root / "control" / "frames.request");
  // atoll gives 0 while the counter file is missing or empty, so the first wait is for any count
  // at all.
  const auto frame = [&] { return std::atoll(proc::readFile(counter).c_str()); };
  ASSERT_TRUE(proc::waitFor([&] { return frame() > 0; }));
  // Waits for three frames past the first reading: a reading of 41 waits until the counter shows
  // 44.
  const long long now = frame();
  ASSERT_TRUE(proc::waitFor([&] { return frame() >= now + 3; }));
}

// Returns the window id as text, or an empty string when no window appeared. Callers assert on
// that.
std::string waitForWindow(proc::Child& twin, const Sandbox& box) {
  return on_screen::waitForWindow(twin, box.root / "twin.err");
}

// The expected origin is the centre: (1600 − 1240) / 2 = 180 and (1000 − 780) / 2 = 110.
void windowOpensCentredWithItsProperties() {
  Sandbox box;
  proc::Child twin(box.twin());
  ASSERT_TRUE(twin.started());
  const std::string window = waitForWindow(twin, box);
  ASSERT_FALSE(window.empty());

  // Centred on the 1600 × 1000 screen, which is the whole work area here.
  EXPECT_EQ(geometry(window), (Geometry{180, 110, 1240, 780}));
  // xprop prints the requested properties as text, and the checks below look for substrings of
  // that text.
  const std::string props =
      tool({"xprop", "-id", window, "WM_NAME", "_NET_WM_NAME", "WM_NORMAL_HINTS", "_NET_WM_ICON"});
  EXPECT_NE(props.find("_NET_WM_NAME(UTF8_STRING) = \"Tolvane Launcher\""), std::string::npos)
      << props;
  EXPECT_NE(props.find("program specified minimum size: 1000 by 640"), std::string::npos) << props;
  EXPECT_NE(props.find("Icon (48 x 48)"), std::string::npos) << props;
  // With no maximum size in WM_NORMAL_HINTS, the window may grow without an upper bound.
  EXPECT_EQ(props.find("maximum size"), std::string::npos) << "no maximum size";

  // A frame of the window as it is drawn, once the start-up splash (a flat
  // cover for its first 2 s) has gone: frames are asked for until one shows
  // the background.
  const fs::path shot = box.root / "control" / "screenshot.png";
  // stbi_load fills w, h and n. pixels is freed before each retry and once more after the wait.
  int w = 0, h = 0, n = 0;
  unsigned char* pixels = nullptr;
  double sky = 0, ground = 0;
  // The background: a lit sky above, dark hills below, never one flat colour.
  const auto shows = [&] {
    // Frees the previous attempt's image, so only the last one is held when the wait ends.
    if (pixels) stbi_image_free(pixels);
    pixels = nullptr;
    std::error_code ec;
    // The old shot is removed first, so the exists() wait below sees a new file rather than a
    // stale one. The error_code form tolerates the file being absent on the first try.
    fs::remove(shot, ec);
    std::ofstream(box.root / "control" / "screenshot.request");
    if (!proc::waitFor([&] { return fs::exists(shot); })) return false;
    // Asking for 3 channels makes stb_image return packed RGB whatever the file stores; n receives
    // the file's own channel count.
    pixels = stbi_load(shot.c_str(), &w, &h, &n, 3);
    if (!pixels || w != 1240 || h != 780) return false;
    // Rec. 709 luma weights on 8-bit RGB, giving 0 to 255 per pixel.
    const auto luma = [&](int x, int y) {
      const unsigned char* p = pixels + (static_cast<size_t>(y) * w + x) * 3;
      return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
    };
    sky = ground = 0;
    // Every fourth column of two rows: row 300 in the sky and row 760, near the bottom of the
    // 780-row frame. That gives 310 samples per row.
    for (int x = 0; x < w; x += 4) {
      sky += luma(x, 300);
      ground += luma(x, 760);
    }
    // The summed sky must be at least 1.5 times the summed ground. A flat cover gives equal sums
    // and fails, so the attempt is repeated.
    return sky > ground * 1.5;
  };
  // waitFor repeats the whole request-and-read until shows returns true or its bound runs out. The
  // printed sums are from the last attempt.
  EXPECT_TRUE(proc::waitFor(shows)) << "sky " << sky << ", ground " << ground;
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(w, 1240);
  EXPECT_EQ(h, 780);
  stbi_image_free(pixels);
  // When LAUNCHER_SCREENSHOT_DIR is set, the last frame is kept there as launcher-window.png.
  if (const char* dir = std::getenv("LAUNCHER_SCREENSHOT_DIR")) {
    const fs::path copy = fs::path(dir) / "launcher-window.png";
    fs::copy_file(shot, copy, fs::copy_options::overwrite_existing);
    std::printf("launcher screenshot: %s\n", copy.c_str());
  }
}

// No window manager: the launcher alone keeps the minimum size.
void gripResizesNeverBelowTheMinimum() {
  Sandbox box;
  proc::Child twin(box.twin());
  const std::string window = waitForWindow(twin, box);
  ASSERT_FALSE(window.empty());
  const Geometry g = geometry(window);
  ASSERT_EQ(g.width, 1240);
  // Five pixels inside the bottom-right corner. With the centred geometry 180,110,1240,780 this is
  // (1415, 885).
  const int gripX = g.x + g.width - 5, gripY = g.y + g.height - 5;
  const auto at = [](int x, int y) {
    return std::vector<std::string>{"mousemove", "--sync", std::to_string(x), std::to_string(y)};
  };

  // --sync makes xdotool return only once the pointer has moved.
  xdotool(at(gripX, gripY));
  // Settling between steps lets the twin take in the hover before the press, and the press before
  // the drag.
  settle(box);
  xdotool({"mousedown", "1"});
  settle(box);  // the resize starts at the grip
  // Dragging 100 right and 60 down should grow the window by exactly that: 1240 + 100 = 1340 and
  // 780 + 60 = 840.
  xdotool(at(gripX + 100, gripY + 60));
  Geometry grown;
  EXPECT_TRUE(proc::waitFor([&] {
    grown = geometry(window);
    return grown.width == 1340 && grown.height == 840;
  })) << grown;
  EXPECT_EQ(grown.x, g.x) << "the window does not move";
  EXPECT_EQ(grown.y, g.y);

  // The pointer goes far above and left of any allowed corner, so the size must stop at the
  // minimum of 1000 × 640 rather than follow it.
  xdotool(at(g.x + 100, g.y + 100));
  Geometry shrunk;
  EXPECT_TRUE(proc::waitFor([&] {
    shrunk = geometry(window);
    return shrunk.width == 1000 && shrunk.height == 640;
  })) << shrunk;
  // The button is released before the twin is told to end; its exit code is not checked in this
  // scenario.
  xdotool({"mouseup", "1"});
  twin.signal(SIGTERM);
}

// With openbox managing windows, a close request through wmctrl must end the twin by itself with
// exit code 0.
void closesThroughTheWindowManager() {
  Sandbox box;
  proc::Options wm;
  wm.argv = {"openbox", "--sm-disable"};
  wm.env = {{"HOME", (box.root / "home").string()}};
  proc::Child openbox(wm);
  ASSERT_TRUE(openbox.started());
  // wmctrl -m exits 0 only once a window manager answers, so this waits until openbox is ready to
  // handle the close.
  ASSERT_TRUE(proc::waitFor([] {
    proc::Options o;
    o.argv = {"wmctrl", "-m"};
    return proc::run(o, std::chrono::seconds(10)).code == 0;
  })) << "openbox is not running";

  proc::Child twin(box.twin());
  ASSERT_FALSE(waitForWindow(twin, box).empty());
  proc::Options close;
  // wmctrl -c sends a close request to the window whose title matches, instead of killing the
  // process.
  close.argv = {"wmctrl", "-c", "Tolvane Launcher"};
  ASSERT_EQ(proc::run(close).code, 0);
  // nullopt means the twin was still running after 30 s.
  const std::optional<int> code = twin.wait(std::chrono::seconds(30));
  ASSERT_TRUE(code.has_value()) << "still running after the close";
  EXPECT_EQ(*code, 0) << proc::readFile(box.root / "twin.err");
}

// The back end cannot make its data folder: the message box, and no window.
void unusableDataFolderShowsTheMessage() {
  Sandbox box;
  const fs::path notAFolder = box.root / "data-is-a-file";
  // A plain file placed where the data folder's parent should be, so creating the launcher's
  // folder below it fails.
  std::ofstream(notAFolder) << "x";
  const fs::path stubs = box.root / "stubs";
  fs::create_directories(stubs);
  // This stub zenity writes each argument it receives on its own line. It also records which
  // visible windows carry the launcher's title at the moment the message would be shown.
  const fs::path zenity = stubs / "zenity";
  std::ofstream(zenity) << "#!/bin/sh\n"
                        << "for a in \"$@\"; do echo \"$a\"; done > \""
                        << (box.root / "zenity.args").string() << "\"\n"
                        << "xdotool search --onlyvisible --name '" << kTitlePattern << "' > \""
                        << (box.root / "visible").string() << "\"\n";
  // Execute permission, so the stub can be run from PATH.
  chmod(zenity.c_str(), 0755);

  proc::Options o = box.twin();
  o.env["XDG_DATA_HOME"] = notAFolder.string();
  // stubs comes first, so this zenity is found before any installed one. PATH must be set in the
  // scenario's environment.
  o.env["PATH"] = stubs.string() + ":" + std::getenv("PATH");
  proc::Child twin(o);
  // The twin must exit by itself once the message has been shown; 60 s is only a hang guard.
  const std::optional<int> code = twin.wait(std::chrono::seconds(60));
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 1);

  std::istringstream err(proc::readFile(box.root / "twin.err"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(err, line);) lines.push_back(line);
  // Exactly two lines are expected on stderr: the back end's error, then the user-facing message.
  ASSERT_EQ(lines.size(), 2u) << err.str();
  // rfind(prefix, 0) == 0 is a prefix test, so whatever follows the folder name on that line is
  // not checked.
  EXPECT_EQ(lines[0].rfind(
                "Backend failed to start: creating " + notAFolder.string() + "/TolvaneLauncher", 0),
            0u)
      << lines[0];
  EXPECT_EQ(lines[1], "The launcher backend failed to start.");

  // One argument per line, with the trailing newline coming from the stub's last echo.
  EXPECT_EQ(proc::readFile(box.root / "zenity.args"),
            "--error\n--no-markup\n--title=Tolvane Launcher\n--text=The launcher backend failed to "
            "start.\n");
  // The file exists only if the stub ran. Empty means xdotool found no visible window with the
  // launcher's title.
  ASSERT_TRUE(fs::exists(box.root / "visible"));
  EXPECT_EQ(proc::readFile(box.root / "visible"), "") << "a window was mapped";
}

// The probe finds the kit's and the library's widgets by label, with their
// state, and xdotool's clicks reach them.
void probeFindsAndDrivesWidgets() {
  Sandbox box;
  proc::Child twin(box.twin());
  const std::string window = waitForWindow(twin, box);
  ASSERT_FALSE(window.empty());
  // The probe client works through the sandbox's control folder and is tied to this window id.
  probe::Client ui(box.root / "control", window);

  auto create = ui.waitFor("Create instance");
  ASSERT_TRUE(create);
  // The query matches the visible part of the label, while the reported label keeps its "##"
  // suffix.
  EXPECT_EQ(create->label, "Create instance##hero_create");
  EXPECT_NE(create->window.find("##home"), std::string::npos) << create->window;
  EXPECT_FALSE(create->disabled);
  // Seven items labelled ##dock_item are expected in the ##dock window.
  EXPECT_EQ(ui.fresh().all("##dock_item", "##dock").size(), 7u);

  // The editor: no version list on the closed port, so "Create" waits.
  ui.click(*create);
  // Query("x").in("##w") narrows a label match to one window.
  auto disabled = ui.waitFor(probe::Query("Create").in("##editor"));
  ASSERT_TRUE(disabled);
  EXPECT_TRUE(disabled->disabled);
  auto vanilla = ui.waitFor(probe::Query("Vanilla").in("##editor"));
  ASSERT_TRUE(vanilla);
  EXPECT_TRUE(vanilla->checked()) << "segments report their choice";
  ASSERT_TRUE(ui.waitFor(probe::Query("##name").in("##editor")));
  auto cancel = ui.waitFor(probe::Query("Cancel").in("##editor"));
  ASSERT_TRUE(cancel);
  ui.click(*cancel);
  // The editor counts as closed once ##edclose no longer appears.
  ASSERT_TRUE(ui.waitGone("##edclose"));

  // Settings through the dock item pushed as 5; a toggle reports its state.
  auto item = ui.waitFor(probe::Query("##dock_item").in("##dock").underIndex(5));
  ASSERT_TRUE(item);
  ui.click(*item);
  auto reduce = ui.reveal(probe::Query("##rm").in("##sheet5"));
  ASSERT_TRUE(reduce);
  EXPECT_FALSE(reduce->checked());
  ui.click(*reduce);
  // The state is polled from fresh reports until the click's effect shows.
  EXPECT_TRUE(proc::waitFor([&] {
    const probe::Item* rm = ui.fresh().find("##rm");
    return rm && rm->checked();
  }));
  twin.signal(SIGTERM);
}

// Maps scenario names to their functions. scenario_main runs the one named by
// LAUNCHER_WINDOW_SCENARIO, so each key must equal a name passed to runOnDisplay.
const std::map<std::string, void (*)()> kScenarios = {
    {"WindowOpensCentredWithItsProperties", windowOpensCentredWithItsProperties},
    {"GripResizesNeverBelowTheMinimum", gripResizesNeverBelowTheMinimum},
    {"ClosesThroughTheWindowManager", closesThroughTheWindowManager},
    {"UnusableDataFolderShowsTheMessage", unusableDataFolderShowsTheMessage},
    {"ProbeFindsAndDrivesWidgets", probeFindsAndDrivesWidgets},
};

// --- the tests --------------------------------------------------------------

void runOnDisplay(const std::string& name) {
  // Three minutes is the guard for a whole scenario, including the start of its display.
  proc::run_on_display("LAUNCHER_WINDOW_SCENARIO", "window", name, std::chrono::minutes(3));
}

TEST(LauncherWindow, OpensCentredWithItsProperties) {
  runOnDisplay("WindowOpensCentredWithItsProperties");
}
TEST(LauncherWindow, GripResizesNeverBelowTheMinimum) {
  runOnDisplay("GripResizesNeverBelowTheMinimum");
}
TEST(LauncherWindow, ClosesThroughTheWindowManager) {
  runOnDisplay("ClosesThroughTheWindowManager");
}
TEST(LauncherWindow, UnusableDataFolderShowsTheMessage) {
  runOnDisplay("UnusableDataFolderShowsTheMessage");
}

TEST(LauncherWindow, ProbeFindsAndDrivesWidgets) {
  runOnDisplay("ProbeFindsAndDrivesWidgets");
}

// Runs the twin directly, with no virtual display.
TEST(LauncherWindow, NoDisplayExitsOneWithTheReason) {
  proc::Options o;
  o.argv = {LAUNCHER_TWIN_PATH};
  // Both display variables are removed, so no window system can be reached.
  o.env = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
  const proc::Ran ran = proc::run(o);
  EXPECT_EQ(ran.code, 1);
  EXPECT_EQ(
      ran.err,
      "TolvaneLauncher: the window system did not start: X11: The DISPLAY environment variable "
      "is missing. A graphical session is needed; core_driver runs the back end without one.\n");
}

}  // namespace

// One entry point for both roles: scenario_main runs a single scenario when
// LAUNCHER_WINDOW_SCENARIO selects one, and is otherwise given argc and argv for the tests.
int main(int argc, char** argv) {
  return proc::scenario_main(argc, argv, "LAUNCHER_WINDOW_SCENARIO", kScenarios);
}
