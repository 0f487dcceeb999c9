/*
 * Implements the probe client. It parses the twin's items.json into Frame and Item values and
 * matches widgets by label, window, pushed ID and visibility. It drives the twin through xdotool
 * at screen positions worked out from the window's current geometry. fresh() is the handshake: it
 * writes items.request and waits for the twin to remove it, so the next read reflects a newer
 * frame. The input helpers call settle() after each step, so a later read sees what the input
 * caused. All state is the control folder and the X window id.
 */
#include "probe_client.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "child_process.h"
#include "imgui.h"
#include "imgui_internal.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace probe {

namespace {

// Strips only spaces, not tabs or newlines, so "  Play " becomes "Play".
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Anything but an array of exactly four numbers gives an all-zero Rect, which is empty(), so such
// an item is never treated as shown.
Rect rectOf(const Json& j) {
  Rect r;
  if (!j.is_array() || j.size() != 4) return r;
  for (const Json& v : j)
    if (!v.is_number()) return r;
  r.x0 = j[0].get<float>();
  r.y0 = j[1].get<float>();
  r.x1 = j[2].get<float>();
  r.y1 = j[3].get<float>();
  return r;
}

// Falls back when the key is missing or holds the wrong JSON type, so a malformed entry never
// throws. For numbers, get<T> converts, so a float stored under an int key is truncated.
template <typename T>
T field(const Json& j, const char* key, T fallback) {
  const auto it = j.find(key);
  if (it == j.end()) return fallback;
  if constexpr (std::is_same_v<T, std::string>) {
    return it->is_string() ? it->get<std::string>() : fallback;
  } else if constexpr (std::is_same_v<T, bool>) {
    return it->is_boolean() ? it->get<bool>() : fallback;
  } else {
    return it->is_number() ? it->get<T>() : fallback;
  }
}

// Every child is limited to 30 seconds. Only standard output is returned, and the exit code is
// given back only when asked for.
std::string run(std::vector<std::string> argv, int* code = nullptr) {
  proc::Options o;
  o.argv = std::move(argv);
  const proc::Ran ran = proc::run(o, std::chrono::seconds(30));
  if (code) *code = ran.code;
  return ran.out;
}

// lround rounds halves away from zero: 10.5 becomes "11" and -0.5 becomes "-1".
std::string coordinate(float v) {
  return std::to_string(static_cast<int>(std::lround(v)));
}

}  // namespace

// --- items ----------------------------------------------------------------------

std::string Item::text() const {
  // "Create instance##hero_create" becomes "Create instance", and "##only_id" becomes "".
  std::string_view l = label;
  const size_t hashes = l.find("##");
  if (hashes != std::string_view::npos) l = l.substr(0, hashes);
  return std::string(trimmed(l));
}

// Dear ImGui hashes a pushed string ID with the current stack top as seed, so entry i must equal
// the hash of key seeded by entry i-1. The loop starts at 1 because stack[0] is the window ID,
// which has no parent. Copying into k gives ImHashStr the null terminator it reads up to when the
// length is 0.
bool Item::under(std::string_view key) const {
  const std::string k(key);
  for (size_t i = 1; i < stack.size(); ++i)
    if (stack[i] == ImHashStr(k.c_str(), 0, stack[i - 1])) return true;
  return false;
}

// Same check for an integer ID, matching the raw bytes of n hashed the way PushID(int) hashes
// them.
bool Item::under(int n) const {
  for (size_t i = 1; i < stack.size(); ++i)
    if (stack[i] == ImHashData(&n, sizeof n, stack[i - 1])) return true;
  return false;
}

// An empty query matches only an empty label, through the exact test. Query "##hero_create"
// compares against everything from the label's first "##". Query "Play" matches the label "
// Play##row" through its trimmed shown part.
bool labelMatches(std::string_view label, std::string_view query) {
  if (label == query) return true;
  const size_t hashes = label.find("##");
  if (query.rfind("##", 0) == 0)
    return hashes != std::string_view::npos && label.substr(hashes) == query;
  const std::string_view shown = hashes == std::string_view::npos ? label : label.substr(0, hashes);
  return !query.empty() && trimmed(shown) == query;
}

// Window-registration entries are skipped. The window filter is a substring test, so "##home" also
// matches "##root/##home_3C458ACE".
std::vector<const Item*> Frame::all(std::string_view label, std::string_view window) const {
  std::vector<const Item*> out;
  for (const Item& item : items) {
    if (item.isWindow || !labelMatches(item.label, label)) continue;
    if (!window.empty() && item.window.find(window) == std::string::npos) continue;
    out.push_back(&item);
  }
  return out;
}

