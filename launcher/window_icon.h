// The window's icon: the brand's hexagon in its violet-to-cyan sweep with a
// white play triangle, computed rather than loaded. UI thread (GLFW).
#pragma once

#include <cstdint>
#include <vector>

struct GLFWwindow;

constexpr int kWindowIconSize = 48;

// 48 × 48 RGBA, top row first; transparent outside the hexagon.
std::vector<uint8_t> windowIconPixels();

// Hands the icon to GLFW as the window's only icon image.
void makeWindowIcon(GLFWwindow* window);
