// What the window loop does in place of the system frame a borderless window
// lacks: dragging by the title bar, maximize, restore, minimize, close, and
// resizing from the bottom-right grip. The window is reached through
// WindowOps (GLFW in the entry, a fake in tests). UI thread only.
#pragma once

#include <optional>

#include "imgui.h"

struct WindowRequests;

struct IntPoint {
  int x = 0, y = 0;
};
struct IntSize {
  int width = 0, height = 0;
};

class WindowOps {
 public:
  virtual ~WindowOps() = default;
  virtual bool maximized() = 0;
  virtual void maximize() = 0;
  virtual void restore() = 0;
  virtual void iconify() = 0;
  virtual void close() = 0;  // the loop ends after this frame
  virtual IntPoint position() = 0;
  virtual void setPosition(IntPoint p) = 0;
  virtual IntSize size() = 0;
  virtual void setSize(IntSize s) = 0;
  virtual ImVec2 cursor() = 0;  // within the window, in screen units
};

// Mouse state of the frame, from the library.
struct FrameInput {
  ImVec2 mouse;    // the library's mouse position; far negative when none
  ImVec2 display;  // the library's display size
  bool clicked = false, doubleClicked = false, down = false;  // left button
};

class WindowControl {
 public:
  // `size` is the window's size when it opens.
  WindowControl(IntSize minimum, IntSize size) : minimum_(minimum), normal_(size) {}

  // The grip: the last 16 × scale pixels in both directions; never while
  // maximized.
  static bool inGrip(const FrameInput& input, bool maximized, float scale);
  // Three short diagonal strokes in the bottom-right corner.
  static void drawGrip(ImDrawList* drawList, ImVec2 display, float scale);

  // After the App's frame: acts on the window requests (clearing the one-frame
  // ones), starts, continues and ends a drag or a resize. `maximized` is the
  // window's state at the start of the frame. True while the diagonal resize
  // cursor should show (in the grip, or resizing).
  bool afterFrame(WindowRequests& requests, WindowOps& window, const FrameInput& input,
                  bool maximized, float scale);

  bool dragging() const { return dragging_; }
  bool resizing() const { return resizing_; }

 private:
  IntSize minimum_;
  IntSize normal_;  // the last size seen while not maximized: what a restore returns to
  // How far the mouse moves, in pixels at scale 1, before a press on the
  // title bar of a maximized window restores it (the library's own drag
  // threshold).
  static constexpr float kDragThreshold = 6.0f;
  bool dragging_ = false, resizing_ = false;
  bool restoreOnMove_ = false;  // dragging a window that is still maximized
  ImVec2 grab_;               // cursor within the window when the drag started
  IntSize resizeStartSize_;   // window size when the resize started
  ImVec2 resizeStartScreen_;  // cursor on the screen when the resize started
};

struct WorkArea {
  int x = 0, y = 0, width = 0, height = 0;
};

struct WindowPlacement {
  int width = 0, height = 0;
  int minWidth = 0, minHeight = 0;
  std::optional<IntPoint> position;  // none without a primary monitor
};

// The first window: 1240 × 780 and at least 1000 × 640, both × scale. With a
// work area (the primary monitor's, less panels and docks) it is shrunk to
// fit when needed, never below the minimum, centred, and kept inside it at
// the top and left, so the title bar (the only handle) is always on screen.
WindowPlacement placeFirstWindow(float scale, std::optional<WorkArea> area);
