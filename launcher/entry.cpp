#include "entry.h"

#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "app.h"
#include "imgui.h"
#include "imgui_impl_glfw.h"
#include "imgui_impl_opengl3.h"
#include "platform/error_box.h"
#include "platform/window_attributes.h"
#include "resize_cursor.h"
#include "uikit/frame_pacer.h"
#include "uikit/glass.h"
#include "uikit/system_fonts.h"
#include "uikit/theme.h"
#include "uikit/window_failure.h"
#include "window_control.h"
#include "window_icon.h"

namespace {

constexpr const char* kTitle = "Tolvane Launcher";
// How long the close waits for settings saves still in flight.
constexpr std::chrono::seconds kSaveFlushLimit{3};

[[noreturn]] void endProcess(int code) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  // quick_exit with no at_quick_exit handlers, which Windows' C runtime lacks.
  std::_Exit(code);
}

// One line on standard error with GLFW's reason, then exit code 1.
[[noreturn]] void windowFailure(const char* what, const char* hint) {
  ui::reportWindowFailure("TolvaneLauncher", what, hint);
  endProcess(1);
}

class GlfwWindow final : public WindowOps {
 public:
  explicit GlfwWindow(GLFWwindow* window) : window_(window) {}
  bool maximized() override { return glfwGetWindowAttrib(window_, GLFW_MAXIMIZED) != 0; }
  void maximize() override { glfwMaximizeWindow(window_); }
  void restore() override { glfwRestoreWindow(window_); }
  void iconify() override { glfwIconifyWindow(window_); }
  void close() override { glfwSetWindowShouldClose(window_, GLFW_TRUE); }
  IntPoint position() override {
    IntPoint p;
    glfwGetWindowPos(window_, &p.x, &p.y);
    return p;
  }
  void setPosition(IntPoint p) override { glfwSetWindowPos(window_, p.x, p.y); }
  IntSize size() override {
    IntSize s;
    glfwGetWindowSize(window_, &s.width, &s.height);
    return s;
  }
  void setSize(IntSize s) override { glfwSetWindowSize(window_, s.width, s.height); }
  ImVec2 cursor() override {
    double x = 0, y = 0;
    glfwGetCursorPos(window_, &x, &y);
    return ImVec2(static_cast<float>(x), static_cast<float>(y));
  }

 private:
  GLFWwindow* window_;
};

// The UI scale: the monitor's horizontal content scale, at least 1. Set once;
// a move to another monitor keeps it.
float monitorScale(GLFWmonitor* monitor) {
  float x = 1, y = 1;
  if (monitor) glfwGetMonitorContentScale(monitor, &x, &y);
  return x >= 1 ? x : 1.0f;
}

// The monitor less its panels and docks; nothing without a monitor.
std::optional<WorkArea> workArea(GLFWmonitor* monitor) {
  if (!monitor) return std::nullopt;
  WorkArea a;
  glfwGetMonitorWorkarea(monitor, &a.x, &a.y, &a.width, &a.height);
  if (a.width <= 0 || a.height <= 0) return std::nullopt;
  return a;
}

void shutDownWindow(GLFWwindow* window, GLFWcursor* cursor) {
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  if (cursor) glfwDestroyCursor(cursor);
  glfwDestroyWindow(window);
  glfwTerminate();
}

}  // namespace

void runLauncher(const EntryHooks& hooks) {
  ui::watchWindowErrors();
  if (!glfwInit()) {
    windowFailure("the window system did not start",
                  " A graphical session is needed; core_driver runs the back end without one.");
  }
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_SAMPLES, 4);

  GLFWmonitor* monitor = glfwGetPrimaryMonitor();
  ui::scale = monitorScale(monitor);
  const WindowPlacement placement = placeFirstWindow(ui::scale, workArea(monitor));
  GLFWwindow* window =
      glfwCreateWindow(placement.width, placement.height, kTitle, nullptr, nullptr);
  if (!window) windowFailure("the window could not be created", "");
  if (placement.position) glfwSetWindowPos(window, placement.position->x, placement.position->y);
  glfwSetWindowSizeLimits(window, placement.minWidth, placement.minHeight, GLFW_DONT_CARE,
                          GLFW_DONT_CARE);
  makeWindowIcon(window);
  platform::apply_window_attributes(window);
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  ui::loadFonts(ui::systemFontFiles());
  ui::applyStyle();
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  ImGui_ImplOpenGL3_Init("#version 130");
  ui::initRenderer();  // without it the kit draws flat

  auto app = std::make_unique<App>();
  if (!app->init()) {
    // The back end queued its reason; the terminal gets it beside the box.
    app->backend.poll([](const Json& event) {
      if (readString(event, "type") == "toast")
        std::fprintf(stderr, "%s\n", readString(event, "message").c_str());
    });
    platform::show_error_box(kTitle, "The launcher backend failed to start.");
    shutDownWindow(window, nullptr);
    endProcess(1);
  }
  glfwShowWindow(window);

  GlfwWindow ops(window);
  WindowControl control({placement.minWidth, placement.minHeight},
                        {placement.width, placement.height});
  GLFWcursor* resizeCursor = createResizeCursor(ui::scale);
  bool resizeCursorShown = false;
  // Swap interval 1 holds the loop to the display only where the swap waits.
  ui::FramePacer pacer = ui::displayPacer(monitor);

  while (!glfwWindowShouldClose(window)) {
    // Iconified, the loop still wakes every 0.1 s to drain the back end.
    if (glfwGetWindowAttrib(window, GLFW_ICONIFIED)) {
      glfwWaitEventsTimeout(0.1);
    } else {
      glfwPollEvents();
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();

    const bool maximized = ops.maximized();
    app->frame(maximized);

    const FrameInput input{io.MousePos, io.DisplaySize, ImGui::IsMouseClicked(0),
                           ImGui::IsMouseDoubleClicked(0), ImGui::IsMouseDown(0)};
    if (!maximized)
      WindowControl::drawGrip(ImGui::GetForegroundDrawList(), io.DisplaySize, ui::scale);
    const bool diagonal = control.afterFrame(app->requests, ops, input, maximized, ui::scale);
    // The library's GLFW back end would show its arrow for the diagonal
    // cursor; while it shows, the back end keeps its hands off the cursor.
    if (diagonal) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNWSE);
      if (resizeCursor && !resizeCursorShown) {
        io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
        glfwSetCursor(window, resizeCursor);
        resizeCursorShown = true;
      }
    } else if (resizeCursorShown) {
      io.ConfigFlags &= ~ImGuiConfigFlags_NoMouseCursorChange;
      resizeCursorShown = false;
    }

    ImGui::Render();
    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    const ImVec2 mouse = io.MousePos.x < -1000
                             ? ImVec2(0.5f, 0.5f)
                             : ImVec2(io.MousePos.x / std::max(io.DisplaySize.x, 1.0f),
                                      io.MousePos.y / std::max(io.DisplaySize.y, 1.0f));
    ui::renderBackground(width, height, static_cast<float>(ImGui::GetTime()), mouse, app->sceneDim,
                         ui::palette.accent, ui::palette.accent2);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (hooks.afterRender) hooks.afterRender(width, height);
    glfwSwapBuffers(window);
    pacer.endFrame();
  }

  // A settings change made just before closing is still saved: the window
  // goes away at once, the save goes out now and its reply is awaited.
  glfwHideWindow(window);
  app->flushAtClose(kSaveFlushLimit);
  shutDownWindow(window, resizeCursor);
  app.reset();
  endProcess(0);
}
