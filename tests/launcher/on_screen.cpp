/*
 * Helpers for tests that drive the real launcher window on an X display. Small X tools run as
 * child processes with a 30-second limit, and only their standard output is returned.
 * waitForWindow polls until the twin either exits or shows a visible window with the exact
 * launcher title; in every other case it fails the test with the twin's exit code and its standard
 * error. Shot decodes a screenshot into packed RGB bytes, and each of its measures walks a clipped
 * rectangle through one private iterator. The other helpers find an instance id from the names in
 * instance.json files, read the console through its Copy button and the clipboard, and pick a
 * screenshot folder.
 */
#include "on_screen.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stb_image.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "child_process.h"

namespace fs = std::filesystem;

namespace on_screen {

std::string tool(std::vector<std::string> argv) {
  proc::Options o;
  o.argv = std::move(argv);
  // The exit status is not looked at, so a failing tool shows up only as short or empty output.
  return proc::run(o, std::chrono::seconds(30)).out;
}

std::string visibleWindow() {
  // The pattern is anchored at both ends, so only a window titled exactly like this matches, and
  // --onlyvisible leaves out windows that are not mapped.
  std::string out = tool({"xdotool", "search", "--onlyvisible", "--name", "^Tolvane Launcher$"});
  // xdotool prints one id per line and only the first is kept. With no match, find gives npos and
  // substr yields the empty string.
  return out.substr(0, out.find('\n'));
}

std::string waitForWindow(proc::Child& twin, const fs::path& err) {
  std::string window;
  std::optional<int> ended;
  // Each poll first checks without blocking whether the twin has exited, so a crash ends the wait
  // at once instead of running it out. The window is looked for only while the twin still runs.
  const bool shown = proc::waitFor([&] {
    if ((ended = twin.wait(std::chrono::milliseconds(0)))) return true;
    return !(window = visibleWindow()).empty();
  });
  // shown is true either because the twin ended or because a window appeared, and ended tells the
  // two apart.
  if (shown && !ended) return window;
  const std::string said = proc::readFile(err);
  // ADD_FAILURE does not stop the test, so callers get the empty string back and must check for
  // it.
  ADD_FAILURE() << (ended ? "the twin ended before it showed its window, exit code " +
                                std::to_string(*ended)
                          : std::string("no visible window titled Tolvane Launcher"))
                << "; standard error: " << (said.empty() ? "(nothing)" : said);
  return {};
}

Shot::Shot(const fs::path& file) {
  int n = 0;
  // Asking for 3 channels makes stb_image convert grey or RGBA files to RGB, so every pixel is 3
  // bytes. n receives the file's own channel count.
  unsigned char* p = stbi_load(file.c_str(), &width, &height, &n, 3);
  if (!p) {
    // A failed read leaves a 0×0 picture with empty rgb, so each measure below visits no pixel and
    // returns 0.
    width = height = 0;
    return;
  }
  // The byte count is computed in size_t, so width·height·3 does not overflow int for large
  // frames.
  rgb.assign(p, p + static_cast<size_t>(width) * height * 3);
  stbi_image_free(p);
}

template <typename Fn>
void Shot::each(const probe::Rect& r, Fn fn) const {
  // Bounds are truncated to int and clamped to the picture. A rectangle from x 10.7 to 20.2 covers
  // columns 10 to 19, and one wholly outside visits nothing.
  for (int y = std::max(0, static_cast<int>(r.y0)); y < static_cast<int>(r.y1) && y < height; ++y)
    for (int x = std::max(0, static_cast<int>(r.x0)); x < static_cast<int>(r.x1) && x < width; ++x)
      fn(rgb.data() + (static_cast<size_t>(y) * width + x) * 3);
}

double Shot::luma(const probe::Rect& r) const {
  double sum = 0;
  int n = 0;
  each(r, [&](const unsigned char* p) {
    // These are the Rec. 709 luma weights. They sum to 1, so pure white gives 255.
    sum += 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
    ++n;
  });
  return n ? sum / n : 0;
}

double Shot::redOverBlue(const probe::Rect& r) const {
  double sum = 0;
  int n = 0;
  each(r, [&](const unsigned char* p) {
    // The difference is signed, so a blue-heavy pixel such as (40, 0, 200) adds −160.
    sum += static_cast<double>(p[0]) - p[2];
    ++n;
  });
  return n ? sum / n : 0;
}

int Shot::reddish(const probe::Rect& r) const {
  int n = 0;
  each(r, [&](const unsigned char* p) {
    // For example, (200, 120, 130) counts, since 200 exceeds 150, 180 and 180. (160, 110, 100)
    // does not, because 160 is not above 110 + 60.
    if (p[0] > 150 && p[0] > p[1] + 60 && p[0] > p[2] + 50) ++n;
  });
  return n;
}

int Shot::near(const probe::Rect& r, Rgb c, int tolerance) const {
  int n = 0;
  each(r, [&](const unsigned char* p) {
    // With the default tolerance of 40, the colour (100, 100, 100) matches the pixel (140, 60,
    // 100) but not (141, 100, 100).
    if (std::abs(p[0] - c.r) <= tolerance && std::abs(p[1] - c.g) <= tolerance &&
        std::abs(p[2] - c.b) <= tolerance)
      ++n;
  });
  return n;
}

std::string instanceNamed(const fs::path& data, const std::string& name) {
  std::error_code ec;
  // The error_code overloads keep filesystem errors from throwing; a missing folder simply means
  // no instance.
  if (!fs::is_directory(data / "instances", ec)) return "";
  for (const auto& entry : fs::directory_iterator(data / "instances", ec)) {
    std::ifstream in(entry.path() / "instance.json", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Parsing without exceptions turns a missing or malformed file into a discarded value, which
    // is not an object and is skipped.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    // The instance's id is its folder's name. Directory order is unspecified, so with duplicate
    // names either match may be returned.
    if (j.is_object() && j.value("name", "") == name) return entry.path().filename().string();
  }
  return "";
}

std::string copiedLog(probe::Client& ui, const std::string& mustHold) {
  std::string text;
  proc::waitFor(
      [&] {
        auto copy = ui.waitFor(probe::Query("Copy").in("##sheet4"));
        // With no Copy button on the console sheet the wait stops at once, and the text read so
        // far (possibly empty) is returned.
        if (!copy) return true;
        ui.click(*copy);
        // The click is let through a settle before the clipboard is read.
        ui.settle();
        text = probe::clipboardText();
        return text.find(mustHold) != std::string::npos;
      },
      std::chrono::seconds(90));
  return text;
}

fs::path shotsDir(const fs::path& root, const std::string& name) {
  // When the variable is set, the round's name picks a subfolder; otherwise name is not used.
  if (const char* dir = std::getenv("LAUNCHER_SCREENSHOT_DIR")) return fs::path(dir) / name;
  return root / "shots";
}

}  // namespace on_screen
