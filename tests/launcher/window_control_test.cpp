// What the window loop does to the window on a fake one: the grip, dragging,
// maximize and restore, double clicks, minimize after launch, and where the
// first window goes. Also the window icon's and the resize cursor's pixels.
#include "window_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app.h"
#include "resize_cursor.h"
#include "window_icon.h"

namespace {

// A window on a screen: the cursor is kept in screen coordinates, so moving
// the window moves the cursor within it, as on a real desktop.
class FakeWindow final : public WindowOps {
 public:
  // maximize saves normalPos and normalSize so that restore can bring them back.
  bool isMaximized = false;
  IntPoint pos{100, 100};
  IntSize sz{1240, 780};
  ImVec2 screenCursor{0, 0};
  IntPoint normalPos{100, 100};
  IntSize normalSize{1240, 780};
  // Every call that changes the window is logged here, in order, for the tests to compare.
  std::vector<std::string> calls;

  bool maximized() override { return isMaximized; }
  void maximize() override {
    calls.push_back("maximize");
    normalPos = pos;
    normalSize = sz;
    isMaximized = true;
    pos = {0, 0};
    sz = {1600, 1000};
  }
  void restore() override {
    calls.push_back("restore");
    isMaximized = false;
    pos = normalPos;
    sz = normalSize;
  }
  void iconify() override { calls.push_back("iconify"); }
  void close() override { calls.push_back("close"); }
  IntPoint position() override { return pos; }
  void setPosition(IntPoint p) override {
    calls.push_back("move " + std::to_string(p.x) + "," + std::to_string(p.y));
    pos = p;
  }
  IntSize size() override { return sz; }
  void setSize(IntSize s) override {
    calls.push_back("size " + std::to_string(s.width) + "x" + std::to_string(s.height));
    sz = s;
  }
  // The cursor relative to the window: screen position minus window position.
  ImVec2 cursor() override { return ImVec2(screenCursor.x - pos.x, screenCursor.y - pos.y); }
};

class WindowLoop : public ::testing::Test {
 protected:
  // One frame's mouse: the cursor at a screen position, the button as given.
  bool step(ImVec2 screen, bool clicked, bool down, bool doubleClicked = false) {
    window.screenCursor = screen;
    // The maximized state is read before afterFrame, so the control sees the state at the start of
    // the frame.
    const bool maximized = window.isMaximized;
    FrameInput input;
    input.mouse = window.cursor();
    input.display =
        ImVec2(static_cast<float>(window.sz.width), static_cast<float>(window.sz.height));
    input.clicked = clicked;
    input.down = down;
    input.doubleClicked = doubleClicked;
    // True while the cursor is in the grip or a resize is under way, as
    // GripResizesAndNeverBelowTheMinimum shows.
    return control.afterFrame(requests, window, input, maximized, scale);
  }

