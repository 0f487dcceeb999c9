// The frame around the six pages: the page router, the title bar with the
// window buttons and the drag zone, the dock and the start-up splash, and the
// small drawing helpers the pages share.
#include <algorithm>
#include <cmath>

#include "app.h"
#include "imgui_internal.h"
#include "page_parts.h"
#include "uikit/brand.h"
#include "uikit/clock.h"
#include "uikit/glass.h"
#include "uikit/icons.h"
#include "uikit/theme.h"
#include "uikit/widgets.h"

namespace {

// One dock entry: the page it selects, its icon and its hover label.
struct DockItem {
  int page, icon;
  const char* label;
};
// Page entries in dock order; drawDock uses entry i for slot i below 6, so this order is the order
// on screen.
constexpr DockItem kDockPages[6] = {
    {PageHome, ui::IconHome, "Home"},         {PageInstances, ui::IconGrid, "Instances"},
    {PageBrowse, ui::IconSearch, "Browse"},   {PageAccounts, ui::IconPerson, "Accounts"},
    {PageConsole, ui::IconTerminal, "Console"}, {PageSettings, ui::IconGear, "Settings"},
};
// Breadcrumb text indexed by page number; the empty first entry belongs to the home page, which
// shows no crumb.
constexpr const char* kCrumbs[6] = {"", "INSTANCES", "BROWSE", "ACCOUNTS", "CONSOLE", "SETTINGS"};

// Dock geometry in unscaled pixels: item side, gap between items, padding at each end, and the
// wider gap holding the divider before the account slot. Every use multiplies by ui::scale.
constexpr float kDockItem = 48, kDockGap = 10, kDockPad = 12, kDockSep = 22;

float clamp01(float t) { return std::clamp(t, 0.0f, 1.0f); }

}  // namespace

// --- shared helpers ------------------------------------------------------------

float easeInOutCubic(float t) {
  // Clamping first makes times before or after the motion give exactly 0 or 1, which drawSplash
  // relies on. The first half is 4t³ and the second mirrors it: t = 0.25 gives 0.0625, t = 0.75
  // gives 1 − 0.5³/2 = 0.9375.
  t = clamp01(t);
  if (t < 0.5f) return 4 * t * t * t;
  const float u = 2 - 2 * t;
  return 1 - u * u * u / 2;
}

float easeOutBack(float t) {
  // Ease-out that overshoots 1 before settling: t = 0 gives u = −1 and 1 − 2.70158 + 1.70158 = 0,
  // and t = 1 gives exactly 1.
  const float u = clamp01(t) - 1;
  return 1 + 2.70158f * u * u * u + 1.70158f * u * u;
}

void drawSpacedText(ImDrawList* dl, ImFont* font, ImVec2 pos, ImU32 color, std::string_view text,
                    float spacing) {
  // Each UTF-8 character is drawn alone so the spacing can follow its advance. A non-positive byte
  // count ends the walk, since p would otherwise never advance.
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    unsigned int c = 0;
    int n = ImTextCharFromUtf8(&c, p, end);
    if (n <= 0) break;
    dl->AddText(font, font->FontSize, pos, color, p, p + n);
    pos.x += font->GetCharAdvance(static_cast<ImWchar>(c)) + spacing;
    p += n;
  }
}

float spacedTextWidth(ImFont* font, std::string_view text, float spacing) {
  // Matches drawSpacedText's advance exactly, including the spacing after the last character:
  // "TOLVANE" at spacing 3 is its seven advances plus 21.
  float w = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    unsigned int c = 0;
    int n = ImTextCharFromUtf8(&c, p, end);
    if (n <= 0) break;
    w += font->GetCharAdvance(static_cast<ImWchar>(c)) + spacing;
    p += n;
  }
  return w;
}

void pageHeader(const char* title, const char* subtitle) {
  ImGui::PushFont(ui::fonts.title);
  ImGui::TextUnformatted(title);
  ImGui::PopFont();
  ImGui::PushStyleColor(ImGuiCol_Text, ui::palette.textDim);
  ImGui::TextUnformatted(subtitle);
  ImGui::PopStyleColor();
  ImGui::Dummy(ImVec2(0, 8 * ui::scale));
}

