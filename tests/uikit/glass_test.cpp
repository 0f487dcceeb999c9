/*
 * Checks the glass pane helpers. `quarterSize` gives the size of a quarter-resolution buffer.
 * `placeGlass` turns a pane and its clip rectangle into framebuffer pixels, as a scissor box and a
 * rectangle with the y axis flipped. Without a renderer, `glassRect` falls back to drawing a flat
 * rectangle.
 */
#include "uikit/glass.h"

#include <gtest/gtest.h>

#include "headless.h"

namespace {

// Each dimension is divided by four and rounded up: 1001 gives 251, 1 gives 1, and 0 stays 0.
TEST(Glass, QuarterSizeRoundsUp) {
  const struct {
    int w, h, qw, qh;
  } rows[] = {
      {1001, 601, 251, 151}, {1440, 900, 360, 225}, {4, 4, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}};
  for (const auto& r : rows) {
    const ui::PixelSize q = ui::quarterSize(r.w, r.h);
    EXPECT_EQ(q.w, r.qw) << r.w << "x" << r.h;
    EXPECT_EQ(q.h, r.qh) << r.w << "x" << r.h;
  }
}

TEST(Glass, PlacementInFramebufferPixels) {
  // The pane's corners are (100, 50) and (300, 150).
  const ui::GlassRect pane{100, 50, 300, 150, 14, 1, 0.5f, 16};
  const struct {
    const char* name;
    ImVec4 clip;
    ImVec2 displayPos, scale;
    int fbHeight;
    bool visible;
    ui::PixelBox scissor;
    float rect[4];
  } rows[] = {
      {"inside its clip",
       {0, 0, 800, 600},
       {0, 0},
       {1, 1},
       600,
       true,
       {100, 450, 201, 101},
       {100, 450, 200, 100}},
      {"cut by its clip",
       {200, 0, 800, 100},
       {0, 0},
       {1, 1},
       600,
       true,
       {200, 500, 101, 51},
       {100, 450, 200, 100}},
      {"clip misses it", {400, 0, 800, 600}, {0, 0}, {1, 1}, 600, false, {}, {}},
      {"touching edges only", {300, 0, 800, 600}, {0, 0}, {1, 1}, 600, false, {}, {}},
      {"offset display at double scale",
       {0, 0, 800, 600},
       {50, 0},
       {2, 2},
       1200,
       true,
       {100, 900, 401, 201},
       {100, 900, 400, 200}},
  };
  for (const auto& r : rows) {
    // When the clip and the pane do not overlap, nothing is returned. A clip that starts exactly
    // at the pane's right edge counts as no overlap.
    const auto placed = ui::placeGlass(pane, r.clip, r.displayPos, r.scale, r.fbHeight);
    ASSERT_EQ(placed.has_value(), r.visible) << r.name;
    // In the first row the y axis is flipped as 600 − 150 = 450 and the size is 200 × 100, while
    // the scissor is one pixel larger each way. At double scale with a display offset of 50, x
    // becomes (100 − 50) × 2 = 100.
    if (!placed) continue;
    EXPECT_EQ(placed->scissor.x, r.scissor.x) << r.name;
    EXPECT_EQ(placed->scissor.y, r.scissor.y) << r.name;
    EXPECT_EQ(placed->scissor.w, r.scissor.w) << r.name;
    EXPECT_EQ(placed->scissor.h, r.scissor.h) << r.name;
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(placed->rect[i], r.rect[i]) << r.name << " " << i;
  }
}

// `Headless` sets up no GL renderer, so every call here takes the flat path. A pane with alpha
// near zero or only 1.5 pixels wide or high draws nothing.
TEST(Glass, FlatPaneWithoutRenderer) {
  uitest::Headless ui;
  ASSERT_FALSE(ui::rendererReady());
  const struct {
    const char* name;
    ImVec2 min, max;
    float alpha;
    bool drawn;
  } rows[] = {
      {"ordinary", {10, 10}, {210, 110}, 1.0f, true},
      {"nearly transparent", {10, 10}, {210, 110}, 0.002f, false},
      {"too narrow", {10, 10}, {11.5f, 110}, 1.0f, false},
      {"too short", {10, 10}, {210, 11.5f}, 1.0f, false},
  };
  for (const auto& r : rows) {
    ui.frame([&] {
      ImDrawList* dl = ImGui::GetWindowDrawList();
      const int vertices = dl->VtxBuffer.Size;
      const int commands = dl->CmdBuffer.Size;
      ui::glassRect(dl, r.min, r.max, 14, r.alpha, 0.5f, 16);
      EXPECT_EQ(dl->VtxBuffer.Size > vertices, r.drawn) << r.name;
      // The flat path only adds vertices to the current draw command and queues no render
      // callback.
      EXPECT_EQ(dl->CmdBuffer.Size, commands) << r.name << ": no callback when flat";
      if (r.drawn) {
        // The flat colour is the palette's panel colour at 0.9 of the pane's alpha.
        EXPECT_EQ(dl->VtxBuffer[vertices].col, ui::colorU32(ui::palette.panel, 0.9f * r.alpha))
            << "a `panel` rectangle";
      }
    });
  }
}

}  // namespace