  FakeWindow window;
  WindowRequests requests;
  float scale = 1.0f;
  // Minimum size 1000 × 640 and normal size 1240 × 780.
  WindowControl control{{1000, 640}, {1240, 780}};
};

TEST(Grip, IsTheLast16PixelsTimesScaleAndNeverWhileMaximized) {
  const struct {
    const char* name;
    ImVec2 mouse;
    float scale;
    bool maximized;
    bool inGrip;
  } rows[] = {
      {"corner", {1239, 779}, 1, false, true},
      {"just inside", {1224.5f, 764.5f}, 1, false, true},
      {"on the edge", {1224, 779}, 1, false, false},
      {"only the right edge", {1239, 700}, 1, false, false},
      {"wider at 1.5", {1217, 757}, 1.5f, false, true},
      {"maximized", {1239, 779}, 1, true, false},
      {"no mouse", {-3.4e38f, -3.4e38f}, 1, false, false},
  };
  // At scale 1 on 1240 × 780 the grip is x > 1224 and y > 764, so 1224 itself is out; at 1.5 it is
  // 24 px, so 1217 is in. A mouse far off-screen is never in.
  for (const auto& r : rows) {
    FrameInput input;
    input.mouse = r.mouse;
    input.display = ImVec2(1240, 780);
    EXPECT_EQ(WindowControl::inGrip(input, r.maximized, r.scale), r.inGrip) << r.name;
  }
}

TEST_F(WindowLoop, GripResizesAndNeverBelowTheMinimum) {
  // The window sits at (100, 100), so screen (1335, 875) is (1235, 775) inside it: in the grip.
  EXPECT_TRUE(step({1335, 875}, false, false)) << "in the grip: the diagonal cursor";
  EXPECT_TRUE(step({1335, 875}, true, true));
  EXPECT_TRUE(control.resizing());
  // Moving by (+60, +40) grows 1240 × 780 to 1300 × 820.
  EXPECT_TRUE(step({1395, 915}, false, true));
  EXPECT_EQ(window.sz.width, 1300);
  EXPECT_EQ(window.sz.height, 820);
  EXPECT_TRUE(step({200, 100}, false, true)) << "still resizing far outside the grip";
  // Shrinking that far is clamped to the minimum of 1000 × 640.
  EXPECT_EQ(window.sz.width, 1000);
  EXPECT_EQ(window.sz.height, 640);
  EXPECT_TRUE(step({-5000, -5000}, false, true));
  EXPECT_EQ(window.sz.width, 1000) << "no negative size reaches the window";
  // Releasing the button ends the resize, and this cursor is outside the grip.
  EXPECT_FALSE(step({200, 100}, false, false));
  EXPECT_FALSE(control.resizing());
  EXPECT_EQ(window.pos.x, 100) << "a resize never moves the window";
}

TEST_F(WindowLoop, TitleBarDragFollowsTheGrabPoint) {
  requests.dragZone = true;
  // The grab is at (300, 20) within the window at (100, 100).
  step({400, 120}, true, true);
  EXPECT_TRUE(control.dragging());
  requests.dragZone = false;  // the drag goes on wherever the mouse goes
  step({450, 90}, false, true);
  // The cursor at (450, 90) minus that grab gives (150, 70); (1000, 500) gives (700, 480).
  EXPECT_EQ(window.pos.x, 150);
  EXPECT_EQ(window.pos.y, 70);
  step({1000, 500}, false, true);
  EXPECT_EQ(window.pos.x, 700);
  EXPECT_EQ(window.pos.y, 480);
  // Releasing the button ends the drag, and the window stays where it was.
  step({1000, 600}, false, false);
  EXPECT_FALSE(control.dragging());
  EXPECT_EQ(window.pos.y, 480);
}

TEST_F(WindowLoop, ClickOutsideTheDragZoneDoesNothing) {
  // With dragZone false, the press starts nothing and the window gets no calls.
  step({400, 500}, true, true);
  step({450, 550}, false, true);
  EXPECT_FALSE(control.dragging());
  EXPECT_TRUE(window.calls.empty());
}

TEST_F(WindowLoop, DoubleClickStartsNoDrag) {
  requests.dragZone = true;
  // A double-click press never starts a drag.
  step({400, 120}, true, true, true);
  EXPECT_FALSE(control.dragging());
  step({450, 130}, false, true);
  EXPECT_TRUE(window.calls.empty());
}

TEST_F(WindowLoop, MaximizeTogglesAndTheRequestLastsOneFrame) {
  requests.toggleMaximize = true;
  // The request is cleared within the frame; the next frame without it does nothing, and the third
  // restores the window.
  step({0, 0}, false, false);
  EXPECT_TRUE(window.isMaximized);
  EXPECT_FALSE(requests.toggleMaximize);
  step({0, 0}, false, false);
  requests.toggleMaximize = true;
  step({0, 0}, false, false);
  EXPECT_FALSE(window.isMaximized);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"maximize", "restore"}));
}

TEST_F(WindowLoop, DraggingAMaximizedWindowRestoresItCentredUnderTheCursor) {
  // This first frame lets the control see the 1240-wide normal size before the fake maximizes.
  step({0, 0}, false, false);  // seen at its normal size
  window.maximize();
  requests.dragZone = true;
  step({800, 20}, true, true);
  step({803, 22}, false, true);  // within the drag threshold: still maximized
  EXPECT_TRUE(window.isMaximized);
  step({800, 20}, false, true);
  EXPECT_TRUE(window.isMaximized);
  // 20 px of travel passes the threshold: the window is restored and placed so x = 820 − 1240 / 2
  // = 200.
  step({820, 20}, false, true);
  EXPECT_FALSE(window.isMaximized);
  EXPECT_EQ(window.sz.width, 1240);
  // Half the restored width left of the cursor: x from 200 to 1440.
  EXPECT_EQ(window.pos.x, 200);
  EXPECT_EQ(window.pos.y, 0);
  // It then follows the cursor: +100 and +40 give (300, 40).
  step({920, 60}, false, true);
  EXPECT_EQ(window.pos.x, 300);
  EXPECT_EQ(window.pos.y, 40);
}

TEST_F(WindowLoop, DoubleClickOnAMaximizedTitleBarRestoresIt) {
  step({0, 0}, false, false);
  window.maximize();
  window.calls.clear();
  requests.dragZone = true;
  step({800, 20}, true, true);  // first press: a drag that has not moved
  step({800, 20}, false, false);
  EXPECT_TRUE(window.isMaximized);
  requests.toggleMaximize = true;  // the title bar saw the double click
  // The double click only restores; there is no move, because the earlier press never passed the
  // threshold.
  step({800, 20}, true, true, true);
  EXPECT_FALSE(window.isMaximized);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"restore"}));
}

TEST_F(WindowLoop, MinimizeAfterLaunchHappensOnce) {
  // The request is cleared in the first frame, so a second frame does not iconify again.
  requests.minimizeAfterLaunch = true;
  step({0, 0}, false, false);
  EXPECT_FALSE(requests.minimizeAfterLaunch);
  step({0, 0}, false, false);
  EXPECT_EQ(window.calls, std::vector<std::string>{"iconify"});
}

TEST_F(WindowLoop, MinimizeAndCloseRequests) {
  requests.minimize = true;
  requests.close = true;
  step({0, 0}, false, false);
  // Both requests are handled in one frame, close logged before iconify.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"close", "iconify"}));
  EXPECT_FALSE(requests.minimize);
  EXPECT_FALSE(requests.close);
}

