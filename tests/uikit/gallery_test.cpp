// The kit in a real window (Xvfb with Mesa under CI): the gallery scene, the
// blur behind glass panes and the flat fallback, judged by properties of the
// pixels rather than a golden image.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "png.h"
#include "scene.h"
#include "uikit/glass.h"
#include "uikit/theme.h"
#include "uikit/widgets.h"
#include "window.h"

namespace {

using gallery::Image;

struct Box {
  int x0, y0, x1, y1;
};

float luma(const uint8_t* p) {
  return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
}

float lumaSpread(const Image& img, Box b) {
  double sum = 0, sq = 0;
  int n = 0;
  for (int y = b.y0; y < b.y1; ++y) {
    for (int x = b.x0; x < b.x1; ++x) {
      const double l = luma(img.at(x, y));
      sum += l;
      sq += l * l;
      ++n;
    }
  }
  const double mean = sum / n;
  return static_cast<float>(std::sqrt(std::max(0.0, sq / n - mean * mean)));
}

// Pixels that differ from a neighbour by more than a few levels: lit ridge
// crests and stars count, a blurred copy of them hardly at all.
int sharpSteps(const Image& img, Box b) {
  int n = 0;
  for (int y = b.y0; y < b.y1 - 1; ++y) {
    for (int x = b.x0; x < b.x1 - 1; ++x) {
      const float c = luma(img.at(x, y));
      if (std::fabs(c - luma(img.at(x + 1, y))) > 6 || std::fabs(c - luma(img.at(x, y + 1))) > 6)
        ++n;
    }
  }
  return n;
}

void* withoutVertexArrays(const char* name) {
  if (std::strcmp(name, "glGenVertexArrays") == 0) return nullptr;
  return reinterpret_cast<void*>(glfwGetProcAddress(name));
}

class Gallery : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    window_ = gallery::Window::open(gallery::kWidth, gallery::kHeight, error);
    ASSERT_NE(window_, nullptr) << error;
    ASSERT_EQ(window_->width(), gallery::kWidth);
    ASSERT_EQ(window_->height(), gallery::kHeight);
  }

  // One frame that draws `draw` in a transparent full-screen host window, with
  // almost no time passing, so consecutive frames show the same background.
  Image still(const std::function<void()>& draw) {
    gallery::Window::FrameOptions options;
    options.dt = 1e-5f;
    return window_->frame(
        [&] {
          gallery::beginHost("##test");
          draw();
          gallery::endHost();
        },
        options);
  }

  std::unique_ptr<gallery::Window> window_;
};

TEST_F(Gallery, SceneShowsEveryElement) {
  ASSERT_TRUE(ui::rendererReady()) << "the renderer needs OpenGL 3.0 with GLSL 1.30";
  gallery::Scene scene;
  gallery::Window::FrameOptions options;
  options.dt = 0.1f;  // toasts and the modal settle within a second
  Image img;
  for (int i = 0; i < 10; ++i) img = window_->frame([&] { gallery::drawScene(scene); }, options);

  const char* dir = std::getenv("UIKIT_SCREENSHOT_DIR");
  const std::string path = std::string(dir ? dir : ".") + "/uikit-gallery.png";
  ASSERT_TRUE(gallery::writePng(path, img)) << path;
  std::printf("gallery screenshot: %s\n", path.c_str());

  EXPECT_GT(lumaSpread(img, {0, 0, img.width, img.height}), 10.0f) << "the scene is not flat";

  // Toast stripes, newest (error) lowest: 56 high, 10 apart, bottom at 900 − 112.
  const uint8_t* error = img.at(1061, 760);
  const uint8_t* warning = img.at(1061, 694);
  const uint8_t* success = img.at(1061, 628);
  EXPECT_GT(error[0], error[1] + 60) << "error stripe is red";
  EXPECT_GT(warning[0], warning[2] + 60) << "warning stripe is amber";
  EXPECT_GT(warning[1], warning[2] + 60) << "warning stripe is amber";
  EXPECT_GT(success[1], success[0] + 60) << "success stripe is green";

  // The primary button's violet fill, under the modal's dimming.
  const uint8_t* play = img.at(62, 112);
  EXPECT_GT(play[2], play[1] + 40);
  EXPECT_GT(play[0], play[1] + 20);

  // The brand mark's triangle is near white in the middle of the finished mark.
  const uint8_t* mark = img.at(868, 720);
  EXPECT_GT(luma(mark), 150.0f);
}

