/*
 * Opens a GLFW window with an OpenGL 3.0 context and sets up the library, the kit's fonts and
 * style, the two back ends and the glass renderer; the destructor tears them down in reverse
 * order. frame() builds one library frame with a fixed time step, paints either the kit's
 * background or black, renders the draw data on top, reads the back buffer into a top-row-first
 * Image and then swaps.
 */
#include "window.h"

#include <GLFW/glfw3.h>

#include <cfloat>

#include "imgui.h"
#include "imgui_impl_glfw.h"
#include "imgui_impl_opengl3.h"
#include "uikit/clock.h"
#include "uikit/glass.h"
#include "uikit/system_fonts.h"
#include "uikit/theme.h"

namespace gallery {

std::unique_ptr<Window> Window::open(int width, int height, std::string& error) {
  if (!glfwInit()) {
    error = "GLFW could not start (is there a display?)";
    return nullptr;
  }
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  glfwWindowHint(GLFW_SAMPLES, 4);
  GLFWwindow* window = glfwCreateWindow(width, height, "Tolvane UI kit", nullptr, nullptr);
  if (!window) {
    error = "the window could not be created";
    // Shuts GLFW down again so a failed open does not leave it initialised.
    glfwTerminate();
    return nullptr;
  }
  glfwMakeContextCurrent(window);
  // With no swap interval, the swaps do not wait for the display and a batch of frames runs as
  // fast as it can be drawn.
  glfwSwapInterval(0);

  ui::scale = 1.0f;
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  // With no ini file name, the library neither reads nor writes a settings file.
  ImGui::GetIO().IniFilename = nullptr;
  // Fonts are loaded before setAccent, which re-applies the style and so must follow loadFonts.
  ui::loadFonts(ui::systemFontFiles());
  ui::setAccent(0);
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  ImGui_ImplOpenGL3_Init("#version 130");
  ui::initRenderer();

  std::unique_ptr<Window> w(new Window);
  w->window_ = window;
  // The framebuffer size can differ from the requested window size, so it is read back here and
  // again on every frame.
  glfwGetFramebufferSize(window, &w->width_, &w->height_);
  return w;
}

Window::~Window() {
  // The kit's renderer is reset first, while the context its OpenGL objects belong to still
  // exists, and GLFW is terminated last.
  ui::resetRenderer();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window_);
  glfwTerminate();
}

Image Window::frame(const std::function<void()>& draw, const FrameOptions& options) {
  glfwPollEvents();
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  // This overrides the real-clock delta the GLFW back end just set, so library time advances by
  // exactly dt per frame; 60 default frames add up to 1 s.
  io.DeltaTime = options.dt;
  // A position of −FLT_MAX means no widget is hovered.
  if (options.mouseOutside) io.AddMousePosEvent(-FLT_MAX, -FLT_MAX);
  ImGui::NewFrame();
  ui::beginFrame(io.DeltaTime, false);
  draw();
  ImGui::Render();

  glfwGetFramebufferSize(window_, &width_, &height_);
  if (options.background) {
    // Any x below −1000 is read as the off-window position and gives a centred (0.5, 0.5);
    // otherwise the position is divided by the display size, floored at 1, so (720, 450) on a 1440
    // × 900 display also gives (0.5, 0.5).
    const ImVec2 mouse = io.MousePos.x < -1000
                             ? ImVec2(0.5f, 0.5f)
                             : ImVec2(io.MousePos.x / std::max(io.DisplaySize.x, 1.0f),
                                      io.MousePos.y / std::max(io.DisplaySize.y, 1.0f));
    ui::renderBackground(width_, height_, static_cast<float>(ImGui::GetTime()), mouse, 0,
                         ui::palette.accent, ui::palette.accent2);
  } else {
    glViewport(0, 0, width_, height_);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());

  Image image;
  image.width = width_;
  image.height = height_;
  image.rgba.resize(static_cast<size_t>(width_) * height_ * 4);
  // Packing alignment 1 makes each row exactly width × 4 bytes, matching Image::at.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Reading happens before the swap, while the back buffer still holds this frame.
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
  // OpenGL reads bottom row first.
  const size_t row = static_cast<size_t>(width_) * 4;
  // Swaps row y with row height − 1 − y for the first half of the rows; with 900 rows, rows 0 to
  // 449 trade places with 899 to 450, and on an odd height the middle row stays put.
  for (int y = 0; y < height_ / 2; ++y) {
    std::swap_ranges(image.rgba.begin() + static_cast<std::ptrdiff_t>(y * row),
                     image.rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                     image.rgba.begin() + static_cast<std::ptrdiff_t>((height_ - 1 - y) * row));
  }
  glfwSwapBuffers(window_);
  return image;
}

}  // namespace gallery
