// The setup's one window: a brand panel on the left and three pages on the
// right (options, working, finished), with the install or uninstall running on
// one worker thread in between. Everything here runs on the UI thread; the
// worker shares only the SetupState. The app lives as long as the window.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "setup_state.h"

namespace setup {

enum class Mode { Install, Uninstall };

// Uninstall when any argument after the program's name is "/uninstall" in any
// letter case; every other argument is ignored.
Mode modeFromArguments(int argc, const char* const* argv);

const char* windowTitle(Mode mode);

// The window is 720 × 460 at scale 1, each side truncated to whole pixels;
// the brand panel takes 260 of the width.
struct WindowSize {
  int width, height;
};
WindowSize windowSize(float scale);
float brandPanelWidth(float scale);

struct Options {
  bool desktop = true;      // "##desk"
  bool menu = true;         // "##start"
  bool launch = true;       // "##run": offer "Launch" when the install is done
  bool deleteData = false;  // "##data"
};

enum class Phase { Options = 0, Working = 1, Finished = 2 };

// What the window needs from outside; the program's entry passes the real
// work and system calls, tests their own.
struct SetupHooks {
  // The install or uninstall for the mode, run on the worker thread with a
  // copy of the folder and options.
  std::function<void(SetupState&, const std::filesystem::path& folder, const Options& options)>
      work;
  // Starts a thread running the body; throws std::system_error when it
  // cannot, as std::thread does. Empty: std::thread.
  std::function<std::thread(std::function<void()>)> startThread;
  // Starts the installed launcher in the folder; the outcome is not examined.
  std::function<void(const std::filesystem::path& folder)> launch;
  // The cursor in window coordinates and a move of the window by whole
  // pixels, for dragging the borderless window by its top band. Empty: no drag.
  std::function<std::pair<double, double>()> cursor;
  std::function<void(int dx, int dy)> moveWindow;
  // Where "~" in the folder text points.
  std::filesystem::path home;
};

// The texts and choices of the page shown, as the frame draws them.
struct PageView {
  std::string title;
  std::string text;        // the dim line under the title (options and finished pages)
  std::string statusLine;  // the working page's "<status>  ·  <percent>%"
  bool closeButton = true;
  bool folderField = false;
  std::vector<std::pair<std::string, std::string>> rows;  // option rows: ID, label
  std::string button;  // the bottom-right button's label; empty on the working page
  int buttonVariant = 0;
  int buttonIcon = 0;
  bool failed = false;  // the finished page's badge
};

class SetupApp {
 public:
  // `folder`: the folder offered in install mode; in uninstall mode the one
  // holding the running program's file, which the work is given unchanged.
  SetupApp(Mode mode, const std::filesystem::path& folder, SetupHooks hooks);
  ~SetupApp();  // waits for a worker still running
  SetupApp(const SetupApp&) = delete;
  SetupApp& operator=(const SetupApp&) = delete;

  // One frame of the window "##setup" over the main viewport, between the
  // library's NewFrame (after ui::beginFrame) and Render.
  void frame();

  PageView page() const;
  Phase phase() const { return phase_; }
  Mode mode() const { return mode_; }
  bool closeRequested() const { return closeRequested_; }
  Options& options() { return options_; }
  std::string& folderText() { return folderText_; }
  const SetupState& state() const { return state_; }
  // The folder the work was given (after the Install or Uninstall click).
  const std::filesystem::path& workFolder() const { return workFolder_; }

  // After the last frame: waits for a worker still running (a system close
  // during the work ends the program only when the work has ended). True
  // when an uninstall finished without failure, so the uninstaller may
  // remove itself.
  bool finish();

 private:
  void startWork(double t);
  void drawBrandPanel(float x0, float y0, float panelHeight, double t);
  void dragWindow(float y0);
  void drawOptions(const PageView& view, float left, float width, float bottom, double t);
  void drawWorking(const PageView& view, float width);
  void drawFinished(const PageView& view, float left, float width, float bottom, double t);
  bool bottomButton(const PageView& view, float left, float width, float bottom);

  Mode mode_;
  SetupHooks hooks_;
  std::filesystem::path ownFolder_;
  std::string folderText_;
  Options options_;
  Phase phase_ = Phase::Options;
  double phaseStart_ = 0;
  bool closeRequested_ = false;
  bool dragging_ = false;
  std::pair<double, double> dragStart_{0, 0};
  float shownProgress_ = 0;
  std::filesystem::path workFolder_;
  SetupState state_;
  std::thread worker_;
};

}  // namespace setup
