/*
 * Checks frame pacing. `frameWait` gives how long to sleep so that a frame fills one
 * `refreshPeriod`. `FramePacer::endFrame` measures the frame through an injected clock, which is a
 * time source plus a wait function, and asks that clock to wait. `FakeClock` advances time only
 * through the test or through those waits, which makes every wait exact to check.
 */
#include "uikit/frame_pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// At 60 Hz a 5 ms frame waits 16.667 − 5 = 11.667 ms. A zero or negative rate falls back to 60 Hz.
// A remaining time below `kShortestFrameWait` gives no wait at all, while a remainder exactly
// equal to it is kept.
TEST(FramePacer, WaitsOutTheRestOfThePeriod) {
  const struct {
    const char* name;
    int refreshRate;
    double frame, wait;
  } rows[] = {
      {"short frame at 60 Hz", 60, 0.005, 1.0 / 60 - 0.005},
      {"frame longer than the period", 60, 0.030, 0},
      {"frame of exactly the period", 60, 1.0 / 60, 0},
      {"rate unknown counts as 60 Hz", 0, 0.005, 1.0 / 60 - 0.005},
      {"negative rate counts as 60 Hz", -1, 0.005, 1.0 / 60 - 0.005},
      {"short frame at 144 Hz", 144, 0.002, 1.0 / 144 - 0.002},
      {"a 59.94 Hz display held it, read as 59 Hz", 59, 1.0 / 59.94, 0},
      {"rest under the shortest wait", 60, 1.0 / 60 - 0.0005, 0},
      {"rest of exactly the shortest wait", 60, 1.0 / 60 - ui::kShortestFrameWait,
       ui::kShortestFrameWait},
  };
  for (const auto& r : rows) {
    EXPECT_NEAR(ui::frameWait(r.frame, ui::refreshPeriod(r.refreshRate)), r.wait, 1e-9) << r.name;
  }
}

// A clock that moves only when the test or the pacer's wait moves it.
struct FakeClock {
  double now = 100;
  std::vector<double> waits;
  double wakeAfter = -1;  // an event ends the next wait this early, once

  // Both lambdas capture `this`, so the fake must outlive any pacer holding this clock.
  ui::FramePacer::Clock clock() {
    return {[this] { return now; },
            [this](double seconds) {
              waits.push_back(seconds);
              // An early wake advances time only by `wakeAfter`, which models a sleep cut short by
              // an event.
              if (wakeAfter >= 0) {
                now += wakeAfter;
                wakeAfter = -1;
              } else {
                now += seconds;
              }
            }};
  }
};

// The first `endFrame` has no earlier frame start to measure from, so it only records the time.
TEST(FramePacer, FirstFrameOnlyStartsTheCount) {
  FakeClock fake;
  ui::FramePacer pacer(60, fake.clock());
  fake.now += 0.005;
  pacer.endFrame();
  EXPECT_TRUE(fake.waits.empty());
}

TEST(FramePacer, EachFrameStartsWhenThePreviousWaitEnded) {
  FakeClock fake;
  ui::FramePacer pacer(60, fake.clock());
  pacer.endFrame();
  fake.now += 0.005;
  pacer.endFrame();
  ASSERT_EQ(fake.waits.size(), 1u);
  EXPECT_NEAR(fake.waits[0], 1.0 / 60 - 0.005, 1e-9);
  // After the wait, time sits exactly one period after the first `endFrame`: 100 + 1/60.
  EXPECT_NEAR(fake.now, 100 + 1.0 / 60, 1e-9);

  fake.now += 0.030;  // a slow frame: no wait, the next one counts from here
  pacer.endFrame();
  EXPECT_EQ(fake.waits.size(), 1u);
  fake.now += 0.010;
  pacer.endFrame();
  ASSERT_EQ(fake.waits.size(), 2u);
  EXPECT_NEAR(fake.waits[1], 1.0 / 60 - 0.010, 1e-9);
}

// At 50 Hz the period is 20 ms. A 4 ms frame asks for a 16 ms wait, wakes after 6 ms, and the
// pacer waits the remaining 10 ms, for 4 + 6 + 10 = 20 ms in all.
TEST(FramePacer, WaitWokenEarlyIsMadeAgainForTheRest) {
  FakeClock fake;
  ui::FramePacer pacer(50, fake.clock());
  pacer.endFrame();
  fake.now += 0.004;
  fake.wakeAfter = 0.006;  // input arrives 6 ms into the 16 ms wait
  pacer.endFrame();
  ASSERT_EQ(fake.waits.size(), 2u);
  EXPECT_NEAR(fake.waits[0], 0.016, 1e-9);
  EXPECT_NEAR(fake.waits[1], 0.010, 1e-9);
  EXPECT_NEAR(fake.now, 100.020, 1e-9) << "the frame still lasted the whole period";
}

TEST(FramePacer, PeriodFromTheRefreshRate) {
  FakeClock fake;
  EXPECT_DOUBLE_EQ(ui::FramePacer(75, fake.clock()).period(), 1.0 / 75);
  EXPECT_DOUBLE_EQ(ui::FramePacer(0, fake.clock()).period(), 1.0 / 60);
}

}  // namespace