const Item* Frame::find(std::string_view label, std::string_view window, int index) const {
  const std::vector<const Item*> found = all(label, window);
  // A negative index or one past the matches gives nullptr, not an error.
  return index >= 0 && index < static_cast<int>(found.size()) ? found[index] : nullptr;
}

std::string Frame::labels() const {
  std::ostringstream out;
  out << "frame " << number << ":";
  for (const Item& item : items) {
    if (item.label.empty() || item.isWindow) continue;
    out << "\n  [" << item.window << "] \"" << item.label << "\"" << (item.disabled ? " (disabled)" : "")
        << " at " << item.rect.x0 << "," << item.rect.y0;
  }
  out << "\n  windows:";
  for (const auto& [name, rect] : windows) out << " " << name;
  return out.str();
}

bool Frame::windowShown(std::string_view nameContains) const {
  for (const auto& [name, rect] : windows)
    if (name.find(nameContains) != std::string::npos) return true;
  return false;
}

// Windows are listed back to front, so only those after the item's own window can lie over it. If
// the item's window is not listed, inFront stays false and the item never counts as covered. The
// test is half-open: a centre exactly on x1 or y1 is outside.
bool Frame::covered(const Item& item) const {
  const float x = item.visible.cx(), y = item.visible.cy();
  bool inFront = false;
  for (const auto& [name, rect] : windows) {
    if (name == item.window) {
      inFront = true;
      continue;
    }
    // Child windows are named after their parent followed by "/".
    const bool family = name.rfind(item.window + "/", 0) == 0;
    if (inFront && !family && x >= rect.x0 && x < rect.x1 && y >= rect.y0 && y < rect.y1)
      return true;
  }
  return false;
}

// --- the client -----------------------------------------------------------------

Client::Client(fs::path control, std::string windowId)
    : control_(std::move(control)), window_(std::move(windowId)) {}

Frame Client::read() const {
  Frame frame;
  // Parsing with exceptions off turns unreadable or half-written content into a discarded value.
  // That value fails is_object(), so the caller gets an empty Frame with number 0.
  const Json j = Json::parse(proc::readFile(control_ / "items.json"), nullptr, false);
  if (!j.is_object()) return frame;
  frame.number = field<uint64_t>(j, "frame", 0);
  frame.inputQueue = field<int>(j, "input_queue", 0);
  if (const auto d = j.find("display"); d != j.end() && d->is_array() && d->size() == 2) {
    frame.width = (*d)[0].is_number() ? (*d)[0].get<int>() : 0;
    frame.height = (*d)[1].is_number() ? (*d)[1].get<int>() : 0;
  }
  if (const auto items = j.find("items"); items != j.end() && items->is_array()) {
    for (const Json& i : *items) {
      if (!i.is_object()) continue;
      Item item;
      item.order = field<int>(i, "order", 0);
      item.id = field<uint32_t>(i, "id", 0);
      item.isWindow = field<std::string>(i, "kind", "") == "window";
      item.window = field<std::string>(i, "window", "");
      item.label = field<std::string>(i, "label", "");
      item.rect = rectOf(i.value("rect", Json()));
      item.visible = rectOf(i.value("visible", Json()));
      // Non-integer or negative stack entries are dropped silently. Dropping one shifts the pairs
      // that under() compares.
      if (const auto s = i.find("stack"); s != i.end() && s->is_array())
        for (const Json& id : *s)
          if (id.is_number_unsigned()) item.stack.push_back(id.get<uint32_t>());
      item.disabled = field<bool>(i, "disabled", false);
      item.status = field<int>(i, "status", 0);
      item.flags = field<int>(i, "flags", 0);
      frame.items.push_back(std::move(item));
    }
  }
  if (const auto windows = j.find("windows"); windows != j.end() && windows->is_array())
    for (const Json& w : *windows)
      if (w.is_object())
        frame.windows.emplace_back(field<std::string>(w, "name", ""),
                                   rectOf(w.value("rect", Json())));
  return frame;
}

Frame Client::fresh() {
  const fs::path request = control_ / "items.request";
  // Creates an empty request file. The twin deletes it once served, and that deletion is the
  // signal awaited below.
  std::ofstream(request).flush();
  // Served on the twin's next frame; an iconified twin draws ten a second.
  const bool served = proc::waitFor([&] { return !fs::exists(request); }, std::chrono::seconds(60));
  // This is a non-fatal EXPECT, so on a timeout the stale file is still read and returned.
  EXPECT_TRUE(served) << "the twin did not answer items.request";
  return read();
}

