// The window manager's attributes on a real borderless GLFW window, and on
// the window of the real TolvaneSetup.
#include "platform/window_attributes.h"

#include <windows.h>
#include <dwmapi.h>

#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "platform/process.h"

namespace {

void expectDarkFrameAndRoundCorners(HWND hwnd) {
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
}

// The visible top-level window with this title that the process shows, once
// it does; null when the process ended first or a minute passed. Other test
// programs may show a window of the same title at the same time.
HWND waitForWindowOf(DWORD process, const std::wstring& title,
                     const std::function<bool()>& ended) {
  struct Search {
    DWORD process;
    const std::wstring* title;
    HWND found = nullptr;
  } search{process, &title};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline && !ended()) {
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
          auto* s = reinterpret_cast<Search*>(param);
          DWORD owner = 0;
          GetWindowThreadProcessId(window, &owner);
          if (owner != s->process || !IsWindowVisible(window)) return TRUE;
          wchar_t text[64] = {};
          GetWindowTextW(window, text, 64);
          if (text != *s->title) return TRUE;
          s->found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return nullptr;
}

TEST(WindowAttributes, DarkFrameAndRoundCornersWhereTheSystemHasThem) {
  platform::apply_window_attributes(nullptr);  // ignored
  ASSERT_TRUE(glfwInit());
  glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  GLFWwindow* window = glfwCreateWindow(320, 200, "Tolvane Launcher", nullptr, nullptr);
  ASSERT_TRUE(window);
  platform::apply_window_attributes(window);
  expectDarkFrameAndRoundCorners(glfwGetWin32Window(window));
  glfwDestroyWindow(window);
  glfwTerminate();
}

// The setup once created its window without them.
TEST(WindowAttributes, TheSetupsWindowHasThemToo) {
  platform::SpawnResult spawned =
      platform::spawn_child({TOLVANE_SETUP_PATH, {}, std::filesystem::current_path()});
  ASSERT_TRUE(spawned.child) << spawned.error;
  platform::Child& setup = *spawned.child;
  const std::optional<uint32_t> id = setup.id();
  ASSERT_TRUE(id);
  auto drain = [](std::unique_ptr<platform::OutputPipe> pipe) {
    std::string all, line;
    while (pipe && pipe->read_line(line) == platform::OutputPipe::Read::Line) all += line;
    return all;
  };
  std::future<std::string> out = std::async(std::launch::async, drain, setup.take_stdout());
  std::future<std::string> err = std::async(std::launch::async, drain, setup.take_stderr());
  std::future<std::optional<int32_t>> code =
      std::async(std::launch::async, [&setup] { return setup.wait(); });
  const auto ended = [&] {
    return code.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  };

  const HWND window = waitForWindowOf(*id, L"Tolvane Setup", ended);
  if (window) {
    expectDarkFrameAndRoundCorners(window);
    PostMessageW(window, WM_CLOSE, 0, 0);  // on the options page: nothing is installed
  } else if (!ended()) {
    setup.kill();
  }
  const std::optional<int32_t> exit = code.get();
  const std::string said = out.get() + err.get();
  ASSERT_TRUE(window) << "no window titled Tolvane Setup; the setup ended with exit code "
                      << (exit ? std::to_string(*exit) : "unknown") << " and wrote: " << said;
  EXPECT_EQ(exit, 0) << said;
}

}  // namespace
