// The real TolvaneSetup in a temporary home, on an X server of its own
// (xvfb-run per test): it is clicked with xdotool and photographed with
// ImageMagick's import; the pages are recognised by their colours, and the
// screenshots are kept for a person to look at.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stb_image.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <future>
#include <sstream>

#include "platform/process.h"
#include "setup_support.h"

namespace {

namespace fs = std::filesystem;
using namespace setuptest;

// What the screen shows, top row first, 3 bytes a pixel.
struct Screen {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

struct Box {
  int x0, y0, x1, y1;  // window coordinates, end exclusive
};

double elapsed() {
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A running TolvaneSetup and its window on the test's display.
class RunningSetup {
 public:
  RunningSetup(const fs::path& program, std::vector<std::string> args, std::string title)
      : title_(std::move(title)) {
    platform::SpawnResult spawned = platform::spawn_child({program, args, fs::current_path()});
    child_ = std::move(spawned.child);
    if (!child_) {
      ADD_FAILURE() << "cannot start " << program << ": " << spawned.error;
      return;
    }
    auto drain = [](std::unique_ptr<platform::OutputPipe> pipe) {
      std::string all, line;
      while (pipe && pipe->read_line(line) == platform::OutputPipe::Read::Line) all += line;
      return all;
    };
    out_ = std::async(std::launch::async, drain, child_->take_stdout());
    err_ = std::async(std::launch::async, drain, child_->take_stderr());
    exit_ = std::async(std::launch::async, [this] { return child_->wait(); });
  }
  ~RunningSetup() {
    if (child_ && exit_.valid()) {
      if (exit_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) child_->kill();
      exit_.get();
    }
  }

  // Waits for the window to be shown and learns where it is; gives up at
  // once when the program has ended instead.
  bool waitForWindow() {
    return waitFor([&] {
      if (exit_.valid() && exit_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        ADD_FAILURE() << "the setup ended before it showed its window: " << endReport();
        return true;
      }
      RunResult found = run("xdotool", {"search", "--onlyvisible", "--name", "^" + title_ + "$"});
      if (found.code != 0 || found.output.empty()) return false;
      id_ = found.output.substr(0, found.output.find('\n'));
      RunResult geometry = run("xdotool", {"getwindowgeometry", "--shell", id_});
      std::istringstream in(geometry.output);
      std::string line;
      while (std::getline(in, line)) {
        if (line.starts_with("X=")) x_ = std::stoi(line.substr(2));
        if (line.starts_with("Y=")) y_ = std::stoi(line.substr(2));
      }
      return geometry.code == 0;
    });
  }

  // One xdotool call, so the move reaches the server before the press. (Not
  // "mousemove --sync": it waits for a motion, and there is none when the
  // pointer already stands there.) The pointer then rests on the brand panel,
  // so no hover glow stays on the next page's button; it stays inside the
  // window, since without a window manager leaving it takes its focus.
  void click(int x, int y) {
    run("xdotool", {"mousemove", std::to_string(x_ + x), std::to_string(y_ + y), "click", "1",
                    "mousemove", std::to_string(x_ + 20), std::to_string(y_ + 300)});
  }

  // Takes screenshots until `shows` holds for one (in window coordinates);
  // that one is kept under the name.
  bool waitForPage(const std::string& name, const std::function<bool(const Screen&)>& shows) {
    const char* dir = std::getenv("INSTALLER_SCREENSHOT_DIR");
    const fs::path file = fs::path(dir ? dir : ".") / ("setup-" + name + ".png");
    fs::create_directories(file.parent_path());
    const bool shown = waitFor([&] {
      if (run("import", {"-window", "root", file.string()}).code != 0) return false;
      int w = 0, h = 0, channels = 0;
      uint8_t* pixels = stbi_load(file.c_str(), &w, &h, &channels, 3);
      if (!pixels) return false;
      Screen screen{w, h, std::vector<uint8_t>(pixels, pixels + static_cast<size_t>(w) * h * 3)};
      stbi_image_free(pixels);
      return shows(screen);
    });
    std::printf("screenshot: %s (%.1f s)\n", file.c_str(), elapsed());
    return shown;
  }

  // Counts the pixels of a box in window coordinates that pass the test.
  int count(const Screen& s, Box b, const std::function<bool(const uint8_t*)>& test) const {
    int n = 0;
    for (int y = b.y0; y < b.y1; ++y) {
      for (int x = b.x0; x < b.x1; ++x) {
        const int sx = x_ + x, sy = y_ + y;
        if (sx >= 0 && sy >= 0 && sx < s.width && sy < s.height && test(s.at(sx, sy))) ++n;
      }
    }
    return n;
  }

  std::optional<int> waitForExit() {
    if (!exit_.valid() || exit_.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
      return std::nullopt;
    }
    std::optional<int32_t> code = exit_.get();
    std::printf("exited (%.1f s)\n", elapsed());
    std::printf("%s%s", out_.get().c_str(), err_.get().c_str());
    return code;
  }

  // How a program that has ended ended: its exit code and what it wrote to
  // standard error (both streams are at their end once it has).
  std::string endReport() {
    const std::optional<int32_t> code = exit_.get();
    std::string report = code ? "exit code " + std::to_string(*code) : std::string("no exit code");
    const std::string out = out_.get(), err = err_.get();
    report += "; standard error: " + (err.empty() ? std::string("(nothing)") : err);
    if (!out.empty()) report += "; standard output: " + out;
    return report;
  }

 private:
  std::string title_, id_;
  int x_ = 0, y_ = 0;
  std::unique_ptr<platform::Child> child_;
  std::future<std::string> out_, err_;
  std::future<std::optional<int32_t>> exit_;
};

// The page's colours, at scale 1 in a 720 × 460 window.
const Box kBottomButton{515, 380, 675, 415};
const Box kBadge{300, 46, 370, 118};
const Box kProgressRow{290, 60, 690, 200};
const int kButtonX = 595, kButtonY = 397;  // "Install", "Uninstall", "Launch", "Close"
const int kCloseX = 692, kCloseY = 26;     // the close button's cross

// The accent gradient (violet to blue) of primary buttons, bars and toggles.
bool accent(const uint8_t* p) {
  return p[2] > p[1] + 40;
}
bool reddish(const uint8_t* p) {
  return p[0] > p[1] + 40 && p[0] > p[2] + 20;
}
// The danger button's faint red fill over the dark page.
bool dangerFill(const uint8_t* p) {
  return p[0] > p[1] + 10 && p[0] > p[2] + 6 && p[0] < 120;
}
bool green(const uint8_t* p) {
  return p[1] > p[0] + 50 && p[1] > p[2];
}

// A page slides 24 px in from the right as it fades in; once in place its
// button ends at x 680.
bool buttonInPlace(const RunningSetup& s, const Screen& screen,
                   const std::function<bool(const uint8_t*)>& fill) {
  return s.count(screen, kBottomButton, fill) > 2000 &&
         s.count(screen, Box{682, 380, 710, 415}, fill) == 0;
}
bool optionsPage(const RunningSetup& s, const Screen& screen, bool danger) {
  return buttonInPlace(s, screen, danger ? dangerFill : accent);
}
bool finishedPage(const RunningSetup& s, const Screen& screen, bool failed) {
  return s.count(screen, kBadge, failed ? reddish : green) > 300 &&
         buttonInPlace(s, screen, accent);
}

class SetupWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    becomeSubreaper();
    // One rendering thread each: the setup redraws without pause, and the
    // server has no vertical sync to hold it back.
    home.env().set("LP_NUM_THREADS", "1");
    fs::create_directories(home.home() / "Desktop");
    fs::create_directories(home.home() / ".local/share/applications");
    folder = home.home() / ".local/share/Programs/Tolvane";
  }

