// Page 1: the instance grid with its cards and menus, the instance editor and
// the delete dialog. Names, versions and error texts are drawn unformatted;
// widget IDs come from fixed keys under pushed instance ids.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "app.h"
#include "page_parts.h"
#include "uikit/clock.h"
#include "uikit/icons.h"
#include "uikit/modal.h"
#include "uikit/theme.h"
#include "uikit/widgets.h"

// Fits as many 220-wide cards as possible, each followed by an 18 gap, into width plus one gap,
// with at least one column. The cards then stretch to fill the row, and the height follows the
// width. At scale 1 and width 1000: (1018 / 238) gives 4 columns, so cards are (1000 − 3·18) / 4 =
// 236.5 wide and 84 + 0.62·236.5 ≈ 230.6 tall.
GridLayout gridLayout(float width) {
  const float s = ui::scale, gap = 18 * s;
  int columns = std::max(1, static_cast<int>((width + gap) / (220 * s + gap)));
  float cardWidth = (width - (columns - 1) * gap) / columns;
  return {columns, cardWidth, 84 * s + 0.62f * cardWidth};
}

bool instanceMatches(const InstanceInfo& instance, const std::string& search) {
  // The query is lower-cased on every call. The version is searched as stored, so an upper-case
  // letter in the query never matches there; "1.20" matches "1.20.1".
  const std::string query = toLower(search);
  return query.empty() || toLower(instance.name).find(query) != std::string::npos ||
         instance.game_version.find(query) != std::string::npos;
}

bool versionShown(const VersionEntry& entry, int filter, const std::string& search) {
  // Filter 0 keeps releases and 1 keeps snapshots; any other value keeps old_beta and old_alpha.
  // An empty search matches every id, since find("") returns 0.
  bool type = filter == 0   ? entry.type == "release"
              : filter == 1 ? entry.type == "snapshot"
                            : entry.type == "old_beta" || entry.type == "old_alpha";
  return type && entry.id.find(toLower(search)) != std::string::npos;
}

