// Page 5: the launcher's settings in six sections. Every control edits the
// settings block and arms the save timer; the two buttons act without
// touching it. The controls stay disabled until the block came from the back
// end, so the initial values never overwrite the stored ones.
#include <algorithm>

#include "app.h"
#include "page_parts.h"
#include "platform/ui_texts.h"
#include "uikit/clock.h"
#include "uikit/icons.h"
#include "uikit/theme.h"
#include "uikit/toasts.h"
#include "uikit/widgets.h"

namespace {

// Draws a section heading, an icon on a tinted disc with the title beside it at 80% of the title
// font's size. Both fade in with this section's stagger index and reserve a 40·s row.
void settingsSection(const char* title, int icon, float width, int index, double base) {
  const float s = ui::scale;
  const float e = ui::stagger(base, index);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 c = ImGui::GetCursorScreenPos();
  const ImVec2 centre(c.x + 16 * s, c.y + 16 * s);
  dl->AddCircleFilled(centre, 16 * s, ui::colorU32(ui::palette.accent, 0.16f * e), 24);
  ui::icon(dl, icon, centre, 16 * s, ui::colorU32(ui::lighten(ui::palette.accent, 0.3f), e));
  ImFont* font = ui::fonts.title;
  dl->AddText(font, font->FontSize * 0.8f, ImVec2(c.x + 44 * s, c.y + 4 * s),
              ui::colorU32(ui::palette.text, e), title);
  ImGui::Dummy(ImVec2(width, 40 * s));
}

// The label and optional description are grouped, so controlColumn's SameLine puts the control
// beside the label's first line.
void settingsRow(const char* label, const char* description, float width) {
  const float start = ImGui::GetCursorPosX();
  ImGui::BeginGroup();
  ImGui::PushFont(ui::fonts.semibold);
  ImGui::TextUnformatted(label);
  ImGui::PopFont();
  if (description) {
    ImGui::PushStyleColor(ImGuiCol_Text, ui::palette.textDim);
    // The description wraps at 55% of the width, which leaves a gap before the control column at
    // 60%.
    ImGui::PushTextWrapPos(start + 0.55f * width);
    ImGui::TextUnformatted(description);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
  }
  ImGui::EndGroup();
}

// A thin line with 4·s of space above it and 8·s below.
void settingsDivider(float width) {
  const float s = ui::scale;
  ImGui::Dummy(ImVec2(0, 4 * s));
  const ImVec2 c = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddLine(c, ImVec2(c.x + width, c.y),
                                      ui::colorU32(ui::palette.veil, 0.6f), 1);
  ImGui::Dummy(ImVec2(0, 8 * s));
}

// Places the row's control in the control column, on the row's first line.
void controlColumn(float left, float width) {
  ImGui::SameLine();
  ImGui::SetCursorPosX(left + 0.6f * width);
}

}  // namespace

// When no versions are given, the sentence ends in "Supports no versions in this build."
std::string clientModDescription(const std::string& versions) {
  return "Adds the glass HUD (FPS, CPS, ping, keystrokes, coords, armor, potions) and installs "
         "Fabric API, Sodium, Lithium and FerriteCore in Fabric instances. Press Right Shift in "
         "game to edit the HUD. Supports " +
         (versions.empty() ? std::string("no versions in this build") : versions) + ".";
}

