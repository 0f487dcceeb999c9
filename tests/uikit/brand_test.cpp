#include "uikit/brand.h"

#include <gtest/gtest.h>

#include <vector>

#include "headless.h"

namespace {

std::vector<ImDrawVert> drawMark(uitest::Headless& ui, float progress) {
  std::vector<ImDrawVert> out;
  ui.frame([&] {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const int start = dl->VtxBuffer.Size;
    ui::brandMark(dl, ImVec2(200, 200), 50, progress);
    out.assign(dl->VtxBuffer.Data + start, dl->VtxBuffer.Data + dl->VtxBuffer.Size);
  });
  return out;
}

TEST(Brand, DrawsEdgesThenTheTriangle) {
  uitest::Headless ui;
  const size_t oneEdge = drawMark(ui, 0.1f).size();  // 60 % of the first edge
  ASSERT_GT(oneEdge, 0u);
  // Each edge takes a sixth of the progress; the triangle starts after 0.6.
  const struct {
    float progress;
    size_t edges;
    bool triangle;
  } rows[] = {{0, 0, false},   {-1, 0, false},  {0.5f, 3, false}, {0.6f, 4, false},
              {0.7f, 5, true}, {0.9f, 6, true}, {1, 6, true}};
  for (const auto& r : rows) {
    const size_t count = drawMark(ui, r.progress).size();
    if (r.triangle) {
      EXPECT_GT(count, r.edges * oneEdge) << r.progress;
    } else {
      EXPECT_EQ(count, r.edges * oneEdge) << r.progress;
    }
  }
}

TEST(Brand, CompleteTriangleReachesItsSize) {
  uitest::Headless ui;
  const size_t outline = 6 * drawMark(ui, 0.1f).size();
  const std::vector<ImDrawVert> full = drawMark(ui, 1);
  ASSERT_GT(full.size(), outline + 2);
  // The triangle's vertices follow the six edges'; its right tip is 0.42 r
  // right of the centre (plus the anti-aliasing fringe).
  float right = 0;
  for (size_t i = outline; i < full.size(); ++i) right = std::max(right, full[i].pos.x);
  EXPECT_NEAR(right, 200 + 0.42f * 50, 1.0f);

  const std::vector<ImDrawVert> beyond = drawMark(ui, 3);
  ASSERT_EQ(beyond.size(), full.size()) << "progress above 1 draws the same as 1";
  for (size_t i = 0; i < full.size(); ++i) {
    EXPECT_EQ(beyond[i].pos.x, full[i].pos.x);
    EXPECT_EQ(beyond[i].pos.y, full[i].pos.y);
  }
}

}  // namespace
