#include "window_icon.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>

std::vector<uint8_t> windowIconPixels() {
  constexpr int n = kWindowIconSize;
  std::vector<uint8_t> pixels(static_cast<size_t>(n) * n * 4, 0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const float v = (i + 0.5f) / n;
      const float y = std::fabs(2 * v - 1);
      const float x = (j + 0.5f) / n * 2 - 1;
      // A hexagon with flat top and bottom, 0.92 of the half-size.
      if (std::max(y, 0.866f * std::fabs(x) + 0.5f * y) > 0.92f) continue;
      uint8_t* p = &pixels[(static_cast<size_t>(i) * n + j) * 4];
      // The play triangle, pointing right.
      if (x > -0.3f && x < 0.42f && y < (0.42f - x) * 0.62f) {
        p[0] = p[1] = p[2] = 255;
      } else {
        // #8B5CF6 at the top left to #22D3EE at the bottom right.
        const float g = ((2 * v - 1) + x) * 0.25f + 0.5f;
        p[0] = static_cast<uint8_t>(static_cast<int>(139 - 105 * g));
        p[1] = static_cast<uint8_t>(static_cast<int>(119 * g + 92));
        p[2] = static_cast<uint8_t>(static_cast<int>(246 - 8 * g));
      }
      p[3] = 255;
    }
  }
  return pixels;
}

void makeWindowIcon(GLFWwindow* window) {
  std::vector<uint8_t> pixels = windowIconPixels();
  GLFWimage image{kWindowIconSize, kWindowIconSize, pixels.data()};
  glfwSetWindowIcon(window, 1, &image);
}
