// What the desktop adds to a borderless window: a dark frame and rounded
// corners where the window manager draws them. Set once on the UI thread,
// after the window is created; failures are ignored (the window works
// without them).
#pragma once

struct GLFWwindow;

namespace platform {

// Asks for immersive dark mode and rounded corners. On Linux it does
// nothing: a borderless X11 window has no frame to colour or round.
void apply_window_attributes(GLFWwindow* window);

}  // namespace platform
