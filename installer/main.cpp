// TolvaneSetup: installs the launcher it carries for the current user, or
// with "/uninstall" removes it. One borderless window drawn with the UI kit,
// one frame after another on this thread; the work runs on one worker.
// Exit code 1 when no window can be shown (the reason on standard error),
// otherwise 0 whatever the outcome.
#include <GLFW/glfw3.h>

#include <algorithm>

#include "imgui.h"
#include "imgui_impl_glfw.h"
#include "imgui_impl_opengl3.h"
#include "installation.h"
#include "payload.h"
#include "platform/detached.h"
#include "platform/known_folders.h"
#include "platform/self_removal.h"
#include "platform/window_attributes.h"
#include "setup_app.h"
#include "uikit/clock.h"
#include "uikit/frame_pacer.h"
#include "uikit/system_fonts.h"
#include "uikit/theme.h"
#include "uikit/window_failure.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kProgram = "TolvaneSetup";

setup::SetupHooks systemHooks(setup::Mode mode, GLFWwindow* window) {
  setup::SetupHooks hooks;
  const setup::SetupPlaces places = setup::systemPlaces(setup::embeddedPayload());
  if (mode == setup::Mode::Install) {
    hooks.work = [places](setup::SetupState& state, const fs::path& folder,
                          const setup::Options& options) {
      setup::runInstall(state, folder, options.desktop, options.menu, places);
    };
  } else {
    hooks.work = [places](setup::SetupState& state, const fs::path& folder,
                          const setup::Options& options) {
      setup::runUninstall(state, folder, options.deleteData, places);
    };
  }
  hooks.launch = [](const fs::path& folder) {
    platform::start_detached(folder / setup::launcherFileName(), {}, folder);
  };
  hooks.cursor = [window] {
    double x = 0, y = 0;
    glfwGetCursorPos(window, &x, &y);
    return std::pair<double, double>(x, y);
  };
  hooks.moveWindow = [window](int dx, int dy) {
    int x = 0, y = 0;
    glfwGetWindowPos(window, &x, &y);
    glfwSetWindowPos(window, x + dx, y + dy);
  };
  hooks.home = platform::known_folder(platform::KnownFolder::Home);
  return hooks;
}

}  // namespace

int main(int argc, char** argv) {
  const setup::Mode mode = setup::modeFromArguments(argc, argv);
  // In uninstall mode the work is given the folder of this program's own file.
  const fs::path folder = mode == setup::Mode::Install ? setup::defaultInstallFolder()
                                                       : platform::own_program_file().parent_path();

  ui::watchWindowErrors();
  if (!glfwInit()) {
    ui::reportWindowFailure(kProgram, "the window system did not start");
    return 1;
  }
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_SAMPLES, 4);

  // The window is centred on the primary monitor; without one, or without its
  // video mode, there is nowhere to show it.
  GLFWmonitor* monitor = glfwGetPrimaryMonitor();
  const GLFWvidmode* video = monitor ? glfwGetVideoMode(monitor) : nullptr;
  if (!video) {
    ui::reportWindowFailure(kProgram, "there is no monitor to centre the window on");
    glfwTerminate();
    return 1;
  }
  float scaleX = 1, scaleY = 1;
  glfwGetMonitorContentScale(monitor, &scaleX, &scaleY);
  ui::scale = std::max(1.0f, scaleX);

  const setup::WindowSize size = setup::windowSize(ui::scale);
  GLFWwindow* window =
      glfwCreateWindow(size.width, size.height, setup::windowTitle(mode), nullptr, nullptr);
  if (!window) {
    ui::reportWindowFailure(kProgram, "the window could not be created");
    glfwTerminate();
    return 1;
  }
  glfwSetWindowPos(window, (video->width - size.width) / 2, (video->height - size.height) / 2);
  platform::apply_window_attributes(window);
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ui::loadFonts(ui::systemFontFiles());
  ui::applyStyle();
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  ImGui_ImplOpenGL3_Init("#version 130");
  glfwShowWindow(window);

  bool removeSelf = false;
  {
    setup::SetupApp app(mode, folder, systemHooks(mode, window));
    // Swap interval 1 holds the loop to the display only where the swap waits.
    ui::FramePacer pacer = ui::displayPacer(monitor);
    while (!glfwWindowShouldClose(window)) {
      glfwPollEvents();
      ImGui_ImplOpenGL3_NewFrame();
      ImGui_ImplGlfw_NewFrame();
      ImGui::NewFrame();
      ui::beginFrame(ImGui::GetIO().DeltaTime, false);
      app.frame();
      if (app.closeRequested()) glfwSetWindowShouldClose(window, GLFW_TRUE);
      ImGui::Render();
      int width = 0, height = 0;
      glfwGetFramebufferSize(window, &width, &height);
      glViewport(0, 0, width, height);
      glClearColor(0.04f, 0.05f, 0.075f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
      glfwSwapBuffers(window);
      pacer.endFrame();
    }
    removeSelf = app.finish();
  }

  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  glfwTerminate();
  // Last of all: this platform removes the running program's file at once.
  if (removeSelf) platform::remove_self_after_exit(folder / setup::uninstallFileName());
  return 0;
}