TEST_F(Gallery, GlassPaneBlursWhatIsBehind) {
  ASSERT_TRUE(ui::rendererReady());
  const ImVec2 min(160, 420), max(1280, 860);  // over the mountain crests
  const Box inner{200, 460, 1240, 820};
  const Image plain = still([] {});
  const Image glass =
      still([&] { ui::glassRect(ImGui::GetWindowDrawList(), min, max, 18, 1, 0, 0); });
  const int sharp = sharpSteps(plain, inner), blurred = sharpSteps(glass, inner);
  EXPECT_GT(sharp, 500) << "the background has edges to blur";
  EXPECT_LT(blurred, sharp / 20) << "the pane shows a blurred copy";
  EXPECT_GT(lumaSpread(glass, inner), 1.0f) << "and still shows the landscape";
}

TEST_F(Gallery, FallbackIsFlatWithoutAnEntryPoint) {
  ui::resetRenderer();
  ui::setGlProcLookup(withoutVertexArrays);
  EXPECT_FALSE(ui::initRenderer());
  const Image img = still([] {
    ui::glassRect(ImGui::GetWindowDrawList(), ImVec2(100, 100), ImVec2(500, 300), 18, 1, 0.5f, 16);
  });
  ui::setGlProcLookup(nullptr);
  ui::resetRenderer();
  EXPECT_TRUE(ui::initRenderer()) << "the real lookup brings the renderer back";

  int offClear = 0;
  for (int y = 0; y < img.height; y += 3) {
    for (int x = 0; x < img.width; x += 3) {
      if (x >= 96 && x < 504 && y >= 96 && y < 304) continue;
      const uint8_t* p = img.at(x, y);
      if (p[0] != 10 || p[1] != 13 || p[2] != 19) ++offClear;
    }
  }
  EXPECT_EQ(offClear, 0) << "the window is the clear colour (0.04, 0.05, 0.075)";
  const uint8_t* first = img.at(120, 120);
  EXPECT_FALSE(first[0] == 10 && first[1] == 13 && first[2] == 19) << "the pane is drawn";
  EXPECT_LT(lumaSpread(img, {120, 120, 480, 280}), 0.01f) << "as one flat colour";
}

TEST_F(Gallery, PaneOutsideItsClipDrawsNothing) {
  ASSERT_TRUE(ui::rendererReady());
  auto marker = [] {
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(600, 100), ImVec2(700, 200),
                                              IM_COL32(255, 0, 0, 255));
  };
  const Image plain = still(marker);
  const Image clipped = still([&] {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRect(ImVec2(0, 0), ImVec2(50, 50));
    ui::glassRect(dl, ImVec2(100, 100), ImVec2(500, 300), 18, 1, 0.5f, 16);
    dl->PopClipRect();
    marker();
  });
  int differing = 0;
  for (int y = 90; y < 310; ++y) {
    for (int x = 90; x < 510; ++x) {
      const uint8_t *a = plain.at(x, y), *b = clipped.at(x, y);
      for (int c = 0; c < 3; ++c) differing += std::abs(a[c] - b[c]) > 3;
    }
  }
  EXPECT_EQ(differing, 0) << "no pane where its clip rectangle is not";
  const uint8_t* m = clipped.at(650, 150);
  EXPECT_EQ(m[0], 255);
  EXPECT_EQ(m[1], 0) << "the library's own drawing after the pane is intact";
  EXPECT_EQ(m[2], 0);
}

}  // namespace
