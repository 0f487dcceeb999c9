// A library context without a window for driving the kit's widgets with
// simulated input. Assertions of the library throw, so an unbalanced stack
// fails the test that caused it.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "imgui.h"
#include "imgui_internal.h"
#include "uikit/clock.h"
#include "uikit/theme.h"
#include "uikit/toasts.h"

namespace uitest {

struct AssertionFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline void throwOnAssert(const char* expression, const char* file, int line) {
  throw AssertionFailed(std::string(expression) + " at " + file + ":" + std::to_string(line));
}

class Headless {
 public:
  static constexpr float kDt = 1.0f / 60.0f;

  explicit Headless(ImVec2 display = ImVec2(1280, 800)) {
    ui::setAssertHandler(throwOnAssert);
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = display;
    ui::scale = 1.0f;
    ui::fonts = ui::Fonts{};
    ui::loadFonts({});
    io.Fonts->Build();
    ui::setAccent(0);
    ui::resetClock();
    ui::clearToasts();
  }

  ~Headless() {
    ui::setAssertHandler(nullptr);
    if (ImGui::GetCurrentContext() && ImGui::GetCurrentContext()->WithinFrameScope) {
      ImGui::GetCurrentContext()->WithinFrameScope = false;
    }
    ImGui::DestroyContext(context_);
    ui::clearToasts();
  }

  // One frame: `draw` runs inside a full-screen host window, `after` after it
  // (where toasts and modals go).
  void frame(const std::function<void()>& draw, const std::function<void()>& after = {},
             float dt = kDt) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = dt;
    ImGui::NewFrame();
    ui::beginFrame(dt, reduceMotion);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##host", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoMove);
    if (draw) draw();
    ImGui::End();
    if (after) after();
    ImGui::Render();
  }

  void moveMouse(ImVec2 p) { ImGui::GetIO().AddMousePosEvent(p.x, p.y); }
  void mouseDown() { ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, true); }
  void mouseUp() { ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, false); }

  // Moves to p, presses and releases over three frames; returns how many of
  // those frames `draw` reported true through `hit`.
  int click(ImVec2 p, const std::function<bool()>& draw, const std::function<void()>& after = {}) {
    int hits = 0;
    auto once = [&] {
      if (draw()) ++hits;
    };
    moveMouse(p);
    frame(once, after);
    mouseDown();
    frame(once, after);
    mouseUp();
    frame(once, after);
    return hits;
  }

  bool reduceMotion = false;

 private:
  ImGuiContext* context_ = nullptr;
};

// The stored value of an animation key, without moving it.
inline float animValue(uint32_t key) {
  return ui::anim(key, 0.0f, 0.0f);
}

}  // namespace uitest
