// What the real-window rounds share besides the probe client: starting the
// small X tools, waiting for the twin's window, reading a screenshot back for
// pixel checks, naming where the screenshots go, finding an instance in the
// data folder and reading the console through "Copy".
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "probe_client.h"

namespace on_screen {

// Runs a tool (xdotool, xprop, ...) from an argument vector; its output.
std::string tool(std::vector<std::string> argv);
// The X id of the visible "Tolvane Launcher" window; empty when none.
std::string visibleWindow();
// Waits for the twin's window to be shown. When the twin ends first, or no
// window shows within the wait, the calling test fails with the twin's exit
// code and what it wrote to standard error (its file `err`); empty then.
std::string waitForWindow(proc::Child& twin, const std::filesystem::path& err);

struct Rgb {
  unsigned char r, g, b;
};

// A PNG of the twin's frame, read back for pixel checks. Rectangles are in
// window pixels and clipped to the picture.
struct Shot {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;  // empty when the file could not be read

  explicit Shot(const std::filesystem::path& file);
  // Mean luma over the rectangle.
  double luma(const probe::Rect& r) const;
  // Mean red minus mean blue over the rectangle.
  double redOverBlue(const probe::Rect& r) const;
  // Pixels whose red clearly leads both other channels.
  int reddish(const probe::Rect& r) const;
  // Pixels within `tolerance` of the colour in every channel.
  int near(const probe::Rect& r, Rgb c, int tolerance = 40) const;

 private:
  template <typename Fn>
  void each(const probe::Rect& r, Fn fn) const;
};

// The id of the instance with this name in the data folder; empty when none.
std::string instanceNamed(const std::filesystem::path& data, const std::string& name);

// The console's text through its "Copy" button and the clipboard, once it
// holds `mustHold` (what it held last when the wait ran out).
std::string copiedLog(probe::Client& ui, const std::string& mustHold);

// Where a round's screenshots go: the folder `name` under
// LAUNCHER_SCREENSHOT_DIR when that is set, else "shots" in the round's own
// folder.
std::filesystem::path shotsDir(const std::filesystem::path& root, const std::string& name);

}  // namespace on_screen