uint32_t parseSizeField(std::string_view text) {
  // Only plain digits get through, so from_chars never sees a sign. Text like "4294967296"
  // overflows and fails the error check, so it returns 0. "0" also returns 0, the same as an empty
  // field.
  if (text.empty()) return 0;
  for (char c : text)
    if (c < '0' || c > '9') return 0;
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

// Draws one card at its entry progress e (0 to 1, used for the slide and the alpha) and handles
// its play button and menu. Returns true only for a click on the card body, not on the play or
// menu buttons.
bool App::drawInstanceCard(const InstanceInfo& in, ImVec2 size, float e) {
  const float s = ui::scale;
  const float W = size.x, H = size.y;
  const ImVec2 p = ImGui::GetCursorScreenPos();
  // Every ID below, including the animation keys, sits under the instance id, so each card keeps
  // its own hover, selection and popup state.
  ImGui::PushID(in.id.c_str());
  // This lets the play and menu buttons, submitted later on top of the card, take the mouse.
  ImGui::SetNextItemAllowOverlap();
  bool clicked = ImGui::InvisibleButton("##card", size);
  // These flags keep the card counting as hovered while the pointer is on its own play or menu
  // button, so the play button does not fade out as the user reaches for it.
  bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem |
                                      ImGuiHoveredFlags_AllowWhenOverlappedByItem);
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  float hv = ui::anim(ImGui::GetID("##hv"), hovered ? 1.0f : 0.0f, 14);
  float sel = ui::anim(ImGui::GetID("##sel"), in.id == selectedInstanceId ? 1.0f : 0.0f, 12);
  const bool isRunning = running.count(in.id) > 0;
  auto task = tasks.find(in.id);
  // A task only counts as busy when its entry exists and is active.
  const bool busy = task != tasks.end() && task->second.active;

  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The card rises from 22·s below its slot as e goes to 1, and lifts 5·s more on hover. At e =
  // 0.5 and hv = 1 it sits 11·s − 5·s = 6·s below p.y.
  const float top = p.y + 22 * s * (1 - e) - 5 * s * hv;
  const ImVec2 a(p.x, top), b(p.x + W, top + H);
  const ui::Palette& P = ui::palette;
  // The shadow alpha runs from 90 to 180 with hover and is scaled by e, so it fades in with the
  // card.
  ui::softShadow(dl, a, b, 16 * s, (10 + 12 * hv) * s, IM_COL32(0, 0, 0, static_cast<int>((90 + 90 * hv) * e)));
  if (sel > 0.01f) ui::softShadow(dl, a, b, 16 * s, 14 * s, ui::colorU32(P.accent, 0.5f * sel * e));
  dl->AddRectFilled(a, b, ui::colorU32(ui::mix(P.panel, P.panel2, hv), e), 16 * s);
  // The border moves 35% from veil toward accent on hover, then all the way to accent as it
  // becomes selected. Its width grows from 1 to 2.
  dl->AddRect(a, b, ui::colorU32(ui::mix(ui::mix(P.veil, P.accent, 0.35f * hv), P.accent, sel), e), 16 * s, 0,
              1 + sel);
  const float artBottom = top + 0.56f * H;
  ui::instanceArt(dl, ImVec2(a.x + 12 * s, top + 12 * s), ImVec2(b.x - 12 * s, artBottom),
                  static_cast<int>(in.icon), 12 * s, hv);
  // A running instance shows its tag instead of the spinner, even while a task is active.
  if (isRunning)
    ui::tag(dl, ImVec2(a.x + 20 * s, top + 20 * s), "RUNNING", P.green);
  else if (busy)
    ui::spinner(dl, ImVec2(a.x + 30 * s, top + 30 * s), 8 * s, 2.5f * s, IM_COL32_WHITE);

  // Long names and version lines are cut off 12·s short of the right edge.
  dl->PushClipRect(a, ImVec2(b.x - 12 * s, b.y), true);
  ImFont* semi = ui::fonts.semibold;
  ImFont* small = ui::fonts.small;
  dl->AddText(semi, semi->FontSize, ImVec2(a.x + 14 * s, artBottom + 12 * s), ui::colorU32(P.text, e),
              in.name.c_str());
  const std::string line = in.game_version + "  ·  " + loaderLabel(in);
  dl->AddText(small, small->FontSize, ImVec2(a.x + 14 * s, artBottom + 36 * s), ui::colorU32(P.textDim, e),
              line.c_str());
  const std::string played = relativeTime(in.last_played);
  dl->AddText(small, small->FontSize, ImVec2(a.x + 14 * s, artBottom + 56 * s),
              ui::colorU32(P.textFaint, e), played.c_str());
  dl->PopClipRect();

  // The play button exists only while the hover animation is above 0.02. It slides up 10·s as hv
  // reaches 1, and its alpha follows hv.
  if (hv > 0.02f) {
    const float R = 23 * s;
    const ImVec2 c(b.x - 12 * s - R - 6 * s, artBottom - R + 10 * s * (1 - hv));
    ImGui::SetCursorScreenPos(ImVec2(c.x - R, c.y - R));
    // Clearing clicked keeps a press on this button from also selecting the card. The same button
    // stops a running instance or launches a stopped one.
    if (ImGui::InvisibleButton("##cplay", ImVec2(2 * R, 2 * R))) {
      clicked = false;
      if (isRunning)
        kill(in.id);
      else
        launch(in.id);
    }
    // On hover the circle grows from 0.9·R to R and the accent lightens by up to 10%.
    float ph = ui::anim(ImGui::GetID("##ph"), ImGui::IsItemHovered() ? 1.0f : 0.0f, 18);
    const ImVec4& tone = isRunning ? P.red : P.accent;
    ui::softShadow(dl, ImVec2(c.x - R, c.y - R), ImVec2(c.x + R, c.y + R), R, 10 * s, ui::colorU32(tone, 0.7f * hv));
    dl->AddCircleFilled(c, (0.9f + 0.1f * ph) * R,
                        ui::colorU32(isRunning ? P.red : ui::lighten(P.accent, 0.1f * ph), hv));
    if (isRunning)
      ui::icon(dl, ui::IconStop, c, 18 * s, ui::colorU32(ImVec4(1, 1, 1, 1), hv));
    else
      ui::icon(dl, ui::IconPlay, ImVec2(c.x + 2 * s, c.y), 18 * s, ui::colorU32(ImVec4(1, 1, 1, 1), hv));
  }

  ImGui::SetCursorScreenPos(ImVec2(b.x - 38 * s, b.y - 40 * s));
  // Same rule as the play button: opening the menu does not count as a card click. The popup ID is
  // under this card's ID, so each card opens its own menu.
  if (ui::iconButton("##menu", ui::IconMore, 30 * s)) {
    clicked = false;
    ImGui::OpenPopup("##cardmenu");
  }
  // These are pushed outside BeginPopup so that the single PopStyleVar(2) below balances them
  // whether or not the menu is open.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6 * s, 6 * s));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4 * s, 2 * s));
  if (ImGui::BeginPopup("##cardmenu")) {
    if (menuItem("Play", ui::IconPlay, false)) launch(in.id);
    if (menuItem("Edit", ui::IconPencil, false)) openEditor(&in);
    if (menuItem("Open folder", ui::IconFolder, false)) openFolder("instance", in.id);
    if (menuItem("View logs", ui::IconTerminal, false)) {
      // The console tab is set before the page switch so the console opens on this instance's log.
      consoleTab = in.id;
      setPage(PageConsole);
    }
    ImGui::Separator();
    // This only fills and opens the dialog. Nothing is deleted until drawConfirmDelete's Delete
    // button is pressed.
    if (menuItem("Delete", ui::IconTrash, true)) {
      deleteDialog.id = in.id;
      deleteDialog.name = in.name;
      deleteDialog.modal.open = true;
      deleteDialog.modal.focusPending = true;
    }
    ImGui::EndPopup();
  }
  ImGui::PopStyleVar(2);

  // The cursor goes back to the card's corner, and a Dummy of the card size is emitted. The layout
  // then advances by exactly one card, whatever buttons were placed inside it, which the caller's
  // SameLine relies on.
  ImGui::SetCursorScreenPos(p);
  ImGui::Dummy(size);
  ImGui::PopID();
  return clicked;
}