namespace {

// The index counts only items that passed every filter, including visibility. The enabled test
// comes after the index is chosen: with nth(1), whenEnabled() and the second shown match disabled,
// the result is nullptr rather than a later match.
const Item* matching(const Frame& frame, const Query& q, bool shownOnly = true) {
  int seen = 0;
  for (const Item* item : frame.all(q.label, q.window)) {
    if (q.under && !item->under(*q.under)) continue;
    if (q.underNumber && !item->under(*q.underNumber)) continue;
    if (shownOnly && (item->visible.empty() || frame.covered(*item))) continue;
    if (seen++ != q.index) continue;
    return q.enabled && item->disabled ? nullptr : item;
  }
  return nullptr;
}

}  // namespace

std::optional<Item> Client::waitFor(const Query& query, std::chrono::milliseconds limit) {
  std::optional<Item> found;
  Frame last;
  proc::waitFor(
      [&] {
        // Uses read(), not fresh(): it polls whatever file is current, relying on the twin
        // rewriting it when items change. last is kept for the failure message.
        last = read();
        if (const Item* item = matching(last, query)) found = *item;
        return found.has_value();
      },
      limit);
  if (!found) {
    ADD_FAILURE() << "no item \"" << query.label << "\"" << (query.enabled ? " enabled" : "")
                  << (query.window.empty() ? "" : " in " + query.window) << " (#" << query.index
                  << ") after " << limit.count() << " ms; " << last.labels();
  }
  return found;
}

bool Client::waitGone(const Query& query, std::chrono::milliseconds limit) {
  Frame last;
  const bool gone = proc::waitFor(
      [&] {
        last = read();
        // A match that is clipped or covered counts as gone, since matching() filters on
        // visibility.
        return matching(last, query) == nullptr;
      },
      limit);
  if (!gone) ADD_FAILURE() << "\"" << query.label << "\" still shown; " << last.labels();
  return gone;
}

// Looks with shownOnly off so that clipped or covered items are still found and can be scrolled
// to.
std::optional<Item> Client::reveal(Query query, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  Frame last;
  // Scrolls the first window, back to front, whose name contains the text. If no window matches,
  // nothing happens and the loop simply reads again.
  const auto wheel = [&](const std::string& window, float itemY, bool known) {
    for (const auto& [name, rect] : last.windows) {
      if (name.find(window) == std::string::npos) continue;
      moveTo(rect.cx(), rect.cy());
      settle();
      // Down (button 5) towards an item below the middle or not laid out yet.
      xdotool({"click", !known || itemY > rect.cy() ? "5" : "4"});
      settle();
      return;
    }
  };
  while (std::chrono::steady_clock::now() < deadline) {
    last = fresh();
    const Item* item = matching(last, query, false);
    if (!item) {
      // Clipped widgets report no label: scroll the named window on.
      if (!query.window.empty()) wheel(query.window, 0, false);
      continue;
    }
    // Allows half a pixel for float layout. Example: rect y 100..150 with visible y 100..140 is
    // not whole, and the centre 125 lies below a window centre of 80, so the wheel turns down.
    const bool whole = item->visible.y0 <= item->rect.y0 + 0.5f &&
                       item->visible.y1 >= item->rect.y1 - 0.5f && !item->visible.empty() &&
                       !last.covered(*item);
    if (whole) {
      // A disabled item is not scrolled further; the loop re-reads until it enables or the
      // deadline passes.
      if (query.enabled && item->disabled) continue;
      return *item;
    }
    wheel(item->window, item->rect.cy(), true);
  }
  ADD_FAILURE() << "could not bring \"" << query.label << "\" into view; " << last.labels();
  return std::nullopt;
}

// Parses the --shell "KEY=value" lines. Keys that are absent stay 0, and atoi turns an unparsable
// value into 0.
Client::Origin Client::origin() const {
  std::istringstream lines(run({"xdotool", "getwindowgeometry", "--shell", window_}));
  Origin o;
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") o.x = value;
    if (key == "Y") o.y = value;
    if (key == "WIDTH") o.width = value;
    if (key == "HEIGHT") o.height = value;
  }
  return o;
}

// Asks for the geometry on every move, so a window that moved between calls is still hit.
void Client::moveTo(float x, float y) {
  const Origin o = origin();
  EXPECT_TRUE(xdotool({"mousemove", coordinate(o.x + x), coordinate(o.y + y)}));
}

