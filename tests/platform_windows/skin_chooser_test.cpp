// The skin chooser's dialog, driven as a user would: found by its title,
// answered through its own controls, while the test polls as the UI does.
#include "platform/skin_chooser.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "dialog_windows.h"

namespace {

using platform::SkinChooser;

// The common dialog's file name field: a combo box in explorer-style dialogs.
constexpr int kFileNameCombo = 0x47c;
constexpr int kFileNameEdit = 0x480;
constexpr int kFilterCombo = 0x470;

SkinChooser::State wait_until_done(SkinChooser& chooser, std::string& path, std::string& error) {
  SkinChooser::State state;
  while ((state = chooser.poll(path, error)) == SkinChooser::State::Running)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // one frame, as the UI polls
  return state;
}

std::filesystem::path home() {
  PWSTR raw = nullptr;
  SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &raw);
  std::filesystem::path out = raw ? raw : L"";
  CoTaskMemFree(raw);
  return out;
}

TEST(SkinChooser, CancellingTheDialogIsCancelled) {
  std::string error;
  std::unique_ptr<SkinChooser> chooser = platform::startSkinChooser(error);
  ASSERT_TRUE(chooser) << error;
  std::string path;
  EXPECT_EQ(chooser->poll(path, error), SkinChooser::State::Running);
  HWND dialog = platform_test::wait_for_dialog(L"Choose a skin");
  ASSERT_TRUE(dialog);
  EXPECT_EQ(platform_test::control_text(dialog, kFilterCombo), L"Minecraft skin (*.png)");
  PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(wait_until_done(*chooser, path, error), SkinChooser::State::Cancelled);
  EXPECT_TRUE(path.empty());
}

// A bare file name is looked up in the folder the dialog opened in: the home
// folder. The name holds letters outside any ANSI code page.
TEST(SkinChooser, ChosenFileInTheHomeFolderComesBackInUtf8) {
  const std::filesystem::path skin =
      home() / (L"tolvane skin \u0416\u2713 " + std::to_wstring(GetCurrentProcessId()) + L".png");
  std::ofstream(skin) << "png";
  std::string error;
  std::unique_ptr<SkinChooser> chooser = platform::startSkinChooser(error);
  ASSERT_TRUE(chooser) << error;
  HWND dialog = platform_test::wait_for_dialog(L"Choose a skin");
  ASSERT_TRUE(dialog);
  const std::wstring name = skin.filename().wstring();
  if (!SetDlgItemTextW(dialog, kFileNameCombo, name.c_str()))
    SetDlgItemTextW(dialog, kFileNameEdit, name.c_str());
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  std::string path;
  const SkinChooser::State state = wait_until_done(*chooser, path, error);
  std::filesystem::remove(skin);
  ASSERT_EQ(state, SkinChooser::State::Chosen) << error;
  const std::u8string expected = skin.u8string();
  EXPECT_EQ(path, std::string(expected.begin(), expected.end()));
}

TEST(SkinChooser, DestroyingAShowingChooserClosesItsDialog) {
  std::string error;
  std::unique_ptr<SkinChooser> chooser = platform::startSkinChooser(error);
  ASSERT_TRUE(chooser) << error;
  HWND dialog = platform_test::wait_for_dialog(L"Choose a skin");
  ASSERT_TRUE(dialog);
  chooser.reset();  // returns once the dialog is gone
  EXPECT_FALSE(IsWindow(dialog));
}

// Regression guard: a chooser destroyed before its dialog exists must not
// leave the dialog to appear afterwards and the destructor waiting on it.
TEST(SkinChooser, DestroyingAtOnceEndsToo) {
  for (int i = 0; i < 2; ++i) {
    std::string error;
    std::unique_ptr<SkinChooser> chooser = platform::startSkinChooser(error);
    ASSERT_TRUE(chooser) << error;
    chooser.reset();
  }
  EXPECT_EQ(platform_test::own_dialog(L"Choose a skin"), nullptr);
}

}  // namespace