// Draws the header, the search field and the New button, then either an empty state or the grid of
// matching cards. A clicked card is selected only after every card has been drawn.
void App::pageInstances() {
  const float s = ui::scale;
  const float w = ImGui::GetContentRegionAvail().x;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  pageHeader("Instances", "Separate game folders, each with its own version, loader, mods and worlds.");

  // This right-aligns the search field (250) and the button (160) with their 10 gap inside a 430·s
  // strip at the header's top right.
  ImGui::SetCursorScreenPos(ImVec2(origin.x + w - 170 * s - 260 * s, origin.y + 6 * s));
  searchField("##isearch", instanceSearch, "      Search", 250 * s, 20);
  ImGui::SameLine(0, 10 * s);
  if (ui::button("New instance", ImVec2(160 * s, 40 * s), ui::ButtonPrimary, ui::IconPlus)) openEditor(nullptr);

  const float y = origin.y + 76 * s;
  ImGui::SetCursorScreenPos(ImVec2(origin.x, y));
  // Indices into instances of the cards that pass the search, in list order.
  std::vector<size_t> shown;
  for (size_t i = 0; i < instances.size(); ++i)
    if (instanceMatches(instances[i], instanceSearch)) shown.push_back(i);

  // There are two empty states. With no instances at all, a Create button is shown. When only the
  // search filters everything out, the message shows without a button.
  if (shown.empty()) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float cx = origin.x + w / 2;
    // The placeholder art bobs ±5·s on a sine with a period of about 4.2 seconds (2π / 1.5).
    const float bob = 5 * s * std::sin(1.5f * static_cast<float>(ui::time()));
    ui::instanceArt(dl, ImVec2(cx - 44 * s, y + 120 * s - 44 * s + bob), ImVec2(cx + 44 * s, y + 120 * s + 44 * s + bob),
                    0, 20 * s, 0);
    const char* text = instances.empty() ? "No instances yet" : "Nothing matches your search";
    ImFont* title = ui::fonts.title;
    // The text width is measured so the title can be centred on cx.
    float tw = title->CalcTextSizeA(title->FontSize, FLT_MAX, 0, text).x;
    dl->AddText(title, title->FontSize, ImVec2(cx - tw / 2, y + 190 * s), ui::colorU32(ui::palette.text), text);
    if (instances.empty()) {
      ImGui::SetCursorScreenPos(ImVec2(cx - 90 * s, y + 236 * s));
      if (ui::button("Create instance", ImVec2(180 * s, 44 * s), ui::ButtonPrimary, ui::IconPlus))
        openEditor(nullptr);
    } else {
      // Reserves the same vertical room the Create button case takes.
      ImGui::Dummy(ImVec2(w, 236 * s));
    }
    return;
  }

  const GridLayout grid = gridLayout(w);
  // The selection waits until after the loop, so selectInstance runs once and never while cards
  // are still being drawn.
  std::string select;
  for (size_t n = 0; n < shown.size(); ++n) {
    // With 4 columns, card n = 5 lands in column 1 and stays on the same line as card 4.
    const int column = static_cast<int>(n % static_cast<size_t>(grid.columns));
    if (column > 0) ImGui::SameLine(0, 18 * s);
    // Copied: a menu entry may change the list while the card draws.
    const InstanceInfo in = instances[shown[n]];
    // Staggering by n makes the cards enter one after another from pageChangedAt.
    if (drawInstanceCard(in, ImVec2(grid.cardWidth, grid.cardHeight), ui::stagger(pageChangedAt, static_cast<int>(n))))
      select = in.id;
    // Closes a row after its last column or after the final card. Subtracting the style's item
    // spacing makes the gap between rows 18·s, the same as between columns.
    if (column == grid.columns - 1 || n + 1 == shown.size())
      ImGui::Dummy(ImVec2(0, 18 * s - ImGui::GetStyle().ItemSpacing.y));
  }
  ImGui::Dummy(ImVec2(0, 20 * s));
  if (!select.empty()) selectInstance(select);
}

