/*
 * Keeps one process-wide animation clock that beginFrame feeds each frame with a clamped delta, a
 * running total and the reduce-motion flag. anim and approach ease values toward targets with
 * exponential smoothing that does not depend on frame rate; anim keeps its values by key. Under
 * reduced motion, values jump to their targets and staggers finish at once.
 */
#include "uikit/clock.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "imgui.h"

namespace ui {
namespace {

struct Clock {
  float delta = 1.0f / 60.0f;
  double total = 0;
  bool reduceMotion = false;
  std::unordered_map<uint32_t, float> values;
};

Clock& clock() {
  static Clock c;
  return c;
}

}  // namespace

void beginFrame(float dt, bool reduce) {
  Clock& c = clock();
  // A 2 s stall advances time and animations by only 0.1 s.
  c.delta = std::clamp(dt, 0.0f, 0.1f);
  c.total += c.delta;
  c.reduceMotion = reduce;
}

float deltaTime() {
  return clock().delta;
}
double time() {
  return clock().total;
}
bool reduceMotion() {
  return clock().reduceMotion;
}

float anim(uint32_t key, float target, float speed) {
  // A key's first call seeds it at the target, so it starts settled instead of animating in.
  auto [it, inserted] = clock().values.try_emplace(key, target);
  if (inserted) return target;
  return approach(it->second, target, speed);
}

float approach(float& value, float target, float speed) {
  const Clock& c = clock();
  if (c.reduceMotion) {
    value = target;
  } else {
    // Closes the fraction 1 − e^(−speed·dt) of the gap. At speed 10 and dt 1/60 that is about 15%,
    // and two half-length frames close the same total.
    value += (target - value) * (1.0f - std::exp(-speed * c.delta));
  }
  if (std::fabs(target - value) < 0.0001f) value = target;
  return value;
}

float staggerAt(double now, double start, int index) {
  if (clock().reduceMotion) return 1.0f;
  // Each index starts 45 ms later and runs 0.4 s: index 2 starts at 0.09 s and ends at 0.49 s.
  const float t = std::clamp(static_cast<float>(now - start - index * 0.045) / 0.4f, 0.0f, 1.0f);
  return easeOutCubic(t);
}

float stagger(double start, int index) {
  return staggerAt(ImGui::GetTime(), start, index);
}

float easeOutCubic(float t) {
  const float u = 1.0f - t;
  return 1.0f - u * u * u;
}

float easeInOutCubic(float t) {
  if (t < 0.5f) return 4.0f * t * t * t;
  const float u = 2.0f - 2.0f * t;
  return 1.0f - u * u * u / 2.0f;
}

float easeOutBack(float t) {
  const float b = t - 1.0f;
  return 1.0f + 2.70158f * b * b * b + 1.70158f * b * b;
}

void resetClock() {
  clock() = Clock{};
}

}  // namespace ui
