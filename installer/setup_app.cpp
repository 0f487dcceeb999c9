/*
 * Draws the setup window and steps it through three phases: options, working and finished. Each
 * frame first moves a finished worker on to the finished page, then draws the brand panel, the
 * close button, the drag band and the page. page() turns phase, mode and SetupState into a
 * PageView that the three draw methods render. startWork fixes the folder and options and starts
 * the work through the startThread hook inside runToEnd; finish joins the worker and decides
 * whether the uninstaller may remove itself.
 */
#include "setup_app.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "imgui.h"
#include "installation.h"
#include "uikit/brand.h"
#include "uikit/clock.h"
#include "uikit/icons.h"
#include "uikit/theme.h"
#include "uikit/widgets.h"

namespace setup {

namespace fs = std::filesystem;

namespace {

// Folds only ASCII A to Z, so "/UNINSTALL" matches "/uninstall"; the last check is true only when
// both strings end together, so "/uninstallx" fails on 'x' against the terminator.
bool equalsIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
    char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

// Keeps animation fractions in 0..1; for example, 0.9 s into a 0.4 s fade gives 1, not 2.25.
float clamp01(double v) {
  return static_cast<float>(std::clamp(v, 0.0, 1.0));
}

// Text centred horizontally on x, its top at y.
void centredText(ImDrawList* dl, ImFont* font, float x, float y, ImU32 color, const char* text) {
  if (!font) font = ImGui::GetFont();
  const ImVec2 size = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, text);
  dl->AddText(font, font->FontSize, ImVec2(x - size.x / 2, y), color, text);
}

void titleText(const std::string& text) {
  ImGui::PushFont(ui::fonts.title);
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopFont();
}

void dimText(const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, ui::palette.textDim);
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
}

}  // namespace

Mode modeFromArguments(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] && equalsIgnoringCase(argv[i], "/uninstall")) return Mode::Uninstall;
  }
  return Mode::Install;
}

const char* windowTitle(Mode mode) {
  return mode == Mode::Install ? "Tolvane Setup" : "Uninstall Tolvane";
}

// Each side is truncated: scale 1.25 gives 900 × 575, and scale 1.5 gives 1080 × 690.
WindowSize windowSize(float scale) {
  return {static_cast<int>(720 * scale), static_cast<int>(460 * scale)};
}

float brandPanelWidth(float scale) {
  return 260 * scale;
}

SetupApp::SetupApp(Mode mode, const fs::path& folder, SetupHooks hooks)
    : mode_(mode),
      hooks_(std::move(hooks)),
      ownFolder_(folder),
      folderText_(setup::folderText(folder)) {
  if (!hooks_.startThread) {
    hooks_.startThread = [](std::function<void()> body) { return std::thread(std::move(body)); };
  }
}

// The worker's body holds this and writes state_, so it must end before the members it uses are
// destroyed.
SetupApp::~SetupApp() {
  if (worker_.joinable()) worker_.join();
}

bool SetupApp::finish() {
  if (worker_.joinable()) worker_.join();
  // For example, an uninstall whose work threw ends with failed set, so this is false and the
  // uninstaller file stays.
  return mode_ == Mode::Uninstall && state_.done.load() && !state_.failed.load();
}

