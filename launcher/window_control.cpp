/*
 * Stands in for the system frame of a borderless window. afterFrame runs each frame after the App
 * fills its WindowRequests. It applies the one-frame requests and starts a drag or resize on a
 * press. It then moves or sizes the window while the button is held and ends both on release. The
 * drag and resize state, and the last unmaximized size, persist in the object between frames.
 */
#include "window_control.h"

#include <algorithm>

#include "app.h"
#include "uikit/theme.h"

bool WindowControl::inGrip(const FrameInput& input, bool maximized, float scale) {
  if (maximized) return false;
  // At scale 1 on a display 1240 pixels wide, the grip starts past x 1224; the far-negative mouse
  // position used when there is no pointer never falls in it.
  return input.mouse.x > input.display.x - 16 * scale &&
         input.mouse.y > input.display.y - 16 * scale;
}

void WindowControl::drawGrip(ImDrawList* drawList, ImVec2 display, float scale) {
  const float w = display.x, h = display.y, s = scale;
  for (int i = 1; i <= 3; ++i) {
    // Stroke i runs from 4·i·scale left of the corner to 4·i·scale above it, inset by 3·scale.
    drawList->AddLine(ImVec2(w - 4 * i * s, h - 3 * s), ImVec2(w - 3 * s, h - 4 * i * s),
                      ui::colorU32(ui::palette.textFaint, 0.6f), 1.0f);
  }
}

bool WindowControl::afterFrame(WindowRequests& requests, WindowOps& window, const FrameInput& input,
                               bool maximized, float scale) {
  if (!maximized) normal_ = window.size();
  const bool grip = inGrip(input, maximized, scale);

  if (requests.close) window.close();
  if (requests.minimize) {
    window.iconify();
  } else if (requests.minimizeAfterLaunch) {
    requests.minimizeAfterLaunch = false;
    window.iconify();
  }
  if (requests.toggleMaximize) {
    // Chosen by the window's state at the start of the frame.
    if (maximized) {
      window.restore();
    } else {
      window.maximize();
    }
  }
  // minimizeAfterLaunch and dragZone are not cleared here.
  requests.minimize = requests.toggleMaximize = requests.close = false;

  const ImVec2 cursor = window.cursor();
  const IntPoint pos = window.position();
  if (input.clicked) {
    if (grip) {
      resizing_ = true;
      resizeStartSize_ = window.size();
      resizeStartScreen_ = ImVec2(pos.x + cursor.x, pos.y + cursor.y);
    } else if (requests.dragZone && !input.doubleClicked) {
      dragging_ = true;
      grab_ = cursor;
      // A maximized window is restored once the mouse really moves: a press
      // that is the first half of a double click must leave it maximized.
      restoreOnMove_ = maximized;
    }
  }
  if (!input.down) dragging_ = resizing_ = restoreOnMove_ = false;

  if (dragging_ && restoreOnMove_) {
    const float dx = cursor.x - grab_.x, dy = cursor.y - grab_.y;
    const float threshold = kDragThreshold * scale;
    // At scale 1.5 the threshold is 9: a move of 6 right and 6 down (72 < 81) keeps the window
    // maximized.
    if (dx * dx + dy * dy < threshold * threshold) return grip || resizing_;
    restoreOnMove_ = false;
    // The restored window comes back centred under the cursor.
    window.restore();
    // Since pos was read before the restore, a 1240-wide window under a cursor at x 700 lands at
    // pos.x + 80; the vertical grab offset is kept.
    grab_.x = normal_.width / 2.0f;
  }
  if (dragging_) {
    // Moving the window by the cursor's offset from grab_ puts the cursor back at grab_, so each
    // frame applies only new motion.
    window.setPosition({pos.x + static_cast<int>(cursor.x - grab_.x),
                        pos.y + static_cast<int>(cursor.y - grab_.y)});
  }
  if (resizing_) {
    // The minimum is kept here: X11 without a window manager enforces none,
    // and a negative size must never reach the window system.
    const int w =
        resizeStartSize_.width + static_cast<int>(pos.x + cursor.x - resizeStartScreen_.x);
    const int h =
        resizeStartSize_.height + static_cast<int>(pos.y + cursor.y - resizeStartScreen_.y);
    // The size follows the cursor's travel across the screen since the press: starting 1240 wide
    // and moving 60 right gives 1300.
    window.setSize({std::max(minimum_.width, w), std::max(minimum_.height, h)});
  }
  return grip || resizing_;
}

WindowPlacement placeFirstWindow(float scale, std::optional<WorkArea> area) {
  WindowPlacement p;
  p.width = static_cast<int>(1240 * scale);
  // At scale 1.25 this gives 1550 × 975, with a minimum of 1250 × 800.
  p.height = static_cast<int>(780 * scale);
  p.minWidth = static_cast<int>(1000 * scale);
  p.minHeight = static_cast<int>(640 * scale);
  if (!area) return p;
  // A 1366 × 728 work area at scale 1 gives 1240 × 728, placed 63 pixels in from its left edge and
  // flush with its top.
  p.width = std::max(p.minWidth, std::min(p.width, area->width));
  p.height = std::max(p.minHeight, std::min(p.height, area->height));
  p.position = IntPoint{area->x + std::max(0, (area->width - p.width) / 2),
                        area->y + std::max(0, (area->height - p.height) / 2)};
  return p;
}
