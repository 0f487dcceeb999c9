/*
 * Checks icon drawing: `iconStroke` turns an icon size into a line width with a lower bound, and
 * `icon` adds geometry only for ids 1 to `kIconCount`, all of it close to the icon's centre.
 */
#include "uikit/icons.h"

#include <gtest/gtest.h>

#include "headless.h"

namespace {

TEST(Icons, StrokeWidth) {
  // 40 × 0.085 = 3.4 and 100 × 0.085 = 8.5, while 17 × 0.085 = 1.445 is raised to the 1.5 floor.
  const struct { float size, stroke; } rows[] = {{10, 1.5f}, {17, 1.5f}, {40, 3.4f}, {100, 8.5f}};
  for (const auto& r : rows) EXPECT_FLOAT_EQ(ui::iconStroke(r.size), r.stroke) << r.size;
}

TEST(Icons, EveryIdDrawsAndOthersDrawNothing) {
  uitest::Headless ui;
  ui.frame([&] {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Ids outside the valid range add no vertices at all.
    for (int id : {-1, 0, 25, 1000}) {
      const int before = dl->VtxBuffer.Size;
      ui::icon(dl, id, ImVec2(100, 100), 32, IM_COL32_WHITE);
      EXPECT_EQ(dl->VtxBuffer.Size, before) << "icon " << id;
    }
    for (int id = 1; id <= ui::kIconCount; ++id) {
      const int before = dl->VtxBuffer.Size;
      ui::icon(dl, id, ImVec2(100, 100), 32, IM_COL32_WHITE);
      EXPECT_GT(dl->VtxBuffer.Size, before) << "icon " << id;
      // Everything stays within ±0.42 of the size, plus half a stroke and the fringe.
      const float reach = 0.42f * 32 + 1.6f * ui::iconStroke(32) / 2 + 1.5f;
      for (int i = before; i < dl->VtxBuffer.Size; ++i) {
        const ImVec2 p = dl->VtxBuffer[i].pos;
        ASSERT_LE(std::abs(p.x - 100), reach) << "icon " << id;
        ASSERT_LE(std::abs(p.y - 100), reach) << "icon " << id;
      }
    }
  });
}

}  // namespace