  TempHome home;
  fs::path folder;
};

TEST_F(SetupWindow, InstallLaunchUninstallLeavesTheHomeAsItWas) {
  const std::vector<std::string> before = snapshot(home.home());
  {
    RunningSetup setup(TOLVANE_SETUP, {}, "Tolvane Setup");
    ASSERT_TRUE(setup.waitForWindow());
    ASSERT_TRUE(setup.waitForPage("install-options",
                                  [&](const Screen& s) { return optionsPage(setup, s, false); }));
    setup.click(kButtonX, kButtonY);
    ASSERT_TRUE(setup.waitForPage("install-finished",
                                  [&](const Screen& s) { return finishedPage(setup, s, false); }));
    EXPECT_EQ(readBytes(folder / "TolvaneLauncher"), readBytes(CARRIED_LAUNCHER));
    EXPECT_EQ(readBytes(folder / "uninstall"), readBytes(TOLVANE_SETUP));
    EXPECT_TRUE(fs::exists(home.home() / "Desktop/Tolvane Launcher.desktop"));
    EXPECT_TRUE(fs::exists(home.home() / ".local/share/applications/Tolvane Launcher.desktop"));
    EXPECT_TRUE(
        fs::exists(home.home() / ".local/share/applications/TolvaneLauncher-uninstall.desktop"));

    setup.click(kButtonX, kButtonY);  // "Launch"
    EXPECT_EQ(setup.waitForExit(), 0);
  }
  std::optional<pid_t> launcher;
  ASSERT_TRUE(waitFor([&] {
    return (launcher = findProcess(folder / "TolvaneLauncher")).has_value();
  })) << "Launch starts the installed launcher";
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(*launcher) + "/cwd"), folder);
  EXPECT_TRUE(waitFor([&] {
    return fs::is_directory(home.home() / ".local/share/TolvaneLauncher");
  })) << "the launcher made its data folder";
  killAndReap(*launcher);

  {
    RunningSetup setup(folder / "uninstall", {"/UNINSTALL"}, "Uninstall Tolvane");
    ASSERT_TRUE(setup.waitForWindow());
    ASSERT_TRUE(setup.waitForPage("uninstall-options",
                                  [&](const Screen& s) { return optionsPage(setup, s, true); }));
    setup.click(kButtonX, kButtonY);
    ASSERT_TRUE(setup.waitForPage("uninstall-finished",
                                  [&](const Screen& s) { return finishedPage(setup, s, false); }));
    setup.click(kButtonX, kButtonY);  // "Close"
    EXPECT_EQ(setup.waitForExit(), 0);
  }
  EXPECT_FALSE(fs::exists(folder)) << "the uninstaller removed itself and its emptied folder";

  // Left behind: the data folder (not asked to go) and the emptied parent
  // that the install created for its folder.
  std::vector<std::string> expected = before;
  expected.push_back(".local/share/Programs/");
  for (const std::string& path : snapshot(home.home())) {
    if (path.starts_with(".local/share/TolvaneLauncher/")) expected.push_back(path);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(snapshot(home.home()), expected);
}