void Client::moveTo(const Item& item) {
  moveTo(item.visible.cx(), item.visible.cy());
}

void Client::click(float x, float y, int button) {
  moveTo(x, y);
  settle();  // hovered first: some widgets only take a click they saw hovered
  EXPECT_TRUE(xdotool({"click", std::to_string(button)}));
}

// Makes up to four attempts. The item is followed by id and window. If it vanishes, the click
// lands where it was last seen.
void Client::click(const Item& item, int button) {
  // Hovering can move the item (the dock magnifies under the mouse, layouts
  // ease in): the pointer follows it until it stays put.
  Item target = item;
  for (int attempt = 0; attempt < 4; ++attempt) {
    moveTo(target);
    settle();
    const Frame now = fresh();
    const Item* seen = nullptr;
    for (const Item& i : now.items)
      if (i.id == target.id && i.window == target.window && !i.isWindow) seen = &i;
    if (!seen) break;
    const bool still = std::fabs(seen->visible.cx() - target.visible.cx()) < 2 &&
                       std::fabs(seen->visible.cy() - target.visible.cy()) < 2;
    target = *seen;
    if (still) break;
  }
  EXPECT_TRUE(xdotool({"click", std::to_string(button)}));
}

void Client::doubleClick(float x, float y) {
  moveTo(x, y);
  settle();
  // Sends two clicks of button 1, 60 ms apart, at the position already hovered.
  EXPECT_TRUE(xdotool({"click", "--repeat", "2", "--delay", "60", "1"}));
}

void Client::drag(float fromX, float fromY, float toX, float toY) {
  const Origin o = origin();
  // Uses the origin taken once at the start, as the header describes, so later window moves do not
  // shift the target points.
  const auto at = [&](float x, float y) {
    return xdotool({"mousemove", coordinate(o.x + x), coordinate(o.y + y)});
  };
  EXPECT_TRUE(at(fromX, fromY));
  settle();
  EXPECT_TRUE(xdotool({"mousedown", "1"}));
  settle();
  // From (0,0) to (100,40) the pointer visits (25,10), (50,20), (75,30) and (100,40). The settle()
  // after each step lets the twin take each move in its own frame.
  constexpr int kSteps = 4;
  for (int i = 1; i <= kSteps; ++i) {
    EXPECT_TRUE(at(fromX + (toX - fromX) * i / kSteps, fromY + (toY - fromY) * i / kSteps));
    settle();
  }
  EXPECT_TRUE(xdotool({"mouseup", "1"}));
  settle();
}

void Client::replaceText(const Item& field, const std::string& text) {
  // Clicking through the Item overload waits for the field to stop moving before focusing it.
  click(field);
  settle();
  key("ctrl+a");
  key("BackSpace");
  type(text);
  settle();
}

void Client::type(const std::string& text) {
  // The "--" stops text that starts with '-' from being read as an xdotool option.
  EXPECT_TRUE(xdotool({"type", "--delay", "40", "--", text}));
}

void Client::key(const std::string& keysym) {
  EXPECT_TRUE(xdotool({"key", "--delay", "40", keysym}));
}

void Client::settle() {
  // Each fresh() is a full request round trip, so these two frames began after the input was sent.
  fresh();
  fresh();
  Frame last;
  const bool taken = proc::waitFor([&] { return (last = fresh()).inputQueue == 0; },
                                   std::chrono::seconds(90));
  EXPECT_TRUE(taken) << last.inputQueue << " input events still queued";
  fresh();
}

bool Client::screenshot(const fs::path& to) {
  const fs::path shot = control_ / "screenshot.png";
  std::error_code ec;
  // Removes any earlier screenshot so an old file is not mistaken for the answer. Errors from
  // removal and from creating the directories are ignored; only a copy error returns false.
  fs::remove(shot, ec);
  std::ofstream(control_ / "screenshot.request").flush();
  if (!proc::waitFor([&] { return fs::exists(shot); }, std::chrono::seconds(60))) return false;
  fs::create_directories(to.parent_path(), ec);
  fs::copy_file(shot, to, fs::copy_options::overwrite_existing, ec);
  return !ec;
}

std::string clipboardText() {
  // Returns standard output only, so any error from xclip shows up as an empty string.
  return run({"xclip", "-o", "-selection", "clipboard"});
}

bool xdotool(std::vector<std::string> args) {
  // Puts the program name first, because run() takes a full argv. Only exit status 0 counts as
  // success.
  args.insert(args.begin(), "xdotool");
  int code = -1;
  run(std::move(args), &code);
  return code == 0;
}

}  // namespace probe
