// Holds a frame loop to the display's rate where the buffer swap does not
// wait for the display (virtual displays, software renderers, drivers that
// force vertical sync off): without it such a loop draws as fast as it can.
// Where the swap does wait, a frame already lasts a whole period and nothing
// is added. UI thread only; one pacer per frame loop.
#pragma once

#include <functional>
#include <optional>

struct GLFWmonitor;

namespace ui {

// A wait shorter than this is not made. The refresh rate is known to whole
// hertz only (a 59.94 Hz display may read 59), so a frame that the display
// already held can end up to a third of a millisecond before the period
// computed from it; and a wait that short costs more than it holds.
constexpr double kShortestFrameWait = 0.001;

// The refresh period in seconds: 1 / rate, with 60 Hz when the rate is
// unknown (0 or less).
double refreshPeriod(int refreshRate);

// How long to wait after a frame that lasted `frameSeconds`: the rest of the
// period, or 0 when the frame took all of it (or all but the shortest wait).
double frameWait(double frameSeconds, double period);

class FramePacer {
 public:
  struct Clock {
    std::function<double()> now;                // seconds on a steady clock
    std::function<void(double seconds)> wait;  // may return early
  };

  FramePacer(int refreshRate, Clock clock);

  // Called once a frame, after its buffers were swapped: waits until one
  // period has passed since the previous call returned. A wait that returns
  // early (an event woke it) is made again for the rest. The first call
  // only starts the count.
  void endFrame();

  double period() const { return period_; }

 private:
  double period_;
  Clock clock_;
  std::optional<double> frameStart_;
};

// The pacer of a GLFW frame loop: the monitor's refresh rate (its current
// video mode; 60 Hz without a monitor or mode), GLFW's clock, and
// glfwWaitEventsTimeout as the wait, so that input and window events are
// taken in while it waits and reach the next frame.
FramePacer displayPacer(GLFWmonitor* monitor);

}  // namespace ui