// Only the working page reads the live status and shownProgress_, and only the finished page reads
// failed and error.
PageView SetupApp::page() const {
  const bool install = mode_ == Mode::Install;
  PageView view;
  switch (phase_) {
    case Phase::Options:
      view.title = install ? "Install Tolvane Launcher" : "Uninstall Tolvane";
      view.text = install
                      ? "Installs for your Windows user only, so no admin rights are needed."
                      : "This removes the launcher, its shortcuts and its Apps & Features entry.";
      view.folderField = install;
      if (install) {
        view.rows = {{"##desk", "Create a desktop shortcut"},
                     {"##start", "Add to the Start menu"},
                     {"##run", "Open Tolvane when setup finishes"}};
      } else {
        view.rows = {{"##data", "Also delete instances, worlds and downloaded game files"}};
      }
      view.button = install ? "Install" : "Uninstall";
      view.buttonVariant = install ? ui::ButtonPrimary : ui::ButtonDanger;
      view.buttonIcon = install ? ui::IconCheck : ui::IconTrash;
      break;
    case Phase::Working: {
      view.title = install ? "Installing..." : "Uninstalling...";
      view.closeButton = false;
      // snprintf cuts a longer status at 511 bytes; the percent is truncated, so a progress of
      // 0.427 shows 42.
      char line[512];
      std::snprintf(line, sizeof line, "%s  \xC2\xB7  %d%%", state_.status().c_str(),
                    static_cast<int>(shownProgress_ * 100));
      view.statusLine = line;
      break;
    }
    case Phase::Finished: {
      view.failed = state_.failed.load();
      if (view.failed) {
        view.title = "Something went wrong";
        // error is read here only after frame joined the worker on entering Finished, or after
        // startWork wrote it on this thread.
        view.text = state_.error;
      } else {
        view.title = install ? "You're all set" : "Tolvane was removed";
        view.text = install ? "Tolvane Launcher is installed." : "Thanks for playing.";
      }
      // Launch is offered only for a successful install with the run toggle on; every other
      // finished page shows Close.
      const bool offerLaunch = install && !view.failed && options_.launch;
      view.button = offerLaunch ? "Launch" : "Close";
      view.buttonVariant = ui::ButtonPrimary;
      view.buttonIcon = offerLaunch ? ui::IconPlay : ui::IconNone;
      break;
    }
  }
  return view;
}

// The folder is resolved on this thread before the worker starts, and the body copies it and
// options_, so later edits never reach the work.
void SetupApp::startWork(double t) {
  phase_ = Phase::Working;
  phaseStart_ = t;
  workFolder_ = mode_ == Mode::Install ? folderFromText(folderText_, hooks_.home) : ownFolder_;
  auto work = hooks_.work;
  // this is captured only to reach state_, which the worker shares with the window.
  auto body = [this, work, folder = workFolder_, options = options_] {
    runToEnd(state_, [&] {
      if (work) work(state_, folder, options);
    });
  };
  try {
    worker_ = hooks_.startThread(std::move(body));
  } catch (const std::exception& e) {
    // No worker: the finished page says why, and there is nothing to wait for.
    fail(state_, std::string("Can't start the setup: ") + e.what());
    // worker_ stays empty on this path, so nothing waits on it later.
    state_.done.store(true);
    phase_ = Phase::Finished;
  }
}

void SetupApp::frame() {
  const float s = ui::scale;
  const double t = ImGui::GetTime();
  // Joining before the switch to Finished makes the worker's write of error visible to page() in
  // this frame.
  if (phase_ == Phase::Working && state_.done.load()) {
    if (worker_.joinable()) worker_.join();
    phase_ = Phase::Finished;
    phaseStart_ = t;
  }

  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->Pos, ImGuiCond_Always, ImVec2(0, 0));
  ImGui::SetNextWindowSize(viewport->Size, ImGuiCond_Always);
  ImGui::Begin("##setup", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                   ImGuiWindowFlags_NoSavedSettings);
  const float x0 = viewport->Pos.x, y0 = viewport->Pos.y;
  const float vw = viewport->Size.x, vh = viewport->Size.y;
  const float panel = brandPanelWidth(s);

  drawBrandPanel(x0, y0, vh, t);

  if (phase_ != Phase::Working) {
    ImGui::SetCursorScreenPos(ImVec2(x0 + vw - 44 * s, y0 + 10 * s));
    if (ui::iconButton("##x", ui::IconClose, 32 * s, nullptr, true)) closeRequested_ = true;
  }
  dragWindow(y0);

  // Each page fades in over 0.4 s (ease-out cubic) while sliding 24 px in
  // from the right.
  const float a = ui::easeOutCubic(clamp01((t - phaseStart_) / 0.4));
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, a);
  const float left = x0 + panel + 40 * s + 24 * s * (1 - a);
  // The page keeps 40 px on each side at scale 1: a 720 px window with a 260 px panel leaves 400
  // px.
  const float width = vw - panel - 80 * s;
  const float bottom = y0 + vh;
  ImGui::SetCursorScreenPos(ImVec2(left, y0 + 48 * s));
  ImGui::BeginGroup();
  ImGui::PushTextWrapPos(left + width - ImGui::GetWindowPos().x);
  // At 60 frames a second dt is about 0.0167, so each frame closes about 12.5 % of the gap; the
  // factor follows dt, so the glide holds at any frame rate.
  if (phase_ == Phase::Working) {
    // The bar trails the worker's progress at rate 8 per second, so it glides
    // between the worker's steps.
    shownProgress_ +=
        (1 - std::exp(-8 * ui::deltaTime())) * (state_.progress.load() - shownProgress_);
  }
  const PageView view = page();
  switch (phase_) {
    case Phase::Options:
      drawOptions(view, left, width, bottom, t);
      break;
    case Phase::Working:
      drawWorking(view, width);
      break;
    case Phase::Finished:
      drawFinished(view, left, width, bottom, t);
      break;
  }
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
  ImGui::PopStyleVar();
  ImGui::End();
}

