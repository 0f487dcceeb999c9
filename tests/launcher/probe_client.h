// The window tests' hands and eyes on the test twin: reads the items the twin
// reports, finds widgets by label, and clicks, types and drags at them with
// xdotool (real X events, through GLFW, as a user's). Runs inside a
// scenario's display, on the test's thread.
//
// The twin's control folder (launcher/twin/main.cpp) holds items.json,
// rewritten by rename whenever the frame's items change and on request
// (items.request, removed once served):
//
//   {"frame": 812, "display": [1240, 780],
//    "items": [{"order": 5, "id": 3117126001, "kind": "item",
//               "window": "##root/##home_3C458ACE",
//               "label": "Create instance##hero_create",
//               "rect": [76, 336.2, 286, 390.2], "visible": [76, 336.2, 286, 390.2],
//               "stack": [1012991694], "disabled": false, "status": 256, "flags": 0},
//              ...],
//    "windows": [{"name": "##root", "rect": [0, 0, 1240, 780]}, ...],
//    "toasts": [{"kind": 1, "message": "Installed Sodium"}, ...],
//    "input_queue": 0}
//
// - toasts: the toasts on screen (kind 0 info, 1 success, 2 warning,
//   3 error); their text is drawn, not submitted as items.
//
// - items: every item the frame submitted, in submission order, as the
//   library's item hooks saw it. kind "window" is a window registering
//   itself (its label is its name). label is what the widget reported,
//   "##" parts included; empty when it reported none. Coordinates are window
//   pixels (x0, y0, x1, y1); visible is the part inside the window's clip
//   rectangle (zero-sized when clipped away). stack is the window's ID stack
//   at submission, window ID first, so pushed IDs can be checked
//   (Item::under). status holds the library's ImGuiItemStatusFlags, with
//   Checkable (1 << 22) and Checked (1 << 23) from toggles and segments;
//   disabled covers disabled blocks and kit buttons drawn disabled.
// - windows: the windows shown, back to front (the last one is on top).
// - input_queue: input events received but not yet taken in. The library
//   takes one key or button change per frame, so typed text arrives over
//   many frames; settle() waits until the queue is empty.
//
// A label query matches the whole label, its shown text (before "##", outer
// spaces trimmed: "Play" finds the menu row "        Play"), or, when the
// query starts with "##", the label's ID part ("##hero_create").
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace probe {

struct Rect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
  float cx() const { return (x0 + x1) / 2; }
  float cy() const { return (y0 + y1) / 2; }
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

struct Item {
  int order = 0;
  uint32_t id = 0;
  bool isWindow = false;
  std::string window, label;
  Rect rect, visible;
  std::vector<uint32_t> stack;
  bool disabled = false;
  int status = 0, flags = 0;

  std::string text() const;  // the shown part of the label
  bool checked() const { return (status & (1 << 23)) != 0; }
  // True when the item was submitted inside PushID(key) (or PushID(n)).
  bool under(std::string_view key) const;
  bool under(int n) const;
};

struct Frame {
  uint64_t number = 0;  // 0: no file yet
  int width = 0, height = 0;
  int inputQueue = 0;  // input events the twin has yet to take in
  std::vector<Item> items;
  std::vector<std::pair<std::string, Rect>> windows;  // back to front

  // Every matching item in submission order.
  std::vector<const Item*> all(std::string_view label, std::string_view window = {}) const;
  const Item* find(std::string_view label, std::string_view window = {}, int index = 0) const;
  std::string labels() const;  // a listing for failure messages
  bool windowShown(std::string_view nameContains) const;
  // True when a window in front of the item's own (not one of its child
  // windows) lies over the item's visible centre, so a click would miss it.
  bool covered(const Item& item) const;
};

bool labelMatches(std::string_view label, std::string_view query);

// What to wait for: the index-th item (in submission order) whose label
// matches, in a window whose name contains `window`, under a pushed ID when
// given, shown (visible part not empty, no other window over it), and
// enabled when asked:
//   client.waitFor(probe::Query("Create").in("##editor").whenEnabled())
struct Query {
  std::string label;
  std::string window;
  int index = 0;
  std::optional<std::string> under;
  std::optional<int> underNumber;
  bool enabled = false;

  Query(const char* l) : label(l) {}  // NOLINT: a bare label is a query
  Query(std::string l) : label(std::move(l)) {}  // NOLINT
  Query& in(std::string w) { window = std::move(w); return *this; }
  Query& nth(int i) { index = i; return *this; }
  Query& underKey(std::string key) { under = std::move(key); return *this; }
  Query& underIndex(int n) { underNumber = n; return *this; }
  Query& whenEnabled() { enabled = true; return *this; }
};

class Client {
 public:
  // The twin's control folder and its X window id (from xdotool search).
  Client(std::filesystem::path control, std::string windowId);

  Frame read() const;  // items.json as it is now (number 0 when absent)
  Frame fresh();       // asks for the next frame's items and reads them

  // Polls until the query holds; the item, or nothing after the limit (a
  // guard against a hang, never a measure of speed) with a gtest failure
  // naming what was shown.
  std::optional<Item> waitFor(const Query& query,
                              std::chrono::milliseconds limit = std::chrono::seconds(90));
  bool waitGone(const Query& query, std::chrono::milliseconds limit = std::chrono::seconds(90));
  // Turns the mouse wheel over the item's window until the whole item is
  // inside the window's clip rectangle. Widgets clipped away report no
  // label, so while the item is not found the query's window is scrolled
  // down.
  std::optional<Item> reveal(Query query,
                             std::chrono::milliseconds limit = std::chrono::seconds(90));

  // Window position on the screen, from xdotool.
  struct Origin {
    int x = 0, y = 0, width = 0, height = 0;
  };
  Origin origin() const;

  // Input at window-pixel coordinates, or at an item's visible centre.
  void moveTo(float x, float y);
  void moveTo(const Item& item);
  void click(float x, float y, int button = 1);
  void click(const Item& item, int button = 1);
  void doubleClick(float x, float y);
  // Press at one point, move in steps, release at the other; both points
  // are taken against the window's position when the drag starts, so a
  // drag that moves the window ends where a hand would.
  void drag(float fromX, float fromY, float toX, float toY);
  // Clicks the text field, selects all its text and types the new one.
  void replaceText(const Item& field, const std::string& text);
  void type(const std::string& text);
  void key(const std::string& keysym);  // xdotool key names: "Return", "ctrl+a"

  // Waits until input sent before has been taken in: two frames whose event
  // poll began after it, then until the twin's input queue is empty, then
  // one frame more to draw the outcome.
  void settle();
  // The next frame as a PNG, copied to `to`; false when none came.
  bool screenshot(const std::filesystem::path& to);

  const std::string& windowId() const { return window_; }

 private:
  std::filesystem::path control_;
  std::string window_;
};

// The clipboard's text, through xclip; empty when it holds none.
std::string clipboardText();
// Runs xdotool with the arguments; false when it failed.
bool xdotool(std::vector<std::string> args);

}  // namespace probe