// Draws every settings section as rows of label, description and control. Each edit writes
// straight into settings and sets changed, and settingsChanged runs once at the end if anything
// was edited.
void App::pageSettings() {
  const float s = ui::scale;
  // The page is at most 900·s wide. Rows and controls are laid out as fractions of W.
  const float W = std::min(900 * s, ImGui::GetContentRegionAvail().x);
  const float left = ImGui::GetCursorPosX();
  const double base = pageChangedAt;
  bool changed = false;
  // One buffer for each slider's value text, reused by both sliders.
  char value[32];

  pageHeader("Settings", "Changes save automatically.");
  // Until the block came from "get_state" every value shown is a default, and
  // a change would send those defaults over the stored settings.
  ImGui::BeginDisabled(!settingsLoaded);

  // Places a slider in the control column, 90·s narrower than the other controls, with its value
  // text beside it nudged down 4·s. Returns whether the slider changed.
  auto slider = [&](const char* id, int& v, int lo, int hi, int step, const char* shown) {
    controlColumn(left, W);
    bool c = ui::sliderInt(id, v, lo, hi, step, 0.4f * W - 90 * s);
    ImGui::SameLine();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 4 * s);
    ImGui::TextUnformatted(shown);
    return c;
  };

  settingsSection("Game", ui::IconPlay, W, 0, base);
  settingsRow("Default memory", "RAM given to instances that don't set their own.", W);
  {
    // The slider works on a local int, and the setting is written only when the slider reports a
    // change.
    int mem = settings.default_memory_mb;
    snprintf(value, sizeof value, "%.1f GB", mem / 1024.0);
    if (slider("##mem", mem, 1024, 16384, 512, value)) {
      settings.default_memory_mb = mem;
      changed = true;
    }
  }
  settingsDivider(W);
  settingsRow("Minimize on launch", "Minimize the launcher once the game window starts.", W);
  controlColumn(left, W);
  // OR-ing keeps a change found earlier in the frame.
  changed |= ui::toggle("##minl", settings.minimize_on_launch);
  settingsDivider(W);
  settingsRow("JVM arguments", "Added to every launch, before instance-specific arguments.", W);
  controlColumn(left, W);
  changed |= ui::textField("##jvm", settings.jvm_args, "-XX:+UseG1GC", 0.4f * W);
  ImGui::Dummy(ImVec2(0, 18 * s));

  settingsSection("Tolvane Client", ui::IconCube, W, 1, base);
  const std::string modText = clientModDescription(clientModVersions);
  settingsRow("Load Tolvane Client", modText.c_str(), W);
  controlColumn(left, W);
  changed |= ui::toggle("##clientmod", settings.client_mod);
  ImGui::Dummy(ImVec2(0, 18 * s));

  settingsSection("Java", ui::IconCube, W, 1, base);
  settingsRow("Automatic Java", "Download the exact Java runtime Mojang ships for each version.", W);
  controlColumn(left, W);
  // Automatic Java means an empty path. Turning it off fills in the platform default path, which
  // brings up the path row. Clearing that field by hand turns automatic back on in the next frame.
  bool automatic = settings.java_path.empty();
  if (ui::toggle("##autojava", automatic)) {
    settings.java_path = automatic ? std::string() : std::string(platform::kJavaPathDefault);
    changed = true;
  }
  if (!settings.java_path.empty()) {
    settingsDivider(W);
    settingsRow("Java executable", platform::kJavaPathDescription, W);
    controlColumn(left, W);
    changed |= ui::textField("##javapath", settings.java_path, platform::kJavaPathHint, 0.4f * W);
  }
  ImGui::Dummy(ImVec2(0, 18 * s));

  settingsSection("Downloads", ui::IconRefresh, W, 2, base);
  settingsRow("Parallel downloads", "More is faster on good connections.", W);
  {
    int conc = settings.concurrent_downloads;
    snprintf(value, sizeof value, "%d", conc);
    if (slider("##conc", conc, 1, 64, 1, value)) {
      settings.concurrent_downloads = conc;
      changed = true;
    }
  }
  settingsDivider(W);
  settingsRow("Show snapshots", "List snapshot and pre-release versions when creating instances.", W);
  controlColumn(left, W);
  changed |= ui::toggle("##snap", settings.show_snapshots);
  ImGui::Dummy(ImVec2(0, 18 * s));

  settingsSection("Appearance", ui::IconGear, W, 3, base);
  settingsRow("Accent", nullptr, W);
  controlColumn(left, W);
  for (int i = 0; i < static_cast<int>(ui::accents.size()); ++i) {
    if (i > 0) ImGui::SameLine(0, 6 * s);
    ImGui::PushID(i);
    const ImVec2 a = ImGui::GetCursorScreenPos();
    const float box = 32 * s;
    // A click applies the accent to the UI at once, as well as storing its index.
    if (ImGui::InvisibleButton("##acc", ImVec2(box, box))) {
      settings.accent = i;
      ui::setAccent(i);
      changed = true;
    }
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ui::tooltip(ui::accents[i].name);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 centre(a.x + box / 2, a.y + box / 2);
    const float r = 0.38f * box;
    // A disc whose colour runs diagonally from accent to accent2.
    int first = dl->VtxBuffer.Size;
    dl->AddCircleFilled(centre, r, IM_COL32_WHITE, 32);
    const ImVec4 c0 = ui::accents[i].accent, c1 = ui::accents[i].accent2;
    for (int v = first; v < dl->VtxBuffer.Size; ++v) {
      ImDrawVert& vert = dl->VtxBuffer[v];
      // t runs along the diagonal from the swatch's top-left corner: 0.5 at the centre, clamped to
      // 0..1 at the rim.
      float t = ((vert.pos.x - a.x) + (vert.pos.y - a.y)) / (2 * box);
      ImU32 col = ui::colorU32(ui::mix(c0, c1, std::clamp(t, 0.0f, 1.0f)));
      // Vertices with zero alpha, such as ImGui's anti-aliased fringe, take the new colour but
      // stay transparent. All the others take it in full.
      vert.col = (vert.col & IM_COL32_A_MASK) == 0 ? (col & ~IM_COL32_A_MASK) : col;
    }
    float on = ui::anim(ImGui::GetID("##on"), settings.accent == i ? 1.0f : 0.0f, 14);
    if (on > 0.01f)
      dl->AddCircle(centre, 16 * s, ui::colorU32(ui::palette.text, on), 0, 2 * s);
    ImGui::PopID();
  }
  settingsDivider(W);
  settingsRow("Background particles", "The drifting constellation behind the UI.", W);
  controlColumn(left, W);
  changed |= ui::toggle("##parts", settings.particles);
  settingsDivider(W);
  settingsRow("Reduce motion", "Turn off transitions and animated effects.", W);
  controlColumn(left, W);
  changed |= ui::toggle("##rm", settings.reduce_motion);
  ImGui::Dummy(ImVec2(0, 18 * s));

  settingsSection("Storage", ui::IconFolder, W, 4, base);
  settingsRow("Data folder", dataDir.c_str(), W);
  controlColumn(left, W);
  if (ui::button("Open folder", ImVec2(150 * s, 40 * s), ui::ButtonSecondary, ui::IconExternal))
    openFolder("data");
  settingsDivider(W);
  const std::string app = "Client ID " + settings.client_id +
                          ". Sign-in redirects to a temporary local port (127.0.0.1) with PKCE.";
  settingsRow("Microsoft app", app.c_str(), W);
  controlColumn(left, W);
  // Reloading versions and opening the folder are actions only and do not set changed.
  if (ui::button("Reload versions", ImVec2(170 * s, 40 * s), ui::ButtonGhost, ui::IconRefresh)) {
    loadVersions(true);
    ui::pushToast(ui::ToastInfo, "Refreshing version list");
  }
  ImGui::Dummy(ImVec2(0, 30 * s));
  ImGui::EndDisabled();

  if (changed) settingsChanged();
}
