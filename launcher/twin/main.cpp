// The launcher as the window tests run it; never installed. The same entry
// as TolvaneLauncher, after two test-only settings:
//
//   launcher_twin [--endpoints FILE] [--control DIR]
//
// --endpoints points the back end's services elsewhere (a JSON object, as
// core_driver reads it). --control names a folder the tests write requests
// into:
//   screenshot.request  the next frame is written to screenshot.png (in
//                       place at once, by rename), and the request removed;
//   frames.request      while it exists, each frame writes its number to
//                       the file "frames", so a test can wait until the
//                       window has taken in what it just did;
//   items.request       items.json is written for the next frame even when
//                       nothing changed, then the request removed.
// And, from the second frame on, items.json: the items the frame submitted,
// as the library's item hooks (uikit/probe.h) saw them, rewritten (by
// rename) whenever they change. Its format is described with its reader,
// tests/launcher/probe_client.h.
#include <GL/gl.h>
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "ctx/endpoints.h"
#include "ctx/http.h"
#include "ctx/json.h"
#include "ctx/paths.h"
#include "entry.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "lib/startup.h"
#include "uikit/probe.h"
#include "uikit/toasts.h"

namespace fs = std::filesystem;

namespace {

int usage() {
  std::fprintf(stderr, "usage: launcher_twin [--endpoints FILE] [--control DIR]\n");
  return 2;
}

// The service addresses from an endpoints file, as core_driver takes them.
bool useEndpointsFile(const std::string& file) {
  tolvane::Status used = tolvane::use_endpoints_file(file);
  if (!used) std::fprintf(stderr, "%s\n", used.error().text().c_str());
  return used.ok();
}

// Writes the frame just rendered (the back buffer) as a PNG.
void writeFrame(const fs::path& control, int width, int height) {
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  stbi_flip_vertically_on_write(1);  // OpenGL reads the bottom row first
  const fs::path partial = control / "screenshot.png.part";
  if (!stbi_write_png(partial.c_str(), width, height, 3, rgb.data(), width * 3)) {
    std::fprintf(stderr, "launcher_twin: cannot write %s\n", partial.c_str());
    return;
  }
  std::error_code ec;
  fs::rename(partial, control / "screenshot.png", ec);
}

// Writes the bytes to dir/name through a partial file and a rename, so a
// reader never sees half a file.
void writeAtomically(const fs::path& dir, const char* name, const std::string& bytes) {
  const fs::path partial = dir / (std::string(name) + ".part");
  FILE* f = std::fopen(partial.c_str(), "wb");
  if (!f) return;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !written) return;
  std::error_code ec;
  fs::rename(partial, dir / name, ec);
}

// Coordinates to a tenth of a pixel: enough to click, stable between frames.
double tenth(float v) {
  return std::round(static_cast<double>(v) * 10) / 10;
}

tolvane::Json rectJson(const ImRect& r) {
  return tolvane::Json::array({tenth(r.Min.x), tenth(r.Min.y), tenth(r.Max.x), tenth(r.Max.y)});
}

// The items of one frame, and the windows shown, back to front.
tolvane::Json itemsJson(const std::vector<ui::probe::Item>& items) {
  tolvane::Json list = tolvane::Json::array();
  for (const ui::probe::Item& item : items) {
    tolvane::Json stack = tolvane::Json::array();
    for (ImGuiID id : item.stack) stack.push_back(id);
    list.push_back({{"order", item.order},
                    {"id", item.id},
                    {"kind", item.isWindow ? "window" : "item"},
                    {"window", item.window},
                    {"label", item.label},
                    {"rect", rectJson(item.rect)},
                    {"visible", rectJson(item.visible)},
                    {"stack", std::move(stack)},
                    {"disabled", item.disabled()},
                    {"status", item.status},
                    {"flags", item.itemFlags}});
  }
  tolvane::Json windows = tolvane::Json::array();
  for (ImGuiWindow* w : GImGui->Windows) {
    if (!w->Active || w->Hidden) continue;
    windows.push_back({{"name", w->Name}, {"rect", rectJson(w->Rect())}});
  }
  // Input events the library has yet to take in: it takes one change of a
  // key or button per frame, so typed text arrives over several frames.
  return tolvane::Json{{"items", std::move(list)},
                       {"windows", std::move(windows)},
                       {"input_queue", GImGui->InputEventsQueue.Size}};
}

