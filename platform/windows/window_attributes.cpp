// The desktop window manager's frame for the borderless window: immersive
// dark mode (attribute 20, Windows 10 20H1 and later) and rounded corners
// (attribute 33, Windows 11). Older systems refuse the attribute they lack,
// which is ignored. The attribute numbers are written out because older
// SDK headers do not name them.
#include "platform/window_attributes.h"

#include <windows.h>
#include <dwmapi.h>

#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

namespace platform {
namespace {

constexpr DWORD kUseImmersiveDarkMode = 20;
constexpr DWORD kWindowCornerPreference = 33;
constexpr DWORD kCornerRound = 2;

}  // namespace

void apply_window_attributes(GLFWwindow* window) {
  if (!window) return;
  HWND hwnd = glfwGetWin32Window(window);
  if (!hwnd) return;
  const BOOL dark = TRUE;
  DwmSetWindowAttribute(hwnd, kUseImmersiveDarkMode, &dark, sizeof dark);
  const DWORD corners = kCornerRound;
  DwmSetWindowAttribute(hwnd, kWindowCornerPreference, &corners, sizeof corners);
}

}  // namespace platform
