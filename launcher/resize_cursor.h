// The diagonal (north-west to south-east) resize cursor of the grip. GLFW
// 3.3 has no such standard cursor (the library would show the arrow), so it
// is drawn here. UI thread (GLFW).
#pragma once

#include <cstdint>
#include <vector>

struct GLFWcursor;

// A square RGBA image of the given side, top row first: a white double
// arrow from corner to corner with a black outline, transparent elsewhere.
std::vector<uint8_t> resizeCursorPixels(int side);

// The cursor for the UI scale, its hot spot in the middle; null when the
// window system refuses it (the arrow then stays).
GLFWcursor* createResizeCursor(float scale);