bool menuItem(const char* label, int icon, bool danger) {
  const float s = ui::scale;
  // The eight leading blanks push the label right of the icon, which is centred 14 pixels in and
  // halfway down the 30-pixel row.
  std::string text = "        ";
  text += label;
  ImVec2 at = ImGui::GetCursorScreenPos();
  bool clicked = ImGui::Selectable(text.c_str(), false, 0, ImVec2(170 * s, 30 * s));
  // Added after the Selectable on the same draw list, so the icon paints over the hover highlight.
  ui::icon(ImGui::GetWindowDrawList(), icon, ImVec2(at.x + 14 * s, at.y + 15 * s), 14 * s,
           ui::colorU32(danger ? ui::palette.red : ui::palette.textDim));
  return clicked;
}

// iconY is the icon's centre below the field's top in unscaled pixels; the edited flag passes
// through unchanged.
bool searchField(const char* id, std::string& text, const char* hint, float width, float iconY) {
  const float s = ui::scale;
  const ImVec2 field = ImGui::GetCursorScreenPos();
  const bool edited = ui::textField(id, text, hint, width);
  // The hint's blanks leave room for the icon; typed text starts at the
  // field's edge and would run under it, so it shows with the hint only.
  if (text.empty())
    ui::icon(ImGui::GetWindowDrawList(), ui::IconSearch, ImVec2(field.x + 20 * s, field.y + iconY * s),
             14 * s, ui::colorU32(ui::palette.textDim));
  return edited;
}

void drawShadowText(ImDrawList* dl, ImFont* font, ImVec2 pos, ImU32 color, std::string_view text,
                    float alpha) {
  const float s = ui::scale;
  const char* b = text.data();
  // A black copy 3 scaled pixels lower, with alpha 90 × alpha, then the coloured text on top.
  dl->AddText(font, font->FontSize, ImVec2(pos.x, pos.y + 3 * s),
              IM_COL32(0, 0, 0, static_cast<int>(90 * alpha)), b, b + text.size());
  dl->AddText(font, font->FontSize, pos, color, b, b + text.size());
}

float dockWidth(const float scales[kDockItems]) {
  const float s = ui::scale;
  // Gaps, end padding and divider gap stay fixed while items grow. Only five gaps appear because
  // the divider gap takes the place of the sixth.
  float w = (5 * kDockGap + 2 * kDockPad + kDockSep) * s;
  for (int i = 0; i < kDockItems; ++i) w += kDockItem * s * scales[i];
  return w;
}

float dockRestingCentre(int i, float vx, float vw) {
  const float s = ui::scale;
  const float E = kDockItem * s, G = kDockGap * s, M = kDockSep * s, P = kDockPad * s;
  // Resting layout uses seven full-size items centred in the viewport. At scale 1 the row is 7×48
  // + 5×10 + 22 + 2×12 = 432 wide. With a 1232-wide viewport at x 0, S is 412, item 0 centres at
  // 436, and item 6, shifted by the divider gap less a normal gap, centres at 796.
  const float S = vx + (vw - (7 * E + 5 * G + M + 2 * P)) / 2 + P;
  return S + i * (G + E) + (i == 6 ? M - G : 0) + E / 2;
}

float dockTargetScale(bool mouseNear, float mouseX, float centre) {
  if (!mouseNear) return 1;
  // Gaussian bump around the mouse, 85 scaled pixels wide: on the centre 1.42, 85 pixels away
  // about 1.15, outside the dock band 1. Because centres come from the resting layout, targets do
  // not shift as items grow.
  float d = (mouseX - centre) / (85 * ui::scale);
  return 1 + 0.42f * std::exp(-d * d);
}

// --- page router -----------------------------------------------------------------

