// Page 0: the selected instance as a hero with its PLAY/STOP button, quick
// actions, the instance pills and the latest-release card; a welcome without
// a selected instance. Also the play button and the round glass buttons that
// other pages use, and the texts of play time and last play.
#include <algorithm>
#include <cmath>

#include "app.h"
#include "page_parts.h"
#include "uikit/clock.h"
#include "uikit/glass.h"
#include "uikit/icons.h"
#include "uikit/theme.h"
#include "uikit/widgets.h"

// Draws the home page and the pieces it shares with other pages. The text helpers turn seconds
// into "3 h ago" or "1h 2m" style labels. heroButton draws a round glass icon button and returns
// its click. drawPlayButton has three states: running (a STOP button with elapsed time), a task in
// progress (a spinner, progress bar and percentage) and idle (a PLAY button with a sweeping
// sheen). pageHome lays out either the selected instance or a welcome, then the instance pills and
// the release card. Each part fades in through ui::stagger, counted from the later of the page
// change and the hero change.
std::string relativeTime(int64_t t, int64_t now) {
  if (t <= 0) return "Never played";
  // A future timestamp clamps to 0 and reads "Just now". For example, 7200 seconds gives "2 h
  // ago", 90000 gives "Yesterday", and 200000 gives "2 days ago".
  int64_t n = std::max<int64_t>(now - t, 0);
  if (n <= 59) return "Just now";
  if (n <= 3599) return std::to_string(n / 60) + " min ago";
  if (n <= 86399) return std::to_string(n / 3600) + " h ago";
  if (n < 2 * 86400) return "Yesterday";
  return std::to_string(n / 86400) + " days ago";
}

// Same as the two-argument form, measured against the current Unix time.
std::string relativeTime(int64_t t) { return relativeTime(t, unixNow()); }

std::string playtimeText(uint64_t n) {
  if (n == 0) return "No playtime yet";
  if (n <= 59) return "Under a minute";
  // The leftover seconds are dropped: 3725 gives h=1 and m=2, so "1h 2m", while 60 to 3599 show
  // minutes only, so 60 gives "1m".
  uint64_t h = n / 3600, m = (n % 3600) / 60;
  if (h > 0) return std::to_string(h) + "h " + std::to_string(m) + "m";
  return std::to_string(m) + "m";
}

std::string loaderLabel(const InstanceInfo& instance) {
  // Any loader value other than "fabric", including an empty one, is labelled Vanilla.
  if (instance.loader != "fabric") return "Vanilla";
  if (instance.loader_version.empty()) return "Fabric";
  return "Fabric " + instance.loader_version;
}

// Returns true on the frame the button is clicked. A halo with zero alpha draws no halo circle,
// and a null tooltip shows none.
bool heroButton(const char* id, int icon, float size, const char* tooltip, ImVec4 halo) {
  const float s = ui::scale;
  const ImVec2 a = ImGui::GetCursorScreenPos();
  bool clicked = ImGui::InvisibleButton(id, ImVec2(size, size));
  bool hovered = ImGui::IsItemHovered();
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  const uint32_t key = ImGui::GetItemID();
  float hv = ui::anim(ui::hoverKey(key), hovered ? 1.0f : 0.0f, 14);
  float press = ui::anim(ui::pressKey(key), ImGui::IsItemActive() ? 1.0f : 0.0f, 24);
  // The inset shrinks the glass when pressed and expands it past its box when hovered; at scale 1,
  // full hover with no press gives -1.5, and a full press with no hover gives 2.
  float f = 2 * s * press - 1.5f * s * hv;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ui::glassRect(dl, ImVec2(a.x + f, a.y + f), ImVec2(a.x + size - f, a.y + size - f), size,
                ImGui::GetStyle().Alpha, 0.12f - 0.08f * hv, 14);
  const ImVec2 c(a.x + size / 2, a.y + size / 2);
  if (halo.w > 0)
    dl->AddCircleFilled(c, size / 2 - f, ui::colorU32(ImVec4(halo.x, halo.y, halo.z, halo.w * halo.w * 0.22f)));
  ui::icon(dl, icon, c, 0.42f * size,
           ui::colorU32(ui::mix(ui::palette.textDim, ui::palette.text, 0.6f + 0.4f * hv)));
  if (tooltip) ui::tooltip(tooltip);
  return clicked;
}

