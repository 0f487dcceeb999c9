// The skin dialog's chooser: stub zenity and kdialog first in PATH, and the
// dialog taking a chooser's result on a later frame.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "imgui_internal.h"
#include "page_harness.h"
#include "platform/skin_chooser.h"
#include "skin_view.h"

namespace fs = std::filesystem;
using State = platform::SkinChooser::State;

namespace {

TEST(SkinPath, Utf8IsChecked) {
  struct Row {
    const char* name;
    std::string text;
    bool valid;
  } rows[] = {
      {"ascii", "/home/a/skin.png", true},
      {"two and three bytes", "/h/\xC3\xA9\xE2\x82\xAC.png", true},
      {"four bytes", "/h/\xF0\x9F\x98\x80.png", true},
      {"lone continuation", "/h/\x80.png", false},
      {"latin-1 byte", "/h/caf\xE9.png", false},
      {"cut short", "/h/\xE2\x82", false},
      {"overlong", "/h/\xC0\xAF", false},
      {"surrogate", "/h/\xED\xA0\x80", false},
  };
  // Each row's name says which byte pattern it covers; only the first three rows are valid.
  for (const Row& row : rows) EXPECT_EQ(validUtf8(row.text), row.valid) << row.name;
}

// Points PATH at a private empty folder, so only the stubs written there can be found, and clears
// XDG_CURRENT_DESKTOP. TearDown puts PATH back and restores the desktop variable if it had been
// set.
class ChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process ID in the name keeps concurrent test processes out of each other's folders.
    dir_ = fs::temp_directory_path() / ("skin_chooser_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    oldDesktop_ = desktop ? desktop : "";
    // Recorded apart from the value, because an unset variable and an empty one differ.
    hadDesktop_ = desktop != nullptr;
    // PATH is replaced, not prepended, so no zenity or kdialog installed on the system can be
    // picked up.
    setenv("PATH", dir_.c_str(), 1);
    unsetenv("XDG_CURRENT_DESKTOP");
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    if (hadDesktop_) setenv("XDG_CURRENT_DESKTOP", oldDesktop_.c_str(), 1);
    fs::remove_all(dir_);
  }
  // A stub that records its arguments and runs `body`.
  void stub(const std::string& name, const std::string& body) {
    const fs::path p = dir_ / name;
    // The script writes each argument on its own line to "<name>.args", then runs body; the body's
    // last command gives the stub's exit status.
    std::ofstream(p) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (dir_ / (name + ".args")).string()
                     << "'\n" << body << "\n";
    // Marked executable so the chooser can run it by name through PATH.
    chmod(p.c_str(), 0755);
  }
  std::string args(const std::string& name) {
    std::ifstream in(dir_ / (name + ".args"));
    // Returns the whole argument file, or an empty string if the stub never ran.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Polls until the chooser is done; the limit only stops a hung test.
  static State finish(platform::SkinChooser& chooser, std::string& path, std::string& error) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    State state = State::Running;
    // poll may fill path or error; the loop stops at the first state other than Running, or at the
    // limit.
    while ((state = chooser.poll(path, error)) == State::Running &&
           std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return state;
  }
  fs::path dir_;

 private:
  std::string oldPath_, oldDesktop_;
  bool hadDesktop_ = false;
};

TEST_F(ChooserTest, OutcomesOfTheTools) {
  struct Row {
    const char* name;
    const char* desktop;  // null: unset
    const char* zenity;   // null: not installed
    const char* kdialog;
    State state;
    std::string path;
  } rows[] = {
      {"a path", nullptr, "echo /home/a/skin.png", nullptr, State::Chosen, "/home/a/skin.png"},
      {"a cancel", nullptr, "exit 1", nullptr, State::Cancelled, ""},
      {"kdialog only", nullptr, nullptr, "echo /k.png", State::Chosen, "/k.png"},
      {"not KDE: zenity first", "GNOME", "echo /z.png", "echo /k.png", State::Chosen, "/z.png"},
      {"KDE: kdialog first", "KDE", "echo /z.png", "echo /k.png", State::Chosen, "/k.png"},
      {"a path that is not UTF-8", nullptr, "printf '/h/caf\\351.png\\n'", nullptr, State::Chosen,
       "/h/caf\xE9.png"},
      {"a crash", nullptr, "exit 3", nullptr, State::Failed, ""},
  };
  // Exit status 1 maps to Cancelled and 3 to Failed. A non-UTF-8 path passes through the chooser
  // unchanged; refusing it is the dialog's job.
  for (const Row& row : rows) {
    // Both stubs are removed on every row, so one row's tools never carry into the next.
    fs::remove(dir_ / "zenity");
    fs::remove(dir_ / "kdialog");
    if (row.zenity) stub("zenity", row.zenity);
    if (row.kdialog) stub("kdialog", row.kdialog);
    if (row.desktop) setenv("XDG_CURRENT_DESKTOP", row.desktop, 1);
    else unsetenv("XDG_CURRENT_DESKTOP");
    std::string error, path;
    auto chooser = platform::startSkinChooser(error);
    ASSERT_NE(chooser, nullptr) << row.name << ": " << error;
    EXPECT_EQ(finish(*chooser, path, error), row.state) << row.name;
    EXPECT_EQ(path, row.path) << row.name;
    if (row.state == State::Failed) {
      EXPECT_EQ(error, "The file chooser failed (exit code 3).");
    }
  }
}

TEST_F(ChooserTest, ArgumentsNameTheTitleFilterAndHome) {
  const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  // A fixed HOME makes the start folder in the arguments predictable.
  setenv("HOME", "/home/tester", 1);
  // Both stubs cancel at once; with no desktop set, zenity is the one started.
  stub("zenity", "exit 1");
  stub("kdialog", "exit 1");
  std::string error, path;
  auto z = platform::startSkinChooser(error);
  ASSERT_NE(z, nullptr);
  finish(*z, path, error);
  EXPECT_EQ(args("zenity"),
            "--file-selection\n--title=Choose a skin\n--file-filter=Minecraft skin (*.png) | "
            "*.png\n--filename=/home/tester/\n");
  // A colon-separated desktop list that includes KDE is enough to start kdialog first.
  setenv("XDG_CURRENT_DESKTOP", "ubuntu:KDE", 1);
  auto k = platform::startSkinChooser(error);
  ASSERT_NE(k, nullptr);
  finish(*k, path, error);
  // kdialog gets the home folder without a trailing slash, unlike zenity's --filename.
  EXPECT_EQ(args("kdialog"),
            "--title\nChoose a skin\n--getopenfilename\n/home/tester\nMinecraft skin (*.png)\n");
  setenv("HOME", oldHome.c_str(), 1);
}

TEST_F(ChooserTest, NoToolIsReported) {
  std::string error;
  // PATH holds only the empty folder here, so no tool is found, and start returns null with the
  // message.
  EXPECT_EQ(platform::startSkinChooser(error), nullptr);
  EXPECT_EQ(error, "No file chooser found. Install zenity or kdialog.");
}

// A chooser whose answer the test sets.
class ScriptedChooser : public platform::SkinChooser {
 public:
  State state = State::Running;
  std::string path;
  // The path is handed out only in the Chosen state.
  State poll(std::string& p, std::string&) override {
    if (state == State::Chosen) p = path;
    return state;
  }
};

class SkinDialog : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    // One account with a slim skin variant and no skin URL; no instances.
    start(state(Json::array(),
                {{{"uuid", "aaaa"}, {"name", "Alex"}, {"skin_url", nullptr},
                  {"skin_variant", "slim"}}}));
    // Each test starts with the skin dialog already open on that account.
    app().openSkinDialog(app().accounts[0]);
  }
  void draw() { pageFrame(nullptr); }

 public:
  // The same frame as draw, made public so findButton can drive it.
  void hover() { pageFrame(nullptr); }
};

