// The window manager's attributes on a real borderless GLFW window.
#include "platform/window_attributes.h"

#include <windows.h>
#include <dwmapi.h>

#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include <gtest/gtest.h>

namespace {

TEST(WindowAttributes, DarkFrameAndRoundCornersWhereTheSystemHasThem) {
  platform::apply_window_attributes(nullptr);  // ignored
  ASSERT_TRUE(glfwInit());
  glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  GLFWwindow* window = glfwCreateWindow(320, 200, "Tolvane Launcher", nullptr, nullptr);
  ASSERT_TRUE(window);
  platform::apply_window_attributes(window);

  HWND hwnd = glfwGetWin32Window(window);
  BOOL dark = FALSE;
  DWORD corners = 0;
  // Windows 11 reads both back; Windows 10 reads only the first, and Wine
  // neither (its window manager draws no frame for the attributes to change).
  if (SUCCEEDED(DwmGetWindowAttribute(hwnd, 20, &dark, sizeof dark))) {
    EXPECT_EQ(dark, TRUE);
  }
  if (SUCCEEDED(DwmGetWindowAttribute(hwnd, 33, &corners, sizeof corners))) {
    EXPECT_EQ(corners, 2u);
  }
  EXPECT_TRUE(IsWindow(hwnd));
  glfwDestroyWindow(window);
  glfwTerminate();
}

}  // namespace
