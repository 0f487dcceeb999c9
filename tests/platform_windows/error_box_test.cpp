// The error box, read back from its window and dismissed as a user would.
#include "platform/error_box.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "dialog_windows.h"

namespace {

// The message box's own control that holds its text.
constexpr int kMessageText = 0xFFFF;

TEST(ErrorBox, ShowsCaptionAndTextWithoutTheAnsiCodePage) {
  std::thread shown([] {
    platform::show_error_box("Tolvane Launcher \xe2\x9c\x93", "The launcher backend failed to start. \xc3\xa9");
  });
  HWND box = platform_test::wait_for_dialog(L"Tolvane Launcher \u2713");
  ASSERT_TRUE(box) << "no box appeared";
  EXPECT_EQ(platform_test::control_text(box, kMessageText), L"The launcher backend failed to start. \u00e9");
  EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  shown.join();  // returns once the box is dismissed
}

}  // namespace