// Draws the create/edit modal on editor.work. A scrolling body holds the icon, name, version list,
// loader, memory, window size and JVM fields. A fixed footer below it holds the error text and the
// Cancel and Save buttons.
void App::drawEditor() {
  const float s = ui::scale;
  // When beginModal returns false, nothing is drawn and endModal is not called.
  if (!ui::beginModal(editor.modal, "##editor", ImVec2(720 * s, 680 * s))) return;
  // Read before the close or Cancel buttons can clear the flag; this frame's endModal receives
  // this value.
  const bool open = editor.modal.open;
  const float width = ImGui::GetContentRegionAvail().x;
  InstanceInfo& work = editor.work;
  const ui::Palette& P = ui::palette;

  ImGui::PushFont(ui::fonts.title);
  ImGui::TextUnformatted(editor.create ? "New instance" : "Edit instance");
  ImGui::PopFont();
  ImGui::SameLine();
  ImGui::SetCursorPosX(width - 20 * s);
  if (ui::iconButton("##edclose", ui::IconClose, 32 * s)) editor.modal.open = false;
  ImGui::Dummy(ImVec2(0, 4 * s));

  // The form is taller than the room above the footer: it scrolls in a body
  // of its own, so no field ever lies under the buttons.
  const float winW = ImGui::GetWindowWidth(), winH = ImGui::GetWindowHeight();
  // The y where the footer buttons start: the window height less a 24·s bottom margin and the 44·s
  // button height.
  const float footer = winH - 24 * s - 44 * s;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  // The body ends 12·s above the footer. Its height is kept at least 1 because ImGui treats a
  // height of 0 as "fill the rest", which would run under the footer.
  ImGui::BeginChild("##edbody", ImVec2(width, std::max(footer - 12 * s - ImGui::GetCursorPosY(), 1.0f)));
  // ChildBg is read when the child begins, so it can be popped right away.
  ImGui::PopStyleColor();
  if (ImGui::IsWindowAppearing()) ImGui::SetScrollY(0.0f);  // each opening starts at the top
  const float G = ImGui::GetContentRegionAvail().x;

  const ImVec2 iconAt = ImGui::GetCursorScreenPos();
  // Each click moves to the next of the 8 icons, and icon 7 wraps to 0.
  if (ImGui::InvisibleButton("##icon", ImVec2(78 * s, 78 * s))) work.icon = (work.icon + 1) % 8;
  bool iconHovered = ImGui::IsItemHovered();
  if (iconHovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ui::tooltip("Click to change icon");
  float ih = ui::anim(ImGui::GetID("##ih"), iconHovered ? 1.0f : 0.0f, 14);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ui::instanceArt(dl, iconAt, ImVec2(iconAt.x + 78 * s, iconAt.y + 78 * s), static_cast<int>(work.icon), 16 * s, ih);
  ImGui::SameLine(0, 18 * s);
  ImGui::BeginGroup();
  ui::fieldLabel("Name");
  // The hint reads, for example, "Fabric 1.20.1" or "Minecraft 1.20.1", matching the chosen loader
  // and version.
  const std::string nameHint = (editor.loaderChoice == 1 ? "Fabric " : "Minecraft ") + work.game_version;
  ui::textField("##name", work.name, nameHint.c_str(), G - 78 * s - 18 * s);
  ImGui::EndGroup();
  ImGui::Dummy(ImVec2(0, 4 * s));

  const std::string versionNote = work.game_version.empty() ? std::string() : "  " + work.game_version;
  ui::fieldLabel("Version", versionNote.empty() ? nullptr : versionNote.c_str());
  static const char* const kFilters[] = {"Releases", "Snapshots", "Old"};
  // The segment order gives the filter values 0, 1 and 2, which versionShown reads as release,
  // snapshot and old.
  ui::segmented("##vfilter", kFilters, 3, editor.filter, 330 * s);
  ImGui::SameLine(0, 10 * s);
  // The search field fills the rest of the row: G less 330 for the segments and 10 for the gap.
  searchField("##vsearch", editor.versionSearch, "      Search versions", G - 340 * s, 19);

  const ImVec2 box = ImGui::GetCursorScreenPos();
  // The box is drawn on the body's draw list before the child begins, so the version rows paint on
  // top of it.
  dl->AddRectFilled(box, ImVec2(box.x + G, box.y + 200 * s), ui::colorU32(P.bg1), 12 * s);
  dl->AddRect(box, ImVec2(box.x + G, box.y + 200 * s), ui::colorU32(P.veil), 12 * s, 0, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6 * s, 6 * s));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 2 * s));
  ImGui::BeginChild("##versions", ImVec2(G, 200 * s), ImGuiChildFlags_AlwaysUseWindowPadding,
                    ImGuiWindowFlags_NoBackground);
  ImDrawList* vl = ImGui::GetWindowDrawList();
  // The skeleton rows appear only while loading with nothing cached. A reload that already has
  // versions keeps showing the list.
  if (versionsLoading && versions.empty()) {
    const float time = static_cast<float>(ui::time());
    for (int i = 0; i < 6; ++i) {
      const ImVec2 c = ImGui::GetCursorScreenPos();
      // Each row's pulse lags the previous one by 0.6 rad, so a wave runs down the six rows. Their
      // bar widths cycle 140, 170 and 200.
      float pulse = std::sin(4 * time - 0.6f * i) * 0.5f + 0.5f;
      vl->AddRectFilled(ImVec2(c.x + 10 * s, c.y + 8 * s), ImVec2(c.x + 140 * s + (i % 3) * 30 * s, c.y + 22 * s),
                        ui::colorU32(P.line, 0.4f + 0.4f * pulse), 6 * s);
      ImGui::Dummy(ImVec2(G, 30 * s));
    }
  } else {
    ImFont* semi = ui::fonts.semibold;
    ImFont* small = ui::fonts.small;
    // A click is only recorded here and applied after the loop, so the list being drawn always
    // matches one version.
    std::string chosen;
    for (const VersionEntry& v : versions) {
      if (!versionShown(v, editor.filter, editor.versionSearch)) continue;
      ImGui::PushID(v.id.c_str());
      const ImVec2 c = ImGui::GetCursorScreenPos();
      if (ImGui::InvisibleButton("##v", ImVec2(G - 24 * s, 34 * s))) chosen = v.id;
      const bool isChosen = v.id == work.game_version;
      float sv = ui::anim(ImGui::GetID("##s"), isChosen ? 1.0f : 0.0f, 16);
      const ImVec2 e(c.x + G - 24 * s, c.y + 34 * s);
      if (sv > 0.01f)
        ui::gradientRect(vl, c, e, ui::colorU32(P.accent, 0.35f * sv), ui::colorU32(P.accent, 0.05f * sv), 8 * s, false);
      else if (ImGui::IsItemHovered())
        vl->AddRectFilled(c, e, ui::colorU32(P.panel2), 8 * s);
      vl->AddText(semi, semi->FontSize, ImVec2(c.x + 14 * s, c.y + 8 * s),
                  ui::colorU32(isChosen ? P.text : ui::mix(P.textDim, P.text, 0.7f)), v.id.c_str());
      if (v.id == latestRelease) ui::tag(vl, ImVec2(c.x + 110 * s, c.y + 6 * s), "LATEST", P.green);
      // The release time is right-aligned 40·s from the box's right edge.
      float dw = small->CalcTextSizeA(small->FontSize, FLT_MAX, 0, v.releaseTime.c_str()).x;
      vl->AddText(small, small->FontSize, ImVec2(c.x + G - 40 * s - dw, c.y + 9 * s), ui::colorU32(P.textFaint),
                  v.releaseTime.c_str());
      if (isChosen) ui::icon(vl, ui::IconCheck, ImVec2(c.x + G - 140 * s, c.y + 17 * s), 14 * s, ui::colorU32(P.accent));
      ImGui::PopID();
    }
    // A new game version clears the loader version, because each game version has its own Fabric
    // loader list. The Fabric list for the new version is also requested when Fabric is chosen.
    if (!chosen.empty()) {
      work.game_version = chosen;
      work.loader_version.clear();
      if (editor.loaderChoice == 1) loadFabric(chosen);
    }
  }
  ImGui::EndChild();
  ImGui::PopStyleVar(2);

  ImGui::Dummy(ImVec2(0, 2 * s));
  ImGui::BeginGroup();
  ui::fieldLabel("Mod loader");
  static const char* const kLoaders[] = {"Vanilla", "Fabric"};
  // Switching to Fabric requests the loader list for the version already chosen.
  if (ui::segmented("##loader", kLoaders, 2, editor.loaderChoice, 250 * s) && editor.loaderChoice == 1)
    loadFabric(work.game_version);
  ImGui::EndGroup();
  if (editor.loaderChoice == 1) {
    ImGui::SameLine(0, 24 * s);
    ImGui::BeginGroup();
    loadFabric(work.game_version);
    ui::fieldLabel("Loader version");
    auto list = fabricLoaders.find(work.game_version);
    // An ongoing fetch shows the spinner even when an older list is cached. After that, a missing
    // or empty list shows the warning.
    if (fabricFetching.count(work.game_version)) {
      const ImVec2 c = ImGui::GetCursorScreenPos();
      ui::spinner(dl, ImVec2(c.x + 16 * s, c.y + 18 * s), 8 * s, 2.5f * s, ui::colorU32(P.accent));
      dl->AddText(ImVec2(c.x + 34 * s, c.y + 8 * s), ui::colorU32(P.textDim), "Loading Fabric versions...");
      ImGui::Dummy(ImVec2(G - 274 * s, 36 * s));
    } else if (list == fabricLoaders.end() || list->second.empty()) {
      ImGui::Dummy(ImVec2(0, 6 * s));
      ImGui::PushStyleColor(ImGuiCol_Text, P.amber);
      ImGui::TextUnformatted("Fabric doesn't support this version");
      ImGui::PopStyleColor();
    } else {
      ImGui::SetNextItemWidth(G - 274 * s);
      ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12 * s, 9 * s));
      // An empty loader version stands for "Latest stable", and picking that row clears it again.
      const char* preview = work.loader_version.empty() ? "Latest stable" : work.loader_version.c_str();
      if (ImGui::BeginCombo("##lv", preview)) {
        if (ImGui::Selectable("Latest stable", work.loader_version.empty())) work.loader_version.clear();
        for (const LoaderEntry& l : list->second) {
          // The version is outside text: drawn beside a fixed-key row, never its ID.
          const std::string label = l.stable ? l.version : l.version + "  (beta)";
          // Each row's ID comes from its loader version, so rows with the same fixed key stay
          // distinct.
          ImGui::PushID(l.version.c_str());
          if (ImGui::Selectable("##lvrow", work.loader_version == l.version)) work.loader_version = l.version;
          ImGui::SameLine(ImGui::GetStyle().ItemInnerSpacing.x);
          ImGui::TextUnformatted(label.c_str());
          ImGui::PopID();
        }
        ImGui::EndCombo();
      }
      ImGui::PopStyleVar();
    }
    ImGui::EndGroup();
  }

  ImGui::Dummy(ImVec2(0, 2 * s));
  ImGui::BeginGroup();
  char note[48];
  // A memory of 0 means the instance uses the settings default; with a default of 4096 MB the note
  // reads "Default (4.0 GB)".
  if (work.memory_mb == 0)
    snprintf(note, sizeof note, "  Default (%.1f GB)", settings.default_memory_mb / 1024.0);
  else
    snprintf(note, sizeof note, "  %.1f GB", work.memory_mb / 1024.0);
  ui::fieldLabel("Memory", note);
  // The slider shows at most 16384, so a larger stored value is only replaced if the user moves
  // the slider.
  int memory = static_cast<int>(std::min<uint32_t>(work.memory_mb, 16384));
  if (ui::sliderInt("##imem", memory, 0, 16384, 512, G / 2)) work.memory_mb = static_cast<uint32_t>(memory);
  ImGui::EndGroup();
  ImGui::SameLine(0, 24 * s);
  ImGui::BeginGroup();
  ui::fieldLabel("Window size", "  0 = default");
  // Digits only: "-5" would otherwise reach the unsigned member.
  std::string widthText = work.width ? std::to_string(work.width) : std::string();
  // The text is rebuilt from the member on every frame. Typing "0" stores 0, so the field shows
  // empty on the next frame.
  if (ui::textField("##w", widthText, "Width", 90 * s, ImGuiInputTextFlags_CallbackCharFilter))
    work.width = parseSizeField(widthText);
  ImGui::SameLine(0, 6 * s);
  ImGui::PushStyleColor(ImGuiCol_Text, P.textFaint);
  ImGui::TextUnformatted("x");
  ImGui::PopStyleColor();
  ImGui::SameLine(0, 6 * s);
  std::string heightText = work.height ? std::to_string(work.height) : std::string();
  if (ui::textField("##h", heightText, "Height", 90 * s, ImGuiInputTextFlags_CallbackCharFilter))
    work.height = parseSizeField(heightText);
  ImGui::EndGroup();

  ui::fieldLabel("Extra JVM arguments");
  ui::textField("##ijvm", work.jvm_args, "e.g. -Dsodium.checks.issue2561=false", G);
  ImGui::EndChild();

  // The error sits at the footer's y, to the left of the buttons.
  if (!editor.error.empty()) {
    ImGui::SetCursorPosY(footer);
    ImGui::PushStyleColor(ImGuiCol_Text, P.red);
    // The wrap position counts from the dialog's left edge, padding
    // included: 260 short of the content width ends the lines about where
    // the "Cancel" button begins (28 + 290 from the right edge), clear of
    // its label.
    ImGui::PushTextWrapPos(width - 260 * s);
    ImGui::TextUnformatted(editor.error.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
  }
  // The buttons are right-aligned 28·s from the edge: 110 + 10 + 170 = 290.
  ImGui::SetCursorPos(ImVec2(winW - 28 * s - 290 * s, footer));
  if (ui::button("Cancel", ImVec2(110 * s, 44 * s), ui::ButtonGhost)) editor.modal.open = false;
  ImGui::SameLine(0, 10 * s);
  // Saving is disabled until a game version is chosen and while the editor is busy.
  const bool cannotSave = work.game_version.empty() || editor.busy;
  if (ui::button(editor.create ? "Create" : "Save", ImVec2(170 * s, 44 * s), ui::ButtonPrimary,
                 editor.create ? ui::IconPlus : ui::IconCheck, cannotSave))
    submitEditor();
  ui::endModal(open);
}