// Shows STOP while the instance runs, progress while an active task exists, and PLAY otherwise. A
// null instance draws a dimmed, inert PLAY.
void App::drawPlayButton(const InstanceInfo* instance, ImVec2 size) {
  const float s = ui::scale;
  const float W = size.x, H = size.y;
  const bool isRunning = instance && running.count(instance->id) > 0;
  TaskState* task = nullptr;
  if (instance) {
    auto it = tasks.find(instance->id);
    // Only an active task counts, so a finished task entry leaves the button clickable.
    if (it != tasks.end() && it->second.active) task = &it->second;
  }
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const bool live = instance && !task;
  // Inert without an instance or while a task runs: no hover, no click.
  ImGui::BeginDisabled(!live);
  bool clicked = ImGui::InvisibleButton("##hero_play", size);
  ImGui::EndDisabled();
  // Hover and click are both gated by live, so a disabled button neither highlights nor fires.
  const bool hovered = live && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
  clicked = clicked && live;
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  const uint32_t key = ImGui::GetItemID();
  float hv = ui::anim(ui::hoverKey(key), hovered ? 1.0f : 0.0f, 12);
  float press = ui::anim(ui::pressKey(key), live && ImGui::IsItemActive() ? 1.0f : 0.0f, 24);
  // The busy fade keeps its own animation slot, keyed from the item ID, apart from the hover and
  // press slots.
  float busy = ui::anim(key * 0x9E3779B1u + 3u, task ? 1.0f : 0.0f, 10);
  const float inset = 2.5f * s * press - 2 * s * hv;
  const ImVec2 a(p.x + inset, p.y + inset), b(p.x + W - inset, p.y + H - inset);
  // A radius of half the height turns the rectangle into a pill.
  const float r = H / 2, cy = (a.y + b.y) / 2;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float time = static_cast<float>(ui::time());
  ImFont* title = ui::fonts.title;
  ImFont* semi = ui::fonts.semibold;

  if (isRunning) {
    ui::glassRect(dl, a, b, r, 1, 0.15f, 20);
    dl->AddRectFilled(a, b, ui::colorU32(ui::palette.red, 0.2f + 0.12f * hv), r);
    int64_t elapsed = 0;
    auto st = startTimes.find(instance->id);
    // Elapsed time counts from the recorded start and clamps at 0; with no start recorded, it
    // shows 00:00.
    if (st != startTimes.end()) elapsed = std::max<int64_t>(unixNow() - st->second, 0);
    char text[32];
    // There is no hours field, so minutes keep growing: 6000 seconds shows "100:00".
    snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(elapsed / 60), static_cast<int>(elapsed % 60));
    // q pulses between 0 and 1; the halo around the dot grows as it fades.
    float q = std::sin(4 * time) * 0.5f + 0.5f;
    ImVec2 dot(a.x + 34 * s, cy);
    dl->AddCircleFilled(dot, 5 * s + 4 * s * q, ui::colorU32(ui::palette.red, 0.3f * (1 - q)), 20);
    dl->AddCircleFilled(dot, 5 * s, ui::colorU32(ui::lighten(ui::palette.red, 0.2f)), 20);
    drawSpacedText(dl, title, ImVec2(a.x + 56 * s, cy - title->FontSize / 2), IM_COL32_WHITE, "STOP", 3 * s);
    dl->AddText(semi, semi->FontSize, ImVec2(b.x - 70 * s, cy - semi->FontSize / 2),
                ui::colorU32(ui::palette.text, 0.7f), text);
    if (clicked) kill(instance->id);
  } else {
    // Without an instance, every layer is drawn at 35% alpha.
    const float e = instance ? 1.0f : 0.35f;
    float rr = std::sin(2.2f * time);
    // The shadow's breathing is scaled by (1 - busy), so it stops while a task runs.
    ui::softShadow(dl, a, b, r, (20 + 10 * hv + (1 - busy) * (rr * 0.5f + 0.5f) * 8) * s,
                   ui::colorU32(ui::palette.accent, (0.6f + 0.3f * hv) * e));
    ui::gradientRect(dl, a, b, ui::colorU32(ui::lighten(ui::palette.accent, 0.08f * hv), e),
                     ui::colorU32(ui::lighten(ui::palette.accent2, 0.08f * hv), e), r, false);
    ui::gradientRect(dl, ImVec2(a.x + 3 * s, a.y + 2 * s), ImVec2(b.x - 3 * s, a.y + 0.52f * H),
                     IM_COL32(255, 255, 255, 70), IM_COL32(255, 255, 255, 0), r, true,
                     ImDrawFlags_RoundCornersTop);
    dl->AddRect(a, b, IM_COL32(255, 255, 255, static_cast<int>(60 + 60 * hv)), r, 0, 1.2f * s);
    if (task) {
      float fraction = -1;
      // With an unknown total, the fraction stays -1 and no percentage is drawn.
      if (task->total > 0) {
        float target = static_cast<float>(static_cast<double>(task->current) / task->total);
        // Frame-rate-independent smoothing: each frame closes a share of the gap equal to 1 -
        // e^(-10·dt), about 15% at 60 fps. It writes into the task's own anim field.
        task->anim += (target - task->anim) * (1 - std::exp(-10 * ui::deltaTime()));
        fraction = task->anim;
      }
      dl->AddRectFilled(a, b, IM_COL32(8, 10, 18, static_cast<int>(170 * busy)), r);
      ui::progressBar(dl, ImVec2(a.x + H / 2, b.y - 16 * s), ImVec2(b.x - H / 2, b.y - 11 * s), fraction);
      ui::spinner(dl, ImVec2(a.x + H / 2, a.y + 0.42f * H), 9 * s, 2.5f * s, IM_COL32_WHITE);
      dl->PushClipRect(a, b, true);
      dl->AddText(semi, semi->FontSize, ImVec2(a.x + H / 2 + 20 * s, a.y + 0.42f * H - semi->FontSize / 2),
                  IM_COL32_WHITE, task->stage.c_str());
      dl->PopClipRect();
      if (task->total > 0) {
        char pct[16];
        // The percentage comes from the smoothed value, so it moves together with the bar rather
        // than jumping.
        snprintf(pct, sizeof pct, "%d%%", static_cast<int>(task->anim * 100));
        float pw = semi->CalcTextSizeA(semi->FontSize, FLT_MAX, 0, pct).x;
        dl->AddText(semi, semi->FontSize, ImVec2(b.x - H / 2 - pw, a.y + 0.42f * H - semi->FontSize / 2),
                    ui::colorU32(ui::palette.text, 0.85f), pct);
      }
    } else {
      dl->PushClipRect(a, b, true);
      // The sheen sweeps once about every 3.3 seconds, from 80 scaled pixels left of the button to
      // 80 past its right edge, and is clipped to the pill.
      float q = easeInOutCubic(std::fmod(0.3f * time, 1.0f));
      float X = q * (W + 160 * s) + a.x - 80 * s;
      dl->AddQuadFilled(ImVec2(X - 24 * s, b.y), ImVec2(X + 6 * s, b.y), ImVec2(X + 36 * s, a.y),
                        ImVec2(X + 6 * s, a.y), IM_COL32(255, 255, 255, static_cast<int>(30 + 40 * hv)));
      dl->PopClipRect();
      // Centres the icon and the spaced PLAY text as one group 34 scaled pixels wider than the
      // text.
      float g = a.x + (W - spacedTextWidth(title, "PLAY", 4 * s) - 34 * s) / 2;
      ui::icon(dl, ui::IconPlay, ImVec2(g + 10 * s + 3 * s * hv, cy), 22 * s, IM_COL32_WHITE);
      drawSpacedText(dl, title, ImVec2(g + 34 * s, cy - title->FontSize / 2), IM_COL32_WHITE, "PLAY", 4 * s);
      if (clicked) launch(instance->id);
    }
  }
}

