/*
 * Builds a custom diagonal resize cursor for GLFW. Each pixel's centre is tested against an arrow
 * in the unit square, made of a shaft and two triangular heads, and pixels inside become opaque
 * white. Transparent pixels touching the shape become a black outline. createResizeCursor picks
 * the pixel size from the scale and puts the hotspot at the centre.
 */
#include "resize_cursor.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>

namespace {

struct P {
  float x, y;
};

float cross(P a, P b, P c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool inTriangle(P p, P a, P b, P c) {
  // True inside or on an edge, in either winding: the three cross products must not include both
  // signs.
  const float d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
  const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
  const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
  return !(negative && positive);
}

// The arrow in the unit square: a shaft along the diagonal and a head at
// each end.
bool inArrow(P p) {
  // Projects p onto the diagonal shaft from 0.25 to 0.75. For p = (0.5, 0.55), t = 0.525 and the
  // squared distance is 0.00125, inside 0.0049.
  const float t = std::clamp((p.x + p.y) / 2, 0.25f, 0.75f);
  const float dx = p.x - t, dy = p.y - t;
  if (dx * dx + dy * dy <= 0.07f * 0.07f) return true;
  return inTriangle(p, {0.08f, 0.08f}, {0.46f, 0.08f}, {0.08f, 0.46f}) ||
         inTriangle(p, {0.92f, 0.92f}, {0.54f, 0.92f}, {0.92f, 0.54f});
}

}  // namespace

std::vector<uint8_t> resizeCursorPixels(int side) {
  std::vector<bool> inside(static_cast<size_t>(side) * side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      inside[static_cast<size_t>(y) * side + x] = inArrow({(x + 0.5f) / side, (y + 0.5f) / side});
  // Pixels off the image count as outside, so border pixels need no special case.
  const auto at = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < side && y < side && inside[static_cast<size_t>(y) * side + x];
  };

  std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * 4, 0);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * side + x) * 4];
      if (at(x, y)) {
        p[0] = p[1] = p[2] = p[3] = 255;
        continue;
      }
      bool edge = false;
      for (int dy = -1; dy <= 1 && !edge; ++dy)
        for (int dx = -1; dx <= 1 && !edge; ++dx) edge = at(x + dx, y + dy);
      if (edge) p[3] = 255;  // black outline
    }
  }
  return pixels;
}

GLFWcursor* createResizeCursor(float scale) {
  // 24 pixels is the common cursor size at scale 1.
  const int side = std::clamp(static_cast<int>(std::lround(24 * scale)), 16, 96);
  std::vector<uint8_t> pixels = resizeCursorPixels(side);
  GLFWimage image{side, side, pixels.data()};
  return glfwCreateCursor(&image, side / 2, side / 2);
}