TEST_F(SetupWindow, WorkingPageWhileTheLauncherIsWritten) {
  // A named pipe where the launcher goes holds the worker in its first write
  // until the test reads it: the working page stays up as long as needed.
  fs::create_directories(folder);
  ASSERT_EQ(mkfifo((folder / "TolvaneLauncher").c_str(), 0644), 0);
  RunningSetup setup(TOLVANE_SETUP, {}, "Tolvane Setup");
  ASSERT_TRUE(setup.waitForWindow());
  ASSERT_TRUE(setup.waitForPage("install-options-again",
                                [&](const Screen& s) { return optionsPage(setup, s, false); }));
  setup.click(kButtonX, kButtonY);
  ASSERT_TRUE(setup.waitForPage("install-working", [&](const Screen& s) {
    // No button, the bar and the spinner in the accent colour, slid into place.
    return setup.count(s, kBottomButton, accent) == 0 &&
           setup.count(s, kProgressRow, accent) > 40 &&
           setup.count(s, Box{290, 60, 300, 200}, accent) == 0 &&
           setup.count(s, Box{300, 60, 304, 200}, accent) > 0;
  }));
  const int pipe = ::open((folder / "TolvaneLauncher").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(pipe, 0);
  std::string written;
  char buffer[65536];
  for (ssize_t n; (n = ::read(pipe, buffer, sizeof buffer)) > 0;)
    written.append(buffer, static_cast<size_t>(n));
  ::close(pipe);
  EXPECT_EQ(written, readBytes(CARRIED_LAUNCHER));
  ASSERT_TRUE(setup.waitForPage("install-finished-again",
                                [&](const Screen& s) { return finishedPage(setup, s, false); }));
  setup.click(kCloseX, kCloseY);
  EXPECT_EQ(setup.waitForExit(), 0);
}

TEST_F(SetupWindow, FailedWriteShowsTheReason) {
  fs::create_directories(folder);
  fs::create_symlink("/dev/full", folder / "TolvaneLauncher");
  RunningSetup setup(TOLVANE_SETUP, {}, "Tolvane Setup");
  ASSERT_TRUE(setup.waitForWindow());
  ASSERT_TRUE(setup.waitForPage("install-options-full",
                                [&](const Screen& s) { return optionsPage(setup, s, false); }));
  setup.click(kButtonX, kButtonY);
  ASSERT_TRUE(setup.waitForPage("install-failed",
                                [&](const Screen& s) { return finishedPage(setup, s, true); }));
  EXPECT_FALSE(fs::exists(folder / "uninstall")) << "the work stopped at the failed write";
  setup.click(kButtonX, kButtonY);  // "Close": the launch offer is not made after a failure
  EXPECT_EQ(setup.waitForExit(), 0) << "the exit code does not tell a failed install";
  EXPECT_FALSE(
      fs::exists(home.home() / ".local/share/applications/TolvaneLauncher-uninstall.desktop"));
}

TEST(SetupProgram, WithoutADisplayExitsOne) {
  TempHome home;
  home.env().unset("DISPLAY");
  home.env().unset("WAYLAND_DISPLAY");
  const RunResult result = run(TOLVANE_SETUP, {});
  EXPECT_EQ(result.code, 1) << result.output;
  // It once ended without a word, and nobody could tell why.
  EXPECT_EQ(result.output,
            "TolvaneSetup: the window system did not start: X11: The DISPLAY environment variable "
            "is missing.\n");
  EXPECT_FALSE(fs::exists(home.home() / ".local/share/Programs")) << "nothing was installed";
}

}  // namespace
