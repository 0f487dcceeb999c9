// The skin chooser on Windows: the common open-file dialog, which is modal
// and blocks its thread, runs on a helper thread of its own while the UI
// thread polls. The dialog has no owner window (the interface names none),
// so the launcher's window keeps painting and answering meanwhile.
#include "platform/skin_chooser.h"

#include <windows.h>
#include <commdlg.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>
#include <mutex>
#include <thread>

#include "com_apartment.h"
#include "platform/thread.h"
#include "wide.h"

namespace platform {
namespace {

// Room for a path of the longest length Windows allows.
constexpr DWORD kPathRoom = 32768;

std::wstring home_folder() {
  PWSTR raw = nullptr;
  std::wstring out;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &raw)) && raw) out = raw;
  CoTaskMemFree(raw);
  return out;
}

// What the helper thread and the UI thread share. The dialog's window is
// learnt from a hook on the helper thread's window creation, so a chooser
// destroyed while its dialog shows can close it; one destroyed before the
// dialog exists closes it as it is created.
struct Shared {
  std::mutex mutex;
  SkinChooser::State state = SkinChooser::State::Running;
  std::string path;
  std::string error;
  HWND dialog = nullptr;
  bool closing = false;
};

// The hook procedure has no context argument; each helper thread runs one
// dialog, so a thread-local pointer serves.
thread_local Shared* hooked = nullptr;

LRESULT CALLBACK watch_creation(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_CREATEWND && hooked) {
    HWND window = reinterpret_cast<HWND>(wparam);
    const CBT_CREATEWNDW* create = reinterpret_cast<CBT_CREATEWNDW*>(lparam);
    // The thread also makes hidden top-level windows (input method, COM);
    // the dialog is the first top-level window of the dialog class.
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (!(create->lpcs->style & WS_CHILD) && std::wstring_view(name) == L"#32770") {
      std::lock_guard<std::mutex> lock(hooked->mutex);
      if (!hooked->dialog) {
        hooked->dialog = window;
        // Queued now, handled once the dialog's own loop runs.
        if (hooked->closing) PostMessageW(window, WM_CLOSE, 0, 0);
      }
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

void run_dialog(Shared& shared, std::wstring home) {
  set_current_thread_name("skin-chooser");
  // The dialog hosts shell views, COM objects that want a single-threaded
  // apartment on the thread that shows them.
  ComApartment com;
  hooked = &shared;
  HHOOK hook = SetWindowsHookExW(WH_CBT, watch_creation, nullptr, GetCurrentThreadId());

  std::wstring file(kPathRoom, L'\0');
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = nullptr;
  // Pairs of display text and pattern, ended by an empty pair.
  ofn.lpstrFilter = L"Minecraft skin (*.png)\0*.png\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = kPathRoom;
  ofn.lpstrInitialDir = home.empty() ? nullptr : home.c_str();
  ofn.lpstrTitle = L"Choose a skin";
  ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  const BOOL chosen = GetOpenFileNameW(&ofn);
  const DWORD failure = chosen ? 0 : CommDlgExtendedError();

  if (hook) UnhookWindowsHookEx(hook);
  hooked = nullptr;

  std::lock_guard<std::mutex> lock(shared.mutex);
  shared.dialog = nullptr;
  if (chosen) {
    file.resize(wcsnlen(file.c_str(), file.size()));
    if (std::optional<std::string> path = narrow_strict(file)) {
      shared.path = std::move(*path);
      shared.state = SkinChooser::State::Chosen;
    } else {
      shared.error = "The chosen file's name cannot be read.";
      shared.state = SkinChooser::State::Failed;
    }
  } else if (failure == 0) {
    shared.state = SkinChooser::State::Cancelled;
  } else {
    char text[64];
    std::snprintf(text, sizeof text, "The file chooser failed (error 0x%04lx).",
                  static_cast<unsigned long>(failure));
    shared.error = text;
    shared.state = SkinChooser::State::Failed;
  }
}

class DialogChooser final : public SkinChooser {
 public:
  DialogChooser() = default;
  ~DialogChooser() override {
    {
      std::lock_guard<std::mutex> lock(shared_.mutex);
      shared_.closing = true;
      if (shared_.dialog) PostMessageW(shared_.dialog, WM_CLOSE, 0, 0);
    }
    if (thread_.joinable()) thread_.join();
  }

  bool start(std::string& error) {
    try {
      thread_ = std::thread(run_dialog, std::ref(shared_), home_folder());
    } catch (const std::system_error& e) {
      error = std::string("The file chooser could not be started: ") + e.what();
      return false;
    }
    return true;
  }

  State poll(std::string& path, std::string& error) override {
    std::lock_guard<std::mutex> lock(shared_.mutex);
    if (shared_.state == State::Chosen) path = shared_.path;
    if (shared_.state == State::Failed) error = shared_.error;
    return shared_.state;
  }

 private:
  Shared shared_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<SkinChooser> startSkinChooser(std::string& error) {
  auto chooser = std::make_unique<DialogChooser>();
  if (!chooser->start(error)) return nullptr;
  return chooser;
}

}  // namespace platform