// Keeps items.json in step with the frames: written when the frame's items
// differ from the last written ones, or when a test asks.
class ItemsWriter {
 public:
  explicit ItemsWriter(fs::path dir) : dir_(std::move(dir)) {}

  void afterFrame(uint64_t frame, int width, int height) {
    if (!installed_) {  // the context exists from the first frame on
      recorder_.install(ImGui::GetCurrentContext());
      installed_ = true;
      return;
    }
    widenDoubleClick();
    tolvane::Json items = itemsJson(recorder_.take());
    // Toasts draw their text straight into a draw list, never as an item:
    // the ones on screen are listed beside the items, oldest first.
    tolvane::Json toasts = tolvane::Json::array();
    for (const ui::Toast& t : ui::toasts()) toasts.push_back({{"kind", t.kind}, {"message", t.message}});
    items["toasts"] = std::move(toasts);
    // Labels are outside text (instance names): bytes that are not UTF-8
    // are replaced rather than thrown on.
    const auto dump = [](const tolvane::Json& j) {
      return j.dump(-1, ' ', false, tolvane::Json::error_handler_t::replace);
    };
    std::string body = dump(items);
    std::error_code ec;
    const bool requested = fs::exists(dir_ / "items.request", ec);
    if (body == last_ && !requested) return;
    last_ = std::move(body);
    items["frame"] = frame;
    items["display"] = {width, height};
    writeAtomically(dir_, "items.json", dump(items) + "\n");
    if (requested) fs::remove(dir_ / "items.request", ec);
  }

 private:
  // The library takes one button change per frame, so the second press of a
  // double click comes two frames after the first. Tests run on loaded
  // machines where a frame can take a third of a second, longer than the
  // library's 0.30 s double-click time: the twin widens it to four of the
  // slowest recent frames. The program keeps the library's time.
  void widenDoubleClick() {
    ImGuiIO& io = ImGui::GetIO();
    slowFrames_[frameSlot_++ % slowFrames_.size()] = io.DeltaTime;
    float slowest = 0;
    for (float dt : slowFrames_) slowest = std::max(slowest, dt);
    io.MouseDoubleClickTime = std::max(kLibraryDoubleClickTime, 4 * slowest);
  }

  static constexpr float kLibraryDoubleClickTime = 0.30f;
  fs::path dir_;
  ui::probe::Recorder recorder_;
  std::array<float, 16> slowFrames_{};
  size_t frameSlot_ = 0;
  bool installed_ = false;
  std::string last_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string endpoints, control;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--endpoints") == 0 && i + 1 < argc) {
      endpoints = argv[++i];
    } else if (std::strcmp(argv[i], "--control") == 0 && i + 1 < argc) {
      control = argv[++i];
    } else {
      return usage();
    }
  }
  if (!endpoints.empty() && !useEndpointsFile(endpoints)) return 2;

  EntryHooks hooks;
  if (!control.empty()) {
    hooks.afterRender = [dir = fs::path(control), frame = uint64_t{0},
                         items = std::make_shared<ItemsWriter>(fs::path(control))](
                            int width, int height) mutable {
      ++frame;
      items->afterFrame(frame, width, height);
      std::error_code ec;
      if (fs::exists(dir / "frames.request", ec)) {
        const fs::path partial = dir / "frames.part";
        if (FILE* f = std::fopen(partial.c_str(), "w")) {
          std::fprintf(f, "%llu\n", static_cast<unsigned long long>(frame));
          std::fclose(f);
          fs::rename(partial, dir / "frames", ec);
        }
      }
      if (fs::exists(dir / "screenshot.request", ec)) {
        writeFrame(dir, width, height);
        fs::remove(dir / "screenshot.request", ec);
      }
    };
  }
  runLauncher(hooks);
}
