/*
 * Draws the animated brand mark as t runs from 0 to 1: a hexagon outline traced edge by edge with
 * a hue that shifts per edge, then, from t = 0.6, a white play triangle that springs in with a
 * slight overshoot.
 */
#include "uikit/brand.h"

#include <algorithm>
#include <cmath>

#include "uikit/clock.h"
#include "uikit/theme.h"

namespace ui {

void brandMark(ImDrawList* dl, ImVec2 centre, float r, float t) {
  constexpr float kPi = 3.14159265358979f;
  ImVec2 v[7];
  for (int i = 0; i <= 6; ++i) {
    const float a = static_cast<float>(i) * kPi / 3 - kPi / 2;
    v[i] = ImVec2(centre.x + r * std::cos(a), centre.y + r * std::sin(a));
  }
  const float thickness = std::max(0.16f * r, 2.0f);
  for (int i = 0; i < 6; ++i) {
    // Each edge owns a sixth of t. At t = 0.5, 6t − i fills edges 0 to 2, gives f = 0 for edge 3,
    // and the loop stops there.
    const float f = std::clamp(6 * t - static_cast<float>(i), 0.0f, 1.0f);
    if (f <= 0) break;
    const ImVec2 end = v[i] + (v[i + 1] - v[i]) * f;
    dl->AddLine(v[i], end, hsv(0.72f - 0.04f * static_cast<float>(i), 0.6f, 1, 1), thickness);
  }
  if (t > 0.6f) {
    const float k = 0.42f * r * easeOutBack(std::clamp((t - 0.6f) / 0.4f, 0.0f, 1.0f));
    dl->AddTriangleFilled(ImVec2(centre.x - 0.7f * k, centre.y - k), ImVec2(centre.x + k, centre.y),
                          ImVec2(centre.x - 0.7f * k, centre.y + k), styled(0xF0FFFFFF));
  }
}

}  // namespace ui