TEST(FirstWindow, FitsTheWorkArea) {
  const struct {
    const char* name;
    float scale;
    std::optional<WorkArea> area;
    int x, y, width, height, minWidth, minHeight;
  } rows[] = {
      {"centred at scale 1", 1, WorkArea{0, 0, 1600, 1000}, 180, 110, 1240, 780, 1000, 640},
      {"work area beside a panel", 1, WorkArea{64, 0, 1856, 1080}, 372, 150, 1240, 780, 1000, 640},
      {"second monitor", 1, WorkArea{1920, 0, 2560, 1440}, 2580, 330, 1240, 780, 1000, 640},
      // At 1.5 the 1860 × 1170 window would overhang a 1080-line screen.
      {"shrunk to fit at 1.5", 1.5f, WorkArea{0, 0, 1920, 1040}, 30, 0, 1860, 1040, 1500, 960},
      {"never below the minimum", 1.5f, WorkArea{0, 28, 1366, 740}, 0, 28, 1500, 960, 1500, 960},
  };
  // Centring: 64 + (1856 − 1240) / 2 = 372 and (1080 − 780) / 2 = 150. At 1.5 the height is cut to
  // the area's 1040 and x is (1920 − 1860) / 2 = 30. In a 1366 × 740 area the 1500 × 960 minimum
  // wins, placed at the area's corner (0, 28).
  for (const auto& r : rows) {
    const WindowPlacement p = placeFirstWindow(r.scale, r.area);
    ASSERT_TRUE(p.position.has_value()) << r.name;
    EXPECT_EQ(p.position->x, r.x) << r.name;
    EXPECT_EQ(p.position->y, r.y) << r.name;
    EXPECT_EQ(p.width, r.width) << r.name;
    EXPECT_EQ(p.height, r.height) << r.name;
    EXPECT_EQ(p.minWidth, r.minWidth) << r.name;
    EXPECT_EQ(p.minHeight, r.minHeight) << r.name;
  }
  // With no area there is no position, and the size is the normal size times 1.5: 1240 × 1.5 =
  // 1860 and 780 × 1.5 = 1170.
  const WindowPlacement none = placeFirstWindow(1.5f, std::nullopt);
  EXPECT_FALSE(none.position.has_value()) << "no primary monitor";
  EXPECT_EQ(none.width, 1860);
  EXPECT_EQ(none.height, 1170);
}

TEST(WindowIcon, Pixels) {
  const std::vector<uint8_t> px = windowIconPixels();
  ASSERT_EQ(px.size(), 48u * 48u * 4u);
  // Pixels are stored row by row, 4 bytes each, so (row, col) starts at (row × 48 + col) × 4.
  const auto at = [&](int row, int col) {
    const uint8_t* p = &px[(static_cast<size_t>(row) * 48 + col) * 4];
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  const struct {
    const char* name;
    int row, col;
    std::vector<int> rgba;
  } rows[] = {
      {"corner outside the hexagon", 0, 0, {0, 0, 0, 0}},
      {"above the flat top", 1, 24, {0, 0, 0, 0}},
      {"top left of the sweep", 2, 12, {122, 110, 244, 255}},
      {"bottom right of the sweep", 45, 35, {50, 192, 239, 255}},
      {"left point", 24, 0, {111, 122, 243, 255}},
      {"in the play triangle", 24, 22, {255, 255, 255, 255}},
      {"right of the triangle's tip", 24, 34, {74, 165, 241, 255}},
      {"right point", 24, 47, {60, 181, 240, 255}},
  };
  for (const auto& r : rows) EXPECT_EQ(at(r.row, r.col), r.rgba) << r.name;
}

TEST(ResizeCursor, DiagonalArrowWithOutline) {
  const int side = 24;
  const std::vector<uint8_t> px = resizeCursorPixels(side);
  ASSERT_EQ(px.size(), static_cast<size_t>(side * side * 4));
  // Byte 3 of each pixel is alpha and byte 0 is red.
  const auto alpha = [&](int x, int y) { return px[(static_cast<size_t>(y) * side + x) * 4 + 3]; };
  const auto red = [&](int x, int y) { return px[(static_cast<size_t>(y) * side + x) * 4]; };
  EXPECT_EQ(red(12, 12), 255) << "white in the middle of the shaft";
  EXPECT_EQ(alpha(12, 12), 255);
  EXPECT_EQ(red(3, 3), 255) << "white in the north-west head";
  EXPECT_EQ(red(20, 20), 255) << "white in the south-east head";
  EXPECT_EQ(alpha(20, 3), 0) << "the other diagonal is empty";
  EXPECT_EQ(alpha(3, 20), 0);
  // Somewhere between the shaft and the empty corner lies the black outline.
  bool outline = false;
  // Scans right from the shaft's centre along row 12 for an opaque pixel with no red: the outline.
  for (int x = 12; x < side && !outline; ++x) outline = alpha(x, 12) == 255 && red(x, 12) == 0;
  EXPECT_TRUE(outline);
}

}  // namespace
