/*
 * Paces frames to the display's refresh period. endFrame waits out whatever part of the period the
 * frame left unused, through an injected clock that GLFW backs with glfwGetTime and
 * glfwWaitEventsTimeout.
 */
#include "uikit/frame_pacer.h"

#include <GLFW/glfw3.h>

#include <utility>

namespace ui {

double refreshPeriod(int refreshRate) {
  // An unknown or zero rate falls back to 60 Hz.
  return 1.0 / (refreshRate > 0 ? refreshRate : 60);
}

double frameWait(double frameSeconds, double period) {
  const double rest = period - frameSeconds;
  return rest >= kShortestFrameWait ? rest : 0.0;
}

FramePacer::FramePacer(int refreshRate, Clock clock)
    : period_(refreshPeriod(refreshRate)), clock_(std::move(clock)) {}

void FramePacer::endFrame() {
  double now = clock_.now();
  if (frameStart_) {
    // An event can end a wait early, so the gap is measured again and waited out until it drops
    // below kShortestFrameWait.
    for (double rest; (rest = frameWait(now - *frameStart_, period_)) > 0; now = clock_.now())
      clock_.wait(rest);
  }
  frameStart_ = now;
}

FramePacer displayPacer(GLFWmonitor* monitor) {
  const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
  return FramePacer(mode ? mode->refreshRate : 0,
                    {[] { return glfwGetTime(); }, [](double s) { glfwWaitEventsTimeout(s); }});
}

}  // namespace ui
