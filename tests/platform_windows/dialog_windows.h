// Finding a dialog another thread of this test shows, by its title, and
// reading or driving its controls as a user would.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

namespace platform_test {

// The visible top-level dialog with this title that this process shows, once
// it exists; null when none appeared within the bound, which only a broken
// build reaches. Other test programs run at the same time and may show a
// dialog of the same title: only this process's own counts.
inline HWND own_dialog(const std::wstring& title) {
  struct Search {
    const std::wstring* title;
    HWND found = nullptr;
  } search{&title};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t class_name[16] = {};
        GetClassNameW(window, class_name, 16);
        if (owner != GetCurrentProcessId() || std::wstring(class_name) != L"#32770" ||
            !IsWindowVisible(window)) {
          return TRUE;
        }
        const int length = GetWindowTextLengthW(window);
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
        if (text != *s->title) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

inline HWND wait_for_dialog(const std::wstring& title) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    if (HWND found = own_dialog(title)) return found;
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
