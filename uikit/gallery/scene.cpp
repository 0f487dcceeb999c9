/*
 * Lays out the gallery in fixed screen pixels: three filled glass panes (widgets, icons, brand
 * marks) and an empty swatch pane, all inside one full-viewport host window, followed by the about
 * modal and the toast stack. Scene carries the values the widgets edit, plus flags that decide
 * whether the modal and toasts appear. drawScene runs once per frame between the library's new
 * frame and its render, so everything here is rebuilt every frame.
 */
#include "scene.h"

#include "uikit/brand.h"
#include "uikit/clock.h"
#include "uikit/glass.h"
#include "uikit/icons.h"
#include "uikit/theme.h"
#include "uikit/toasts.h"
#include "uikit/widgets.h"

namespace gallery {
namespace {

// Screen coordinates equal host-window pixels because beginHost places the host at the viewport
// origin and sizes it to the viewport.
void at(float x, float y) {
  ImGui::SetCursorScreenPos(ImVec2(x, y));
}

void heading(float x, float y, const char* text) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Falls back to the current font when the kit's title font was never loaded.
  ImFont* f = ui::fonts.title ? ui::fonts.title : ImGui::GetFont();
  dl->AddText(f, f->FontSize, ImVec2(x, y), ui::colorU32(ui::palette.text), text);
}

void caption(float x, float y, const char* text) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImFont* f = ui::fonts.small ? ui::fonts.small : ImGui::GetFont();
  dl->AddText(f, f->FontSize, ImVec2(x, y), ui::colorU32(ui::palette.textDim), text);
}

// Sections are stacked at fixed y offsets inside a pane from (32, 32) to (500, 868); x0 and w keep
// every row 24 pixels inside the pane's left edge and 420 pixels wide.
void widgetsPane(Scene& s) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float x0 = 56, w = 420;
  ui::glassRect(dl, ImVec2(32, 32), ImVec2(500, 868), 18, 1, 0.55f, 20);
  heading(x0, 48, "Widgets");

  at(x0, 92);
  ui::button("Play", ImVec2(0, 0), ui::ButtonPrimary, ui::IconPlay);
  ImGui::SameLine();
  ui::button("Settings", ImVec2(0, 0), ui::ButtonSecondary, ui::IconGear);
  ImGui::SameLine();
  ui::button("Cancel", ImVec2(0, 0), ui::ButtonGhost);
  ImGui::SameLine();
  ui::button("Delete", ImVec2(0, 0), ui::ButtonDanger, ui::IconTrash);

  at(x0, 144);
  ui::button("Disabled", ImVec2(0, 0), ui::ButtonPrimary, 0, true);
  ImGui::SameLine();
  // A label made only of a "##" identifier shows no text, so this button is drawn with its icon
  // alone.
  ui::button("##add", ImVec2(0, 0), ui::ButtonSecondary, ui::IconPlus);
  ImGui::SameLine();
  ui::iconButton("##folder", ui::IconFolder, 40, "Open folder");
  ImGui::SameLine();
  ui::iconButton("##refresh", ui::IconRefresh, 40, "Refresh");
  ImGui::SameLine();
  ui::iconButton("##remove", ui::IconTrash, 40, "Remove", true);

  at(x0, 200);
  ui::fieldLabel("Name", "shown on the card");
  at(x0, 226);
  ui::textField("##name", s.name, nullptr, w);
  at(x0, 276);
  ui::textField("##search", s.search, "Search mods\xE2\x80\xA6", w);

  at(x0, 330);
  ui::fieldLabel("Loader");
  at(x0, 356);
  static const char* const kLoaders[] = {"Vanilla", "Fabric", "Snapshot"};
  ui::segmented("##loader", kLoaders, 3, s.loader, w);

  at(x0, 408);
  ui::fieldLabel("Memory", "MB");
  at(x0, 434);
  ui::sliderInt("##memory", s.memory, 512, 16384, 512, w);

  at(x0, 478);
  ui::toggle("##particles", s.particles);
  caption(x0 + 52, 481, "Particles");
  at(x0 + 200, 478);
  ui::toggle("##reduce", s.reduceMotion);
  caption(x0 + 252, 481, "Reduce motion");

  caption(x0, 520, "Progress");
  ui::progressBar(dl, ImVec2(x0, 542), ImVec2(x0 + w, 548), 0.62f);
  ui::progressBar(dl, ImVec2(x0, 560), ImVec2(x0 + w, 566), -1);
  ui::progressBar(dl, ImVec2(x0, 578), ImVec2(x0 + w, 584), 0.0005f);
  ui::spinner(dl, ImVec2(x0 + 14, 614), 12, 3, ui::colorU32(ui::palette.accent));
  ui::spinner(dl, ImVec2(x0 + 48, 614), 9, 2, ui::colorU32(ui::palette.green));

  // Tags begin to the right of the two spinners; each one advances tx by its own width plus an
  // 8-pixel gap, so they sit in a single row without overlapping.
  float tx = x0 + 80;
  for (auto [text, color] :
       {std::pair{"Fabric", ui::palette.accent}, std::pair{"1.21.4", ui::palette.green},
        std::pair{"Modded", ui::palette.amber}, std::pair{"Crashed", ui::palette.red}}) {
    ui::tag(dl, ImVec2(tx, 603), text, color);
    tx += ui::tagWidth(text) + 8;
  }

  caption(x0, 646, "Avatars and instance art");
  float ax = x0 + 20;
  // The names vary in case and one is empty, so the avatars cover those inputs; centres are 50
  // pixels apart at radius 20.
  for (const char* name : {"Steve", "alex", "Notch", ""}) {
    ui::letterAvatar(dl, ImVec2(ax, 690), 20, name);
    ax += 50;
  }
  // Eight tiles in four columns and two rows, 96 × 60 on a 106 × 70 pitch; for example i = 5 gives
  // column 1, row 1, at (x0 + 106, 798), and only that tile gets 1 as its last argument.
  for (int i = 0; i < 8; ++i) {
    const float x = x0 + static_cast<float>(i % 4) * 106;
    const float y = 728 + static_cast<float>(i / 4) * 70;
    ui::instanceArt(dl, ImVec2(x, y), ImVec2(x + 96, y + 60), i, 10, i == 5 ? 1.0f : 0.0f);
  }
}