void App::drawPages() {
  const float s = ui::scale;
  ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  // Pages sit between the 52-pixel title band and a 112-pixel strip left for the dock. Home draws
  // straight into that band with no sheet or slide.
  const float top = pos.y + 52 * s, bottom = pos.y + size.y - 112 * s;
  if (page == PageHome) {
    pageHome(ImVec2(pos.x, top), ImVec2(pos.x + size.x, bottom));
    return;
  }
  float e = 1;
  if (!ui::reduceMotion()) {
    // t reaches 1 half a second after pageChangedAt and e eases out cubically. At 0.25 s, t = 0.5
    // and e = 0.875, so the sheet is still 7.5 scaled pixels low. With reduced motion e stays 1.
    float t = clamp01(static_cast<float>(2 * (ImGui::GetTime() - pageChangedAt)));
    e = 1 - (1 - t) * (1 - t) * (1 - t);
  }
  const float d = 60 * s * (1 - e);
  ImVec2 min(pos.x + 44 * s, top + 6 * s + d), max(pos.x + size.x - 44 * s, bottom - 6 * s + d);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Shadow and glass take e as their strength, so they fade in with the slide.
  ui::softShadow(dl, min, max, 28 * s, 30 * s, IM_COL32(0, 0, 0, static_cast<int>(110 * e)));
  ui::glassRect(dl, min, max, 28 * s, e, 0.62f, 30);

  ImGui::SetCursorScreenPos(min);
  // Alpha is pushed so the page's widgets fade with the sheet; both variables pop together after
  // EndChild.
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, e);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(38 * s, 32 * s));
  char name[32];
  // The page number in the child's name gives each page its own child window state, such as scroll
  // position.
  snprintf(name, sizeof name, "##sheet%d", page);
  ImGui::BeginChild(name, ImVec2(max.x - min.x, max.y - min.y), ImGuiChildFlags_AlwaysUseWindowPadding,
                    ImGuiWindowFlags_NoBackground);
  switch (page) {
    case PageInstances: pageInstances(); break;
    case PageBrowse: pageBrowse(); break;
    case PageAccounts: pageAccounts(); break;
    case PageConsole: pageConsole(); break;
    case PageSettings: pageSettings(); break;
    default: break;
  }
  ImGui::EndChild();
  ImGui::PopStyleVar(2);
}

// --- title bar -------------------------------------------------------------------

