// The launcher program: one borderless window over the animated background,
// the back end behind the App, the frame loop until the window closes. The
// process ends inside, with _Exit: the back end's threads run on (it has
// no stop call), so static destructors must not run under them. UI thread.
#pragma once

#include <functional>

struct EntryHooks {
  // Called after each frame is rendered and before it is shown, with the
  // framebuffer's size; the test twin reads the frame back there.
  std::function<void(int width, int height)> afterRender;
};

// Exit code 0 after a normal close; 1 when the window system cannot start or
// the window cannot be created (one line on standard error), or when the back
// end does not start (a message box).
[[noreturn]] void runLauncher(const EntryHooks& hooks = {});
