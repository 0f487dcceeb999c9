// A real window for the kit: GLFW with an OpenGL 3.0 context, the library set
// up without a settings file, the kit's fonts, style and renderer. Frames run
// with a fixed time step so what they draw does not depend on the machine.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "png.h"

struct GLFWwindow;

namespace gallery {

class Window {
 public:
  // Nullptr with the reason in `error` when GLFW or the window cannot start.
  static std::unique_ptr<Window> open(int width, int height, std::string& error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  struct FrameOptions {
    float dt = 1.0f / 60.0f;
    bool background = true;    // paint the renderer's background
    bool mouseOutside = true;  // no pointer over the window
  };
  // Builds one frame with `draw`, renders it and returns its pixels.
  Image frame(const std::function<void()>& draw, const FrameOptions& options);
  Image frame(const std::function<void()>& draw) { return frame(draw, FrameOptions{}); }

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  Window() = default;
  GLFWwindow* window_ = nullptr;
  int width_ = 0, height_ = 0;
};

}  // namespace gallery