TEST_F(SkinDialog, OpensOnTheAccountsModel) {
  EXPECT_EQ(app().skinModel, 1);
  EXPECT_EQ(app().skinUuid, "aaaa");
  EXPECT_TRUE(app().skinModal.open);
}

TEST_F(SkinDialog, ChosenPathIsUploadedOnALaterFrame) {
  // Shared by the test and the app, so the test can change the answer after handing it over.
  auto chooser = std::make_shared<ScriptedChooser>();
  app().skinChooser = chooser;
  // Tagged with the current session; a choice whose session no longer matches is dropped.
  app().skinChooserSession = app().skinSession;
  // While the chooser is still Running, no upload is sent.
  draw();
  EXPECT_EQ(fake_core::count("skin_upload"), 0u);
  chooser->path = "/home/a/skin.png";
  chooser->state = State::Chosen;
  draw();
  // Once Chosen is polled, the app releases the chooser and sends one upload carrying the
  // account's uuid and variant.
  EXPECT_EQ(app().skinChooser, nullptr);
  EXPECT_EQ(fake_core::only("skin_upload").text,
            R"({"cmd":"skin_upload","path":"/home/a/skin.png","uuid":"aaaa","variant":"slim"})");
  EXPECT_TRUE(app().skinBusy);
  // The OK reply clears busy on the next frame and shows a success toast.
  fake_core::replyOk(fake_core::only("skin_upload").id, nullptr);
  draw();
  EXPECT_FALSE(app().skinBusy);
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"success: Skin updated"});
}