void SetupApp::drawBrandPanel(float x0, float y0, float vh, double t) {
  const float s = ui::scale;
  const float w = brandPanelWidth(s);
  const ui::Palette& p = ui::palette;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ui::gradientRect(dl, ImVec2(x0, y0), ImVec2(x0 + w, y0 + vh),
                   ui::colorU32(ui::mix(p.panel, p.accent, 0.45f)),
                   ui::colorU32(ui::mix(p.panel, p.accent2, 0.25f)), 0, true, 0);

  // Six light bands drifting down 18 px a second, wrapping every 1.4 heights.
  dl->PushClipRect(ImVec2(x0, y0), ImVec2(x0 + w, y0 + vh), true);
  // Band j starts j × 0.22 panel heights down, and fmod wraps it into a range of 1.4 heights,
  // shifted so it starts 0.2 heights above the top. At a height of 460 the bands are 101.2 px
  // apart and wrap every 644 px.
  for (int j = 0; j < 6; ++j) {
    const float b =
        static_cast<float>(std::fmod(j * vh * 0.22 + 18.0 * s * t, vh * 1.4)) + y0 - 0.2f * vh;
    dl->AddQuadFilled(ImVec2(x0, b + 60 * s), ImVec2(x0, b + 100 * s), ImVec2(x0 + w, b - 40 * s),
                      ImVec2(x0 + w, b - 80 * s), IM_COL32(255, 255, 255, 9));
  }
  dl->PopClipRect();

  // The panel's content comes in over the first 1.1 s; the mark bobs 4 px.
  const float e = ui::easeOutCubic(clamp01(t / 1.1));
  const ImVec2 c(x0 + 0.5f * w, y0 + 0.42f * vh + 4 * s * static_cast<float>(std::sin(1.3 * t)));
  // Eight faint circles, from radius 70 down to 8.75 at scale 1, stack their alpha, so the glow is
  // brightest at the centre.
  for (int n = 8; n >= 1; --n) {
    dl->AddCircleFilled(c, 70 * s * n / 8, IM_COL32(255, 255, 255, 5), 48);
  }
  ui::brandMark(dl, c, 44 * s, e);
  centredText(dl, ui::fonts.title, c.x, c.y + 70 * s, ui::colorU32(p.text, e), "TOLVANE");
  centredText(dl, ui::fonts.small, c.x, c.y + 104 * s, ui::colorU32(p.text, 0.6f * e),
              "Launcher " TOLVANE_VERSION);
}

// A left press in the top 44 px band at scale 1 that is not on an item starts a drag; while the
// button stays down, the window moves by the cursor's offset from the press.
void SetupApp::dragWindow(float y0) {
  if (!hooks_.cursor || !hooks_.moveWindow) return;
  const ImGuiIO& io = ImGui::GetIO();
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && io.MousePos.y < y0 + 44 * ui::scale &&
      !ImGui::IsAnyItemHovered()) {
    dragging_ = true;
    dragStart_ = hooks_.cursor();
  }
  if (dragging_ && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
    // The cursor is read in window coordinates, which move with the window,
    // so the offset from the press stays the distance still to go.
    const auto [x, y] = hooks_.cursor();
    // The casts truncate toward zero, so offsets under one pixel move nothing until they grow.
    const int dx = static_cast<int>(x - dragStart_.first);
    const int dy = static_cast<int>(y - dragStart_.second);
    if (dx != 0 || dy != 0) hooks_.moveWindow(dx, dy);
  } else {
    dragging_ = false;
  }
}

