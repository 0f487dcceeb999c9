// Draws the gallery scene in a real window for a second of simulated time and
// writes the last frame as a PNG.
//   uikit-gallery [output.png] [--flat]
// --flat withholds one OpenGL entry point, so the renderer's fallback shows.
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "scene.h"
#include "uikit/glass.h"
#include "window.h"

namespace {
void* withoutVertexArrays(const char* name);
}

int main(int argc, char** argv) {
  std::string output = "gallery.png";
  bool flat = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--flat") == 0) {
      flat = true;
    } else {
      output = argv[i];
    }
  }
  if (flat) ui::setGlProcLookup(withoutVertexArrays);
  std::string error;
  auto window = gallery::Window::open(gallery::kWidth, gallery::kHeight, error);
  if (!window) {
    std::fprintf(stderr, "uikit-gallery: %s\n", error.c_str());
    return 1;
  }
  gallery::Scene scene;
  gallery::Image image;
  for (int frame = 0; frame < 60; ++frame)
    image = window->frame([&] { gallery::drawScene(scene); });
  if (!gallery::writePng(output, image)) {
    std::fprintf(stderr, "uikit-gallery: cannot write %s\n", output.c_str());
    return 1;
  }
  std::printf("%s\n", output.c_str());
  return 0;
}

namespace {
void* withoutVertexArrays(const char* name) {
  if (std::strcmp(name, "glGenVertexArrays") == 0) return nullptr;
  return reinterpret_cast<void*>(glfwGetProcAddress(name));
}
}  // namespace