TEST_F(SkinDialog, PathThatIsNotUtf8IsRefused) {
  auto chooser = std::make_shared<ScriptedChooser>();
  // The same non-UTF-8 path as in the chooser rows.
  chooser->path = "/h/caf\xE9.png";
  chooser->state = State::Chosen;
  app().skinChooser = chooser;
  app().skinChooserSession = app().skinSession;
  draw();
  EXPECT_EQ(fake_core::count("skin_upload"), 0u);
  EXPECT_EQ(app().skinError,
            "The chosen file's name is not valid UTF-8, so it cannot be uploaded.");
}

TEST_F(SkinDialog, AnOlderSessionsChoiceIsDropped) {
  auto chooser = std::make_shared<ScriptedChooser>();
  chooser->path = "/home/a/skin.png";
  chooser->state = State::Chosen;
  app().skinChooser = chooser;
  app().skinChooserSession = app().skinSession;
  // Reopening the dialog starts a new session, so the pending chooser's tag is stale.
  app().openSkinDialog(app().accounts[0]);  // a new session
  draw();
  EXPECT_EQ(fake_core::count("skin_upload"), 0u);
}

TEST_F(SkinDialog, ResetErrorShowsAndClearsBusy) {
  app().resetSkin();
  EXPECT_TRUE(app().skinBusy);
  // The error text from the reply is shown as it is, and busy is cleared.
  fake_core::replyError(fake_core::only("skin_reset").id, "Minecraft services refused the skin");
  draw();
  EXPECT_FALSE(app().skinBusy);
  EXPECT_EQ(app().skinError, "Minecraft services refused the skin");
}

// Finds a dialog button by hovering down its column until the library
// reports its ID hovered.
ImVec2 findButton(SkinDialog* t, const char* label);

TEST_F(SkinDialog, ButtonsStayDisabledUntilTheReply) {
  // After 30 frames the dialog has finished rising, so the button positions found next stay put.
  for (int i = 0; i < 30; ++i) draw();  // the dialog has risen into place
  const ImVec2 reset = findButton(this, "Reset to default##skin_reset");
  clickAt(reset, nullptr);
  EXPECT_EQ(fake_core::count("skin_reset"), 1u);
  EXPECT_TRUE(app().skinBusy);
  // A click while busy sends no second reset.
  clickAt(reset, nullptr);
  EXPECT_EQ(fake_core::count("skin_reset"), 1u) << "a second click while busy";
  fake_core::replyOk(fake_core::only("skin_reset").id, nullptr);
  draw();
  EXPECT_FALSE(app().skinBusy);
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"info: Skin reset to default"});
  // After the reply the button works again.
  clickAt(reset, nullptr);
  EXPECT_EQ(fake_core::count("skin_reset"), 2u);
}

ImVec2 findButton(SkinDialog* t, const char* label) {
  // (-1, -1) when the dialog window does not exist.
  ImGuiWindow* w = ImGui::FindWindowByName("##skin");
  if (!w) return ImVec2(-1, -1);
  // The same ID the window gives the button's label.
  const ImGuiID id = w->GetID(label);
  // For example, a window 728 wide at x 0 gives a column at x 300 + 200 = 500.
  const float x = w->Pos.x + 300 + (w->Size.x - 328) / 2;
  // The scan starts 24 px below the top and steps 6 px down to the window's bottom.
  for (float y = w->Pos.y + 24; y < w->Pos.y + w->Size.y; y += 6) {
    // A mouse event followed by a frame, so the library updates its hovered ID.
    ImGui::GetIO().AddMousePosEvent(x, y);
    t->hover();
    // The point returned is 6 px below the first hovered row, so the click lands inside the
    // button.
    if (ImGui::GetHoveredID() == id) return ImVec2(x, y + 6);
  }
  ADD_FAILURE() << "no button " << label;
  return ImVec2(-1, -1);
}

}  // namespace
