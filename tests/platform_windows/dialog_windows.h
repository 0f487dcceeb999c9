// Finding a dialog another thread of this test shows, by its title, and
// reading or driving its controls as a user would.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

namespace platform_test {

// The top-level dialog with this title once it exists; null when none
// appeared within the bound, which only a broken build reaches.
inline HWND wait_for_dialog(const std::wstring& title) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    HWND found = FindWindowW(L"#32770", title.c_str());
    if (found && IsWindowVisible(found)) return found;
    if (std::chrono::steady_clock::now() > deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

inline std::wstring control_text(HWND dialog, int id) {
  wchar_t text[1024] = {};
  GetDlgItemTextW(dialog, id, text, 1024);
  return text;
}

}  // namespace platform_test