// The confirmation modal for the card menu's Delete. It shows the stored name, and Delete removes
// deleteDialog.id.
void App::drawConfirmDelete() {
  const float s = ui::scale;
  if (!ui::beginModal(deleteDialog.modal, "##delete", ImVec2(460 * s, 250 * s))) return;
  const bool open = deleteDialog.modal.open;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 c = ImGui::GetCursorScreenPos();
  // The trash icon sits on a red disc at 15% alpha.
  dl->AddCircleFilled(ImVec2(c.x + 22 * s, c.y + 22 * s), 22 * s, ui::colorU32(ui::palette.red, 0.15f));
  ui::icon(dl, ui::IconTrash, ImVec2(c.x + 22 * s, c.y + 22 * s), 20 * s, ui::colorU32(ui::palette.red));
  ImGui::SetCursorScreenPos(ImVec2(c.x + 60 * s, c.y));
  ImGui::BeginGroup();
  ImGui::PushFont(ui::fonts.title);
  ImGui::TextUnformatted("Delete instance?");
  ImGui::PopFont();
  ImGui::PushStyleColor(ImGuiCol_Text, ui::palette.textDim);
  ImGui::PushTextWrapPos(ImGui::GetWindowWidth() - 28 * s);
  // The name goes in through "%s": a "%" in it shows as typed.
  ImGui::TextWrapped("\"%s\" and all of its worlds, mods, screenshots and settings will be permanently deleted.",
                     deleteDialog.name.c_str());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::EndGroup();
  const float winW = ImGui::GetWindowWidth(), winH = ImGui::GetWindowHeight();
  // The buttons are right-aligned: 110 + 10 + 150 = 270, inside a 28·s margin.
  ImGui::SetCursorPos(ImVec2(winW - 28 * s - 270 * s, winH - 24 * s - 44 * s));
  if (ui::button("Cancel", ImVec2(110 * s, 44 * s), ui::ButtonGhost)) deleteDialog.modal.open = false;
  ImGui::SameLine(0, 10 * s);
  if (ui::button("Delete", ImVec2(150 * s, 44 * s), ui::ButtonDanger, ui::IconTrash)) {
    // The dialog closes after the call. Cancel only closes it and leaves the id and name as they
    // were.
    deleteInstance(deleteDialog.id, deleteDialog.name);
    deleteDialog.modal.open = false;
  }
  ui::endModal(open);
}
