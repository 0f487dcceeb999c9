/*
 * Checks the toast queue through a headless UI. ui::pushToast adds a card to ui::toasts(), and
 * each frame that runs ui::drawToasts places, ages and removes cards using that frame's time step
 * and mouse position. Tests read a card's y and age after a set number of frames, so every timing
 * below is frame count times step.
 */
#include "uikit/toasts.h"

#include <gtest/gtest.h>

#include <string>

#include "headless.h"
#include "uikit/widgets.h"

namespace {

using uitest::Headless;

// The viewport is 1280 × 800: a settled one-line card spans x 900..1260 and
// its bottom edge sits 112 above the viewport's bottom, at 688.
constexpr ImVec2 kOnCard(1000, 660);
// Far from every card, so nothing is hovered and ages keep advancing.
constexpr ImVec2 kAway(100, 100);

// Draws an empty page with only the toasts; at the default step, 20 frames advance 2 s.
void run(Headless& ui, int frames, float dt = 0.1f) {
  for (int i = 0; i < frames; ++i) ui.frame({}, ui::drawToasts, dt);
}

// Six pushes leave "2" to "6" because the oldest drops first; the duration depends on kind, 4.5 s
// for info and 7.0 s for error.
TEST(Toasts, KeepsTheFiveNewest) {
  Headless ui;
  for (int i = 1; i <= 6; ++i) ui::pushToast(ui::ToastInfo, std::to_string(i));
  ASSERT_EQ(ui::toasts().size(), 5u);
  EXPECT_EQ(ui::toasts().front().message, "2");
  EXPECT_EQ(ui::toasts().back().message, "6");
  EXPECT_FLOAT_EQ(ui::toasts().back().duration, 4.5f);
  ui::pushToast(ui::ToastError, "bad");
  EXPECT_FLOAT_EQ(ui::toasts().back().duration, 7.0f);
}

TEST(Toasts, StackUpwardFromTheBottomRight) {
  Headless ui;
  ui.moveMouse(kAway);
  ui::pushToast(ui::ToastInfo, "older");
  ui::pushToast(ui::ToastSuccess, "newer");
  run(ui, 20);
  const auto& q = ui::toasts();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_NEAR(q[1].y + 56, 688, 0.01) << "the newest card is 56 high and sits lowest";
  EXPECT_NEAR(q[0].y + 56, q[1].y - 10, 0.01) << "the older one stacks above with a gap of 10";
}

TEST(Toasts, ErrorFadesThenGoes) {
  Headless ui;
  ui.moveMouse(kAway);
  ui::pushToast(ui::ToastError, "Couldn't save settings: disk full");
  float lastAge = 0;
  int frames = 0;
  // The age is read before each frame, so when the loop ends lastAge is the last age seen while
  // the card still existed; the 200-frame cap ends the loop if the card never leaves.
  while (!ui::toasts().empty() && frames < 200) {
    lastAge = ui::toasts().front().age;
    run(ui, 1);
    ++frames;
  }
  EXPECT_TRUE(ui::toasts().empty());
  // Removal is expected 0.3 s past the 7.0 s error duration, and the 1e-4 slack absorbs float
  // error from summing 0.1 s steps.
  EXPECT_GT(lastAge + 0.1f, 7.3f) << "gone at the first frame past 7.3 s";
  EXPECT_LE(lastAge, 7.3f + 1e-4f) << "still there until then";
}

TEST(Toasts, PauseWhileHovered) {
  Headless ui;
  ui.moveMouse(kAway);
  ui::pushToast(ui::ToastInfo, "Installed Sodium");
  run(ui, 10);
  const float before = ui::toasts().front().age;
  // Hovering for 30 frames (3 s) must freeze the age exactly, not merely slow it.
  ui.moveMouse(kOnCard);
  run(ui, 30);
  ASSERT_EQ(ui::toasts().size(), 1u) << "no ageing out while hovered";
  EXPECT_EQ(ui::toasts().front().age, before) << "the age stands still";
  ui.moveMouse(kAway);
  run(ui, 5);
  EXPECT_GT(ui::toasts().front().age, before + 0.5f) << "moving away resumes";
}

// A click that dismissed a toast also pressed the button under the card.
TEST(Toasts, ClickDismissesWithoutPressingWhatIsBelow) {
  Headless ui;
  auto page = [] {
    ImGui::SetCursorScreenPos(ImVec2(910, 640));
    return ui::button("Under", ImVec2(300, 40));
  };
  // The button's rectangle, 910..1210 × 640..680, covers kOnCard, so without a toast the click
  // reaches it.
  EXPECT_EQ(ui.click(kOnCard, page, ui::drawToasts), 1) << "without a toast the button works";

  ui.moveMouse(kAway);
  ui::pushToast(ui::ToastInfo, "Created Survival world");
  // Twenty frames at 0.05 s let the new card reach its place over the button before the click.
  for (int i = 0; i < 20; ++i) ui.frame([&] { page(); }, ui::drawToasts, 0.05f);
  EXPECT_EQ(ui.click(kOnCard, page, ui::drawToasts), 0);
  EXPECT_TRUE(ui::toasts().empty()) << "the click dismissed the toast";
}

TEST(Toasts, OthersSlideDownWhenALowerOneLeaves) {
  Headless ui;
  ui.moveMouse(kAway);
  ui::pushToast(ui::ToastInfo, "upper");
  ui::pushToast(ui::ToastInfo, "lower");
  run(ui, 20);
  const float upperBefore = ui::toasts().front().y;
  ui.click(
      kOnCard, [] { return false; }, ui::drawToasts);
  ASSERT_EQ(ui::toasts().size(), 1u);
  EXPECT_EQ(ui::toasts().front().message, "upper");
  ui.moveMouse(kAway);
  ui.frame({}, ui::drawToasts);
  const float moved = ui::toasts().front().y - upperBefore;
  EXPECT_GT(moved, 1.0f) << "slides down";
  // 66 is one card's height plus the gap (56 + 10), so a single frame must cover less than half
  // that distance.
  EXPECT_LT(moved, 66.0f * 0.5f) << "without jumping";
}

}  // namespace