void App::pageHome(ImVec2 min, ImVec2 max) {
  const float s = ui::scale;
  ImGui::SetCursorScreenPos(min);
  ImGui::BeginChild("##home", ImVec2(max.x - min.x, max.y - min.y), ImGuiChildFlags_None,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                        ImGuiWindowFlags_NoBackground);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const InstanceInfo* hero = selectedInstance();
  // Changing the selected instance resets heroChangedAt, which replays the fade-in of the hero
  // parts.
  if (hero && hero->id != heroId) {
    heroId = hero->id;
    heroChangedAt = ImGui::GetTime();
  }
  const double base = std::max(pageChangedAt, heroChangedAt);
  auto st = [&](int i) { return ui::stagger(base, i); };
  const float L = min.x + 76 * s;
  // The content starts 14% of the page height down from the top.
  float y = min.y + 0.14f * (max.y - min.y);
  ImFont* small = ui::fonts.small;
  ImFont* heroFont = ui::fonts.hero;
  const ImVec4& P = ui::palette.text;

  if (hero) {
    // Copy what is drawn: a click below may change the instance list.
    const InstanceInfo h = *hero;
    float e0 = st(0), e1 = st(1), e2 = st(2), e3 = st(3);
    const bool fabric = h.loader == "fabric";
    std::string tagText = std::string(fabric ? "FABRIC  ·  " : "VANILLA  ·  ") + h.game_version;
    float tw = spacedTextWidth(small, tagText, 2 * s);
    // Each part slides in from the left by up to 30 scaled pixels as its stagger value goes from 0
    // to 1.
    float x = L - 30 * s * (1 - e0);
    ui::glassRect(dl, ImVec2(x, y), ImVec2(x + tw + 40 * s, y + 30 * s), 15 * s, e0, 0.2f, 10);
    dl->AddCircleFilled(ImVec2(x + 15 * s, y + 15 * s), 3.5f * s,
                        ui::colorU32(fabric ? ui::palette.amber : ui::palette.green, e0));
    drawSpacedText(dl, small, ImVec2(x + 26 * s, y + 15 * s - small->FontSize / 2),
                   ui::colorU32(P, 0.9f * e0), tagText, 2 * s);

    y += 46 * s;
    // A long instance name is clipped at 62% of the page width.
    dl->PushClipRect(ImVec2(L - 10 * s, y - 10 * s),
                     ImVec2(L + 0.62f * (max.x - min.x), y + heroFont->FontSize + 20 * s), true);
    drawShadowText(dl, heroFont, ImVec2(L - 40 * s * (1 - e1), y), ui::colorU32(P, e1), h.name, e1);
    dl->PopClipRect();

    y += 8 * s + heroFont->FontSize;
    x = L - 30 * s * (1 - e2);
    ui::icon(dl, ui::IconClock, ImVec2(x + 8 * s, y + 11 * s), 15 * s, ui::colorU32(ui::palette.textDim, e2));
    std::string meta = playtimeText(h.play_time_secs) + "   ·   " + relativeTime(h.last_played);
    if (const AccountInfo* acc = selectedAccount()) meta += "   ·   " + acc->name;
    ImFont* body = ui::fonts.body;
    dl->AddText(body, body->FontSize, ImVec2(x + 24 * s, y + 1 * s),
                ui::colorU32(ui::mix(ui::palette.textDim, P, 0.4f), e2), meta.c_str());

    ImGui::SetCursorScreenPos(ImVec2(L - 30 * s * (1 - e3), y + 52 * s));
    // Style alpha fades the play button and the three icon buttons together; it is popped after
    // the console button.
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, e3 * ImGui::GetStyle().Alpha);
    drawPlayButton(&h, ImVec2(252 * s, 70 * s));
    ImGui::SameLine(0, 16 * s);
    // SameLine puts each button back at the line's top: all three sit 9 lower.
    const float buttonsY = ImGui::GetCursorPosY() + 9 * s;
    ImGui::SetCursorPosY(buttonsY);
    const ImVec4 none(0, 0, 0, 0);
    if (heroButton("##hero_folder", ui::IconFolder, 52 * s, "Open folder", none))
      openFolder("instance", h.id);
    ImGui::SameLine(0, 10 * s);
    ImGui::SetCursorPosY(buttonsY);
    if (heroButton("##hero_edit", ui::IconPencil, 52 * s, "Edit instance", none)) openEditor(&h);
    ImGui::SameLine(0, 10 * s);
    ImGui::SetCursorPosY(buttonsY);
    if (heroButton("##hero_console", ui::IconTerminal, 52 * s, "Console", none)) {
      // Setting consoleTab before switching pages makes the console open on this instance's tab.
      consoleTab = h.id;
      setPage(PageConsole);
    }
    ImGui::PopStyleVar();
  } else {
    float e0 = st(0), e1 = st(1), e2 = st(2);
    drawSpacedText(dl, small, ImVec2(L - 30 * s * (1 - e0), y), ui::colorU32(ui::palette.accent2, e0),
                   "WELCOME TO TOLVANE", 3 * s);
    float x = L - 40 * s * (1 - e1);
    drawShadowText(dl, heroFont, ImVec2(x, y + 30 * s), ui::colorU32(P, e1), "Your next world", e1);
    drawShadowText(dl, heroFont, ImVec2(x, y + 30 * s + heroFont->FontSize), ui::colorU32(P, e1),
                   "starts here.", e1);
    ImGui::SetCursorScreenPos(ImVec2(L - 30 * s * (1 - e2), y + 30 * s + 2 * heroFont->FontSize + 16 * s));
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, e2 * ImGui::GetStyle().Alpha);
    if (ui::button("Create instance##hero_create", ImVec2(210 * s, 54 * s), ui::ButtonPrimary, ui::IconPlus))
      openEditor(nullptr);
    // The add-account button appears only when no account exists.
    if (accounts.empty()) {
      ImGui::SameLine(0, 12 * s);
      if (heroButton("##hero_addacct", ui::IconPerson, 54 * s, "Add Microsoft account", ImVec4(0, 0, 0, 0)))
        startLogin();
    }
    ImGui::PopStyleVar();
  }

  const float t = max.y - 70 * s;
  const bool releaseCard = !latestRelease.empty();
  if (!instances.empty()) {
    float e4 = st(4);
    drawSpacedText(dl, small, ImVec2(L, t - 28 * s), ui::colorU32(ui::palette.textFaint, e4),
                   "YOUR INSTANCES", 2.5f * s);
    // With a release card, 330 scaled pixels are kept free on the right for it.
    const float limit = max.x - 76 * s - (releaseCard ? 330 * s : 0);
    float x = L;
    ImFont* semi = ui::fonts.semibold;
    std::string select;
    for (size_t i = 0; i < instances.size(); ++i) {
      const InstanceInfo& in = instances[i];
      float nameW = semi->CalcTextSizeA(semi->FontSize, FLT_MAX, 0, in.name.c_str()).x;
      // A pill is 66 scaled pixels wider than its name, capped at 220; longer names are clipped 12
      // pixels short of the pill's right edge.
      float w = std::min(66 * s + nameW, 220 * s);
      // Pills stop once the next one would leave less than 120 scaled pixels before the limit,
      // which is room for the two 48-pixel buttons and their 10-pixel gap.
      if (x + w > limit - 120 * s) break;
      // Pill i uses stagger slot 5 + i, so the pills fade in one after another after the header.
      float h = st(5 + static_cast<int>(i));
      ImGui::PushID(in.id.c_str());
      const float py = t + 20 * s * (1 - h);
      ImGui::SetCursorScreenPos(ImVec2(x, py));
      if (ImGui::InvisibleButton("##pill", ImVec2(w, 48 * s))) select = in.id;
      bool hovered = ImGui::IsItemHovered();
      if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      float hv = ui::anim(ImGui::GetID("##pill_hv"), hovered ? 1.0f : 0.0f, 14);
      // The selection glow and border ease in and out, and both are scaled by the pill's own fade.
      float sel = ui::anim(ImGui::GetID("##pill_sel"), in.id == selectedInstanceId ? 1.0f : 0.0f, 12);
      const float top = py - 3 * s * hv;
      const ImVec2 a(x, top), b(x + w, top + 48 * s);
      if (sel > 0.01f) ui::softShadow(dl, a, b, 24 * s, 12 * s, ui::colorU32(ui::palette.accent, 0.5f * sel * h));
      ui::glassRect(dl, a, b, 24 * s, h, 0.22f - 0.12f * hv, 14);
      if (sel > 0.01f)
        dl->AddRect(a, b, ui::colorU32(ui::lighten(ui::palette.accent, 0.3f), sel * h), 24 * s, 0, 1.5f * s);
      ui::instanceArt(dl, ImVec2(x + 8 * s, top + 8 * s), ImVec2(x + 40 * s, top + 40 * s),
                      static_cast<int>(in.icon), 16 * s, hv);
      dl->PushClipRect(a, ImVec2(b.x - 12 * s, b.y), true);
      dl->AddText(semi, semi->FontSize, ImVec2(x + 50 * s, top + 24 * s - semi->FontSize / 2),
                  ui::colorU32(P, h), in.name.c_str());
      dl->PopClipRect();
      if (running.count(in.id))
        dl->AddCircleFilled(ImVec2(b.x - 10 * s, top + 10 * s), 3.5f * s, ui::colorU32(ui::palette.green));
      ImGui::PopID();
      x += w + 10 * s;
    }
    ImGui::SetCursorScreenPos(ImVec2(x, t + 20 * s * (1 - e4)));
    if (heroButton("##pill_new", ui::IconPlus, 48 * s, "New instance", ImVec4(0, 0, 0, 0))) openEditor(nullptr);
    ImGui::SameLine(0, 10 * s);
    if (heroButton("##pill_all", ui::IconGrid, 48 * s, "All instances", ImVec4(0, 0, 0, 0)))
      setPage(PageInstances);
    // Applied after the loop, so every pill in this frame compares against the same selected
    // instance.
    if (!select.empty()) selectInstance(select);
  }

  if (releaseCard) {
    float c = st(6);
    // The card's right edge uses the same 76-pixel margin as the left; its 310 width sits inside
    // the 330 reserved for it.
    const float R = max.x - 76 * s, d = 20 * s * (1 - c);
    const ImVec2 a(R - 310 * s, t - 46 * s + d), b(R, t + 48 * s + d);
    ui::glassRect(dl, a, b, 22 * s, c, 0.28f, 18);
    drawSpacedText(dl, small, ImVec2(a.x + 20 * s, a.y + 16 * s), ui::colorU32(ui::palette.green, c),
                   "NEW RELEASE", 2 * s);
    std::string name = "Minecraft " + latestRelease;
    ImFont* title = ui::fonts.title;
    dl->AddText(title, title->FontSize, ImVec2(a.x + 20 * s, a.y + 36 * s), ui::colorU32(P, c), name.c_str());
    dl->AddText(small, small->FontSize, ImVec2(a.x + 20 * s, a.y + 68 * s),
                ui::colorU32(ui::palette.textDim, c), "Start a fresh instance");
    // The create button is centred vertically on the card's right side, 20 scaled pixels in.
    ImGui::SetCursorScreenPos(ImVec2(b.x - 20 * s - 48 * s, (a.y + b.y) / 2 - 24 * s));
    if (heroButton("##release_new", ui::IconPlus, 48 * s, "Create instance", ui::palette.accent))
      openEditor(nullptr);
  }
  ImGui::EndChild();
}