bool SetupApp::bottomButton(const PageView& view, float left, float width, float bottom) {
  const float s = ui::scale;
  // Placed by screen position, not in the page's flow: flush with the page's right edge, 40 px
  // above the window's bottom at scale 1.
  ImGui::SetCursorScreenPos(ImVec2(left + width - 170 * s, bottom - 40 * s - 46 * s));
  return ui::button(view.button.c_str(), ui::scaled(170, 46), view.buttonVariant, view.buttonIcon,
                    false);
}

void SetupApp::drawOptions(const PageView& view, float left, float width, float bottom, double t) {
  const float s = ui::scale;
  titleText(view.title);
  dimText(view.text);
  ImGui::Dummy(ImVec2(0, 14 * s));
  if (view.folderField) {
    ui::fieldLabel("Install location");
    ui::textField("##dir", folderText_, nullptr, width, 0);
    ImGui::Dummy(ImVec2(0, 6 * s));
  }
  for (const auto& [id, label] : view.rows) {
    // Any ID other than the three install ones maps to deleteData; rows come only from page(),
    // which uses these four IDs.
    bool* value = id == "##desk"    ? &options_.desktop
                  : id == "##start" ? &options_.menu
                  : id == "##run"   ? &options_.launch
                                    : &options_.deleteData;
    ui::toggle(id.c_str(), *value);
    ImGui::SameLine(0, 12 * s);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 2 * s);
    ImGui::TextUnformatted(label.c_str());
  }
  // This frame still ends on the options page, since the switch already chose it; the working page
  // appears on the next frame.
  if (bottomButton(view, left, width, bottom)) startWork(t);
}

void SetupApp::drawWorking(const PageView& view, float width) {
  const float s = ui::scale;
  titleText(view.title);
  ImGui::Dummy(ImVec2(0, 30 * s));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 bar = ImGui::GetCursorScreenPos();
  ui::progressBar(dl, bar, bar + ImVec2(width, 10 * s), shownProgress_);
  ImGui::Dummy(ImVec2(width, 22 * s));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ui::spinner(dl, at + ui::scaled(9, 10), 7 * s, 2.2f * s, ui::colorU32(ui::palette.accent, 1));
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 26 * s);
  dimText(view.statusLine);
}

void SetupApp::drawFinished(const PageView& view, float left, float width, float bottom, double t) {
  const float s = ui::scale;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The badge pops in over 0.5 s with a slight overshoot (ease-out back).
  const ImVec2 q = ImGui::GetCursorScreenPos() + ui::scaled(34, 34);
  // Twice the elapsed time reaches 1 after 0.5 s, when the badge reaches full size.
  const float f = ui::easeOutBack(clamp01(2 * (t - phaseStart_)));
  const ImVec4& c = view.failed ? ui::palette.red : ui::palette.green;
  dl->AddCircleFilled(q, 30 * s * f, ui::colorU32(c, 0.18f), 40);
  dl->AddCircle(q, 30 * s * f, ui::colorU32(c), 40, 2.5f * s);
  ui::icon(dl, view.failed ? ui::IconWarning : ui::IconCheck, q, 28 * s * f, ui::colorU32(c));
  ImGui::Dummy(ImVec2(0, 80 * s));
  titleText(view.title);
  ImGui::PushStyleColor(ImGuiCol_Text, ui::palette.textDim);
  // Going through "%s" keeps any percent sign in an error text from being read as a format.
  ImGui::Text("%s", view.text.c_str());
  ImGui::PopStyleColor();
  if (bottomButton(view, left, width, bottom)) {
    // page() names the button Launch only when a launch is offered; workFolder_ is the folder the
    // install wrote to.
    if (view.button == "Launch" && hooks_.launch) hooks_.launch(workFolder_);
    closeRequested_ = true;
  }
}

}  // namespace setup