void App::drawTitleBar(bool) {
  const float s = ui::scale;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 pos = ImGui::GetWindowPos();
  const float w = ImGui::GetWindowWidth(), x = pos.x, y = pos.y, cy = y + 26 * s;

  ui::brandMark(dl, ImVec2(x + 34 * s, cy + 2 * s), 11 * s, 1);
  ImFont* semi = ui::fonts.semibold;
  const float wordY = cy - semi->FontSize / 2 + 2 * s;
  drawSpacedText(dl, semi, ImVec2(x + 56 * s, wordY), ui::colorU32(ui::palette.text), "TOLVANE",
                 3 * s);

  // c fades in toward 1 on non-home pages. The test below also requires a non-home page, so going
  // home hides the crumb at once instead of fading it. The range check keeps kCrumbs in bounds.
  float c = ui::anim(ImGui::GetID("##crumb"), page != PageHome ? 1.0f : 0.0f, 10);
  if (page != PageHome && page >= 0 && page < 6 && c > 0.01f) {
    // The slash sits 10 scaled pixels past the measured word mark. The crumb text slides in from
    // 10 pixels further right as c rises.
    float slashX = x + 66 * s + spacedTextWidth(semi, "TOLVANE", 3 * s);
    dl->AddText(semi, semi->FontSize, ImVec2(slashX, wordY),
                ui::colorU32(ui::palette.textFaint, c), "/");
    ImFont* small = ui::fonts.small;
    drawSpacedText(dl, small, ImVec2(slashX + 16 * s + 10 * s * (1 - c), cy - small->FontSize / 2 + 3 * s),
                   ui::colorU32(ui::palette.textDim, c), kCrumbs[page], 2 * s);
  }

  const float right = x + w - 18 * s;
  // Left edge of the button group: three 30-pixel buttons, two 4-pixel gaps and 6 pixels of
  // padding at each side, 110 scaled pixels left of right.
  const float gx = right - 3 * 30 * s - 2 * 4 * s - 12 * s;
  ui::glassRect(dl, ImVec2(gx, y + 10 * s), ImVec2(right, y + 48 * s), 20 * s, 1, 0.2f, 10);
  ImGui::SetCursorScreenPos(ImVec2(gx + 6 * s, y + 14 * s));
  // The buttons only set flags in requests; nothing here acts on the window.
  if (ui::iconButton("##tb_min", ui::IconMinimize, 30 * s)) requests.minimize = true;
  ImGui::SameLine(0, 4 * s);
  if (ui::iconButton("##tb_max", ui::IconMaximize, 30 * s)) requests.toggleMaximize = true;
  ImGui::SameLine(0, 4 * s);
  if (ui::iconButton("##tb_close", ui::IconClose, 30 * s, nullptr, true)) requests.close = true;

  const ImVec2 m = ImGui::GetIO().MousePos;
  // Recomputed each frame. The drag zone is the title band from the left edge to 4 pixels short of
  // the buttons, and only while this window is hovered and no widget is, so clicks on buttons
  // never count as drags.
  requests.dragZone = m.y >= y && m.y < y + 52 * s && m.x >= x && m.x < gx - 4 * s &&
                      ImGui::IsWindowHovered() && !ImGui::IsAnyItemHovered();
  if (requests.dragZone && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
    requests.toggleMaximize = true;
}

// --- dock ------------------------------------------------------------------------

void App::drawDock() {
  const float s = ui::scale;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float vx = vp->Pos.x, vy = vp->Pos.y, vw = vp->Size.x, vh = vp->Size.y;
  const float E = kDockItem * s, G = kDockGap * s, P = kDockPad * s, M = kDockSep * s;
  const float bottom = vy + vh - 20 * s, top = bottom - 70 * s;
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // Only the vertical band is tested here; horizontal falloff comes from dockTargetScale.
  const bool near = mouse.y > top - 60 * s && mouse.y < bottom + 10 * s;

  // Each item's scale animation needs its own key, formed from one base ID plus the item index.
  const uint32_t scaleBase = ImGui::GetID("##dock_scale") * 0x9E3779B1u;
  float scales[kDockItems];
  for (int i = 0; i < kDockItems; ++i)
    scales[i] = ui::anim(scaleBase + static_cast<uint32_t>(i),
                         dockTargetScale(near, mouse.x, dockRestingCentre(i, vx, vw)), 16);
  const float A = dockWidth(scales);
  // The width follows the animated scales, so the panel widens as items grow and stays centred.
  const float left = vx + (vw - A) / 2;

  // The window takes the mouse, so it covers only what the user points at:
  // the panel and the items, which grow upward past its top when magnified.
  // Its shadow and the hover labels reach further, over the page; they are
  // drawn unclipped on its draw list, which takes no input.
  float tallest = 0;
  for (float scale : scales) tallest = std::max(tallest, E * scale);
  // Items stand 11 scaled pixels above the bottom, so the tallest item sets the window's top. At
  // scale 1, 48 + 11 = 59 fits the 70-pixel panel. At peak 1.42, about 68.2 + 11 = 79.2, so the
  // window starts about 9.2 pixels above the panel.
  const float hitTop = std::min(top, bottom - 11 * s - tallest);
  ImGui::SetNextWindowPos(ImVec2(left, hitTop));
  ImGui::SetNextWindowSize(ImVec2(A, bottom - hitTop));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  ImGui::Begin("##dock", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoFocusOnAppearing);
  ImGui::PopStyleVar(3);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PushClipRect(vp->Pos, vp->Pos + vp->Size, false);
  ui::softShadow(dl, ImVec2(left, top), ImVec2(left + A, bottom), 26 * s, 22 * s,
                 IM_COL32(0, 0, 0, 120));
  ui::glassRect(dl, ImVec2(left, top), ImVec2(left + A, bottom), 26 * s, 1, 0.14f, 24);

  const AccountInfo* account = selectedAccount();
  float pen = left + P;
  const double now = ImGui::GetTime();
  for (int i = 0; i < kDockItems; ++i) {
    // Before the account slot, a faint divider goes in the middle of the wider gap. pen gains the
    // difference between that gap and a normal one, matching dockWidth and dockRestingCentre.
    if (i == 6) {
      float lx = pen - G + M / 2;
      dl->AddLine(ImVec2(lx, bottom - 16 * s), ImVec2(lx, top + 16 * s),
                  ui::colorU32(ui::palette.text, 0.15f), 1);
      pen += M - G;
    }
    const float B = E * scales[i];
    // Items are square and bottom-aligned, so growth goes upward and pushes later items right
    // through pen.
    const ImVec2 a(pen, bottom - 11 * s - B), b(pen + B, bottom - 11 * s);
    const ImVec2 centre((a.x + b.x) / 2, (a.y + b.y) / 2);
    pen += B + G;

    // PushID keeps each item's button and its hover and active animations separate.
    ImGui::PushID(i);
    ImGui::SetCursorScreenPos(a);
    bool clicked = ImGui::InvisibleButton("##dock_item", ImVec2(B, B));
    bool hovered = ImGui::IsItemHovered();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    float hv = ui::anim(ImGui::GetID("##dock_hv"), hovered ? 1.0f : 0.0f, 14);
    const char* label = nullptr;

    if (i < 6) {
      const DockItem& item = kDockPages[i];
      label = item.label;
      float act = ui::anim(ImGui::GetID("##dock_act"), item.page == page ? 1.0f : 0.0f, 12);
      float r = 0.3f * B;
      if (act > 0.01f) {
        ui::softShadow(dl, a, b, r, 10 * s, ui::colorU32(ui::palette.accent, 0.55f * act));
        ui::gradientRect(dl, a, b, ui::colorU32(ui::palette.accent, act),
                         ui::colorU32(ui::palette.accent2, act), r, false);
        ui::gradientRect(dl, ImVec2(a.x + 2 * s, a.y + 2 * s), ImVec2(b.x - 2 * s, a.y + B / 2),
                         IM_COL32(255, 255, 255, static_cast<int>(60 * act)),
                         IM_COL32(255, 255, 255, 0), r, true, ImDrawFlags_RoundCornersTop);
      }
      // The hover wash is scaled by 1 − act, so it vanishes on the active item, which has its
      // accent fill.
      if (hv > 0.01f && act < 0.99f)
        dl->AddRectFilled(a, b, ui::colorU32(ui::palette.text, 0.08f * hv * (1 - act)), r);
      // Colour goes from dim to normal text with hover, then toward white as the item becomes
      // active.
      ImVec4 col = ui::mix(ui::mix(ui::palette.textDim, ui::palette.text, hv), ImVec4(1, 1, 1, 1), act);
      ui::icon(dl, item.icon, centre, 0.42f * B, ui::colorU32(col));
      if (act > 0.01f)
        dl->AddCircleFilled(ImVec2(centre.x, bottom - 6 * s), 2.2f * s * act,
                            ui::colorU32(ui::palette.text, act), 10);
      if (item.page == PageConsole && !running.empty()) {
        // While running is not empty, a ring grows from 4 to 7 scaled pixels and fades as it
        // grows, repeating every 2π/4 ≈ 1.57 s.
        float p = std::sin(4 * static_cast<float>(now)) * 0.5f + 0.5f;
        ImVec2 at(b.x - 0.14f * B, a.y + 0.14f * B);
        dl->AddCircleFilled(at, 4 * s + 3 * s * p, ui::colorU32(ui::palette.green, 0.3f * (1 - p)), 16);
        dl->AddCircleFilled(at, 4 * s, ui::colorU32(ui::palette.green), 16);
      }
      if (clicked) setPage(item.page);
    } else {
      // Slot 6 is the account slot: the selected account's avatar, or a plus when none is
      // selected. A click signs in or opens the accounts page.
      if (account) {
        dl->AddCircle(centre, 0.42f * B, ui::colorU32(ui::palette.text, 0.25f + 0.4f * hv), 40,
                      1.5f * s);
        drawAvatar(dl, centre, 0.38f * B, *account);
        label = account->name.c_str();
      } else {
        dl->AddCircle(centre, 0.4f * B, ui::colorU32(ui::palette.text, 0.3f + 0.4f * hv), 40, 1.5f * s);
        ui::icon(dl, ui::IconPlus, centre, 0.34f * B, ui::colorU32(ui::palette.text));
        label = "Sign in";
      }
      if (clicked) {
        if (!account)
          startLogin();
        else
          setPage(PageAccounts);
      }
    }

    if (hv > 0.01f) {
      ImFont* small = ui::fonts.small;
      float lw = small->CalcTextSizeA(small->FontSize, FLT_MAX, 0, label).x;
      float j = 8 * s * (1 - hv);
      // The label floats 12 to 40 scaled pixels above the item, padded 12 on each side, and rises
      // 8 pixels into place as hv reaches 1.
      ImVec2 pa(centre.x - lw / 2 - 12 * s, a.y - 40 * s + j), pb(centre.x + lw / 2 + 12 * s, a.y - 12 * s + j);
      ui::glassRect(dl, pa, pb, 14 * s, hv, 0.45f, 8);
      dl->AddText(small, small->FontSize,
                  ImVec2(pa.x + 12 * s, (pa.y + pb.y) / 2 - small->FontSize / 2),
                  ui::colorU32(ui::palette.text, hv), label);
    }
    ImGui::PopID();
  }
  dl->PopClipRect();
  ImGui::End();
}

// --- splash ----------------------------------------------------------------------

void App::drawSplash() {
  const float t = static_cast<float>(ImGui::GetTime() - startTime);
  // Lasts two seconds from startTime and is skipped with reduced motion. It draws on the
  // foreground list, over every window.
  if (t > 2 || ui::reduceMotion()) return;
  const float s = ui::scale;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  // f is 0 until 1.5 s and 1 at 2 s, since easeInOutCubic clamps negative input. At 1.75 s, f =
  // 0.5: the cover is half transparent and the glow and mark are 7.5% larger.
  const float f = easeInOutCubic((t - 1.5f) * 2);
  dl->AddRectFilled(vp->Pos, ImVec2(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y),
                    ui::colorU32(ui::palette.bg0, 1 - f));
  const ImVec2 c(vp->Pos.x + vp->Size.x / 2, vp->Pos.y + vp->Size.y / 2 - 20 * s);
  // p eases out over the first 0.9 s and brings in the glow and the brand mark.
  float q = 1 - clamp01(t / 0.9f);
  const float p = 1 - q * q * q;
  const float g = 1 + 0.15f * f;
  for (int n = 10; n >= 1; --n)
    dl->AddCircleFilled(c, 60 * s * n / 10 * g, ui::colorU32(ui::palette.accent, (1 - f) * 0.025f * p), 48);
  ui::brandMark(dl, c, 38 * s * g, p);
  // The word fades in and rises 10 scaled pixels between 0.5 and 1.1 s.
  float oq = 1 - clamp01((t - 0.5f) / 0.6f);
  const float o = 1 - oq * oq * oq;
  ImFont* title = ui::fonts.title;
  float tw = title->CalcTextSizeA(title->FontSize, FLT_MAX, 0, "TOLVANE").x;
  dl->AddText(title, title->FontSize, ImVec2(c.x - tw / 2, c.y + 62 * s + 10 * s * (1 - o)),
              ui::colorU32(ui::palette.text, o * (1 - f)), "TOLVANE");
  // Fills over 1.5 s and stays full during the fade.
  ui::progressBar(dl, ImVec2(c.x - 70 * s, c.y + 104 * s), ImVec2(c.x + 70 * s, c.y + 108 * s),
                  std::min(t / 1.5f, 1.0f));
}
