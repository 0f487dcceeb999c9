/*
 * Checks the global UI clock: clamped frame times adding up to time(), exponential easing per key,
 * snapping near the target, reduced motion, staggered entry and the easing curves.
 */
#include "uikit/clock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class Clock : public ::testing::Test {
 protected:
  // The clock is global, so it is reset around each test to keep state from leaking.
  void SetUp() override { ui::resetClock(); }
  void TearDown() override { ui::resetClock(); }
};

TEST_F(Clock, StartsAtOneSixtieth) {
  EXPECT_FLOAT_EQ(ui::deltaTime(), 1.0f / 60.0f);
  EXPECT_EQ(ui::time(), 0.0);
  EXPECT_FALSE(ui::reduceMotion());
}

TEST_F(Clock, DeltaTimeIsClamped) {
  const struct {
    float given, stored;
  } rows[] = {{0.5f, 0.1f}, {-1.0f, 0.0f}, {0.016f, 0.016f}, {0.1f, 0.1f}};
  double total = 0;
  for (const auto& r : rows) {
    // 0.5 is clamped to 0.1 and -1 to 0, so time() sums only the stored values: 0.1, 0.1, 0.116,
    // 0.216.
    ui::beginFrame(r.given, false);
    total += r.stored;
    EXPECT_FLOAT_EQ(ui::deltaTime(), r.stored) << "given " << r.given;
    EXPECT_NEAR(ui::time(), total, 1e-6);
  }
}

TEST_F(Clock, NewKeyStartsAtTargetThenEases) {
  ui::beginFrame(1.0f / 60.0f, false);
  EXPECT_EQ(ui::anim(7, 1.0f, 14), 1.0f);
  // Easing from 1 toward 0 at rate 14 with dt 1/60 multiplies by exp(-14/60) per call, giving
  // exp(-28/60) after two calls.
  EXPECT_NEAR(ui::anim(7, 0.0f, 14), std::exp(-14.0f / 60.0f), 1e-5);
  EXPECT_NEAR(ui::anim(7, 0.0f, 14), std::exp(-28.0f / 60.0f), 1e-5);
  EXPECT_EQ(ui::anim(8, 0.25f, 14), 0.25f) << "keys are independent";
}

TEST_F(Clock, SnapsToTargetWhenClose) {
  ui::beginFrame(1.0f / 60.0f, false);
  float v = 1.00005f;
  // 1.00005 is close enough to snap; 0.5 only moves toward 1.
  EXPECT_EQ(ui::approach(v, 1.0f, 14), 1.0f);
  EXPECT_EQ(v, 1.0f);
  v = 0.5f;
  EXPECT_LT(ui::approach(v, 1.0f, 14), 1.0f);
}

TEST_F(Clock, ReduceMotionJumps) {
  ui::beginFrame(1.0f / 60.0f, true);
  ui::anim(3, 0.0f, 14);
  EXPECT_EQ(ui::anim(3, 1.0f, 14), 1.0f);
  float v = 0;
  EXPECT_EQ(ui::approach(v, -4.0f, 0.001f), -4.0f);
  // With reduced motion every index has fully entered, even at zero elapsed time.
  for (int index : {0, 3, 100}) EXPECT_EQ(ui::staggerAt(0.0, 0.0, index), 1.0f);
}

TEST_F(Clock, StaggerEntersOneAfterAnother) {
  const struct {
    double elapsed;
    int index;
    float progress;
  } rows[] = {
      {0.0, 0, 0.0f},   {0.4, 0, 1.0f},     {0.2, 0, 0.875f},  // ease-out cubic at half time
      {0.135, 3, 0.0f}, {0.335, 3, 0.875f}, {0.535, 3, 1.0f},
      {9.0, 3, 1.0f},   {0.1, 3, 0.0f},  // before its turn
  };
  // Each index waits 0.045 s more and takes 0.4 s: index 3 starts at 0.135 and, 0.2 s later, is at
  // easeOutCubic(0.5) = 1 − 0.5³ = 0.875.
  for (const auto& r : rows) {
    EXPECT_NEAR(ui::staggerAt(10.0 + r.elapsed, 10.0, r.index), r.progress, 1e-4)
        << "index " << r.index << " after " << r.elapsed << " s";
  }
}

TEST_F(Clock, Easings) {
  EXPECT_FLOAT_EQ(ui::easeOutBack(0), 0);
  EXPECT_FLOAT_EQ(ui::easeOutBack(1), 1);
  float peak = 0;
  for (int i = 0; i <= 100; ++i) peak = std::max(peak, ui::easeOutBack(i / 100.0f));
  EXPECT_GT(peak, 1.05f) << "overshoots";
  EXPECT_LT(peak, 1.11f) << "but only a little";
  EXPECT_FLOAT_EQ(ui::easeInOutCubic(0.25f), 0.0625f);
  EXPECT_FLOAT_EQ(ui::easeInOutCubic(0.75f), 0.9375f);
  EXPECT_FLOAT_EQ(ui::easeOutCubic(0.5f), 0.875f);
}

// Keys are computed in 32-bit unsigned arithmetic, so products wrap rather than overflow.
TEST_F(Clock, DerivedKeysWrapAround) {
  EXPECT_EQ(ui::hoverKey(0), 1u);
  EXPECT_EQ(ui::pressKey(1), 0x9E3779B3u);
  EXPECT_EQ(ui::hoverKey(2), 0x3C6EF363u);  // 2 × 0x9E3779B1 wraps past 2^32
  EXPECT_EQ(ui::pressKey(0xFFFFFFFFu), 0x61C88651u);
}

}  // namespace
