// The animation clock: one frame tick and one store of eased values keyed by
// the library's 32-bit item IDs. UI thread only; the store lives for the
// process and only grows.
#pragma once

#include <cstdint>

namespace ui {

// The tick, once per frame before any widget: stores the frame's duration
// clamped to [0, 0.1] s, adds it to the total time and stores the flag.
void beginFrame(float deltaTime, bool reduceMotion);

float deltaTime();  // 1/60 until the first tick
double time();      // sum of the clamped frame durations
bool reduceMotion();

// The eased value of a key moving toward a target at a speed (per second).
// A key seen for the first time starts at its target.
float anim(uint32_t key, float target, float speed);

// Moves a value by (target − value) × (1 − e^(−speed × dt)), frame-rate
// independent; jumps with reduce motion; snaps within 0.0001 of the target.
float approach(float& value, float target, float speed);

// Entrance progress of the index-th item of a list that appeared at `start`
// (the library's clock): 45 ms apart, 0.4 s each, ease-out cubic. Needs a
// library context; staggerAt is the same with the current time given.
float stagger(double start, int index);
float staggerAt(double now, double start, int index);

// Secondary keys of a widget, derived from its ID with 32-bit wrap-around.
constexpr uint32_t hoverKey(uint32_t id) {
  return id * 0x9E3779B1u + 1u;
}
constexpr uint32_t pressKey(uint32_t id) {
  return id * 0x9E3779B1u + 2u;
}

// Easing curves over [0, 1].
float easeOutCubic(float t);
float easeInOutCubic(float t);
// Overshoots above 1 before settling: 1 + 2.70158 b³ + 1.70158 b², b = t − 1.
float easeOutBack(float t);

// Back to the start values with an empty store; for tests.
void resetClock();

}  // namespace ui