void iconsPane() {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ui::glassRect(dl, ImVec2(940, 32), ImVec2(1408, 400), 18, 1, 0.55f, 20);
  heading(964, 48, "Icons");
  // Icon ids run from 1 to kIconCount in six columns on a 74-pixel pitch, so 24 icons fill four
  // rows; id 7 wraps to column 0, row 1, centred at (990, 194).
  for (int id = 1; id <= ui::kIconCount; ++id) {
    const int col = (id - 1) % 6, row = (id - 1) / 6;
    const ImVec2 c(990 + static_cast<float>(col) * 74, 120 + static_cast<float>(row) * 74);
    // Draws a 56-pixel rounded tile behind each 32-pixel icon.
    dl->AddRectFilled(ImVec2(c.x - 28, c.y - 28), ImVec2(c.x + 28, c.y + 28),
                      ui::colorU32(ui::palette.panel2), 10);
    ui::icon(dl, id, c, 32, ui::colorU32(ui::palette.text));
  }
}

void brandPane() {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ui::glassRect(dl, ImVec2(520, 580), ImVec2(920, 868), 18, 1, 0.55f, 20);
  heading(544, 596, "Brand mark");
  // Four marks 98 pixels apart at rising progress values, followed by one smaller complete mark
  // underneath.
  const float steps[] = {0.25f, 0.5f, 0.8f, 1.0f};
  for (int i = 0; i < 4; ++i) {
    const ImVec2 c(574 + static_cast<float>(i) * 98, 720);
    ui::brandMark(dl, c, 34, steps[i]);
  }
  ui::brandMark(dl, ImVec2(720, 820), 20, 1);
}

void aboutModal(Scene& s) {
  // Skips the dialog entirely when the scene does not ask for it and the state is not open.
  if (!s.showModal && !s.about.open) return;
  // When beginModal returns false nothing was begun, so returning without endModal keeps begin and
  // end calls paired.
  if (!ui::beginModal(s.about, "##about", ImVec2(400, 200))) return;
  // Keeps the open flag as it was before the Close button can clear it, so endModal closes the
  // sequence that beginModal actually started.
  const bool open = s.about.open;
  ImGui::PushFont(ui::fonts.title ? ui::fonts.title : ImGui::GetFont());
  ImGui::TextUnformatted("Glass modal");
  ImGui::PopFont();
  ImGui::TextWrapped("Dimmed backdrop, soft shadow and a refracting pane \xE2\x94\x80 ready.");
  // Sets the button row at y = 136 in window coordinates, which is 64 pixels above the bottom of
  // the 200-pixel-high size passed to beginModal.
  ImGui::SetCursorPosY(200 - 24 - 40);
  if (ui::button("Close", ImVec2(110, 0), ui::ButtonSecondary)) s.about.open = false;
  ImGui::SameLine();
  ui::button("Confirm", ImVec2(110, 0), ui::ButtonPrimary, ui::IconCheck);
  ui::endModal(open);
}

}  // namespace

// NoBackground lets the renderer's landscape show through, and NoBringToFrontOnFocus keeps the
// host behind the modal and toast windows. Every call must be paired with endHost.
void beginHost(const char* name) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  ImGui::Begin(name, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoMove);
}

void endHost() {
  ImGui::End();
}

void drawScene(Scene& s) {
  // toastsPushed stops the three toasts from being queued again on each of the many frames this
  // function is called for.
  if (s.showToasts && !s.toastsPushed) {
    ui::pushToast(ui::ToastSuccess, "Created Survival world");
    ui::pushToast(ui::ToastWarning, "Java 21 is downloading in the background");
    ui::pushToast(ui::ToastError, "Couldn't save settings: disk full");
    s.toastsPushed = true;
  }
  beginHost("##gallery");
  widgetsPane(s);
  iconsPane();
  brandPane();
  // The swatch pane reuses the other panes' glass parameters but holds no content.
  ui::glassRect(ImGui::GetWindowDrawList(), kSwatchMin, kSwatchMax, 18, 1, 0.55f, 20);
  endHost();
  // The modal and the toasts come after endHost because they are separate windows; drawToasts must
  // follow all other windows.
  aboutModal(s);
  ui::drawToasts();
}

}  // namespace gallery
