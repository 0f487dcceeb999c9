// Page 4: each game's output, one tab per instance, filtered by text,
// coloured by level and kept at the bottom while lines arrive. Lines are
// drawn unformatted: a game's output is never a format string.
#include <algorithm>

#include "app.h"
#include "page_parts.h"
#include "uikit/clock.h"
#include "uikit/icons.h"
#include "uikit/theme.h"
#include "uikit/toasts.h"
#include "uikit/widgets.h"

// Renders the console page. filterLines picks the indices of buffered lines to show, matching the
// filter as a case-insensitive substring and returning every index when the filter is empty.
// pageConsole draws a tab row, a toolbar and the log view. It shares state with the rest of App:
// consoleTab names the instance whose buffer is shown, console holds one line buffer per instance,
// running marks live games, and consoleFilter and autoScroll keep the toolbar's values between
// frames.
std::vector<int> filterLines(const std::deque<LogLine>& lines, const std::string& filter) {
  std::vector<int> shown;
  shown.reserve(lines.size());
  const std::string query = toLower(filter);
  for (size_t i = 0; i < lines.size(); ++i)
    if (query.empty() || toLower(lines[i].text).find(query) != std::string::npos)
      shown.push_back(static_cast<int>(i));
  return shown;
}

void App::pageConsole() {
  const float s = ui::scale;
  pageHeader("Console", "Live game output. Errors are highlighted and access tokens are masked.");
  // With no tab chosen yet, the page opens on the selected instance, so the console is not blank
  // while instances exist.
  if (consoleTab.empty() && !instances.empty()) consoleTab = selectedInstanceId;

  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImFont* semi = ui::fonts.semibold;
  const ImVec2 rowStart = ImGui::GetCursorScreenPos();
  float x = rowStart.x;
  bool anyTab = false;
  std::string chosen;
  for (const InstanceInfo& in : instances) {
    const bool isRunning = running.count(in.id) > 0;
    // A tab appears only for an instance that has a buffer, is the current tab or is running; the
    // others take no room in the row.
    if (!console.count(in.id) && in.id != consoleTab && !isRunning) continue;
    anyTab = true;
    ImGui::PushID(in.id.c_str());
    float nameW = semi->CalcTextSizeA(semi->FontSize, FLT_MAX, 0, in.name.c_str()).x;
    // The padding around the name is 32 units, or 46 when running to make room for the green dot;
    // at scale 1, an 80-px name gives a 126-px running tab.
    float w = nameW + (isRunning ? 46 : 32) * s;
    ImGui::SetCursorScreenPos(ImVec2(x, rowStart.y));
    if (ImGui::InvisibleButton("##tab", ImVec2(w, 36 * s))) chosen = in.id;
    bool hovered = ImGui::IsItemHovered();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    float on = ui::anim(ImGui::GetID("##on"), in.id == consoleTab ? 1.0f : 0.0f, 14);
    float hv = ui::anim(ImGui::GetID("##hv"), hovered ? 1.0f : 0.0f, 14);
    const float y = rowStart.y;
    dl->AddRectFilled(ImVec2(x, y), ImVec2(x + w, y + 36 * s),
                      ui::colorU32(ui::mix(ui::palette.panel, ui::palette.line, std::max(0.5f * hv, on))),
                      10 * s);
    if (on > 0.01f)
      dl->AddRectFilled(ImVec2(x + 12 * s, y + 33 * s), ImVec2(x + 12 * s + (w - 24 * s) * on, y + 35 * s),
                        ui::colorU32(ui::palette.accent), 2 * s);
    float lx = x + 16 * s;
    if (isRunning) {
      dl->AddCircleFilled(ImVec2(x + 20 * s, y + 18 * s), 4 * s, ui::colorU32(ui::palette.green));
      lx += 14 * s;
    }
    dl->AddText(semi, semi->FontSize, ImVec2(lx, y + 18 * s - semi->FontSize / 2),
                ui::colorU32(ui::mix(ui::palette.textDim, ui::palette.text, std::max(hv, on))),
                in.name.c_str());
    ImGui::PopID();
    x += w + 8 * s;
  }
  // Applied after the loop so that every tab in this frame is drawn against the same current tab.
  if (!chosen.empty()) consoleTab = chosen;

  // With no tabs at all, the toolbar moves up into the space the tab row would have used.
  const float rowY = rowStart.y + (anyTab ? 48 * s : 0);
  const float left = rowStart.x;
  ImGui::SetCursorScreenPos(ImVec2(left, rowY));
  std::deque<LogLine>& buffer = console[consoleTab];
  const bool tabRunning = running.count(consoleTab) > 0;

  const ImVec2 field = ImGui::GetCursorScreenPos();
  searchField("##cfilter", consoleFilter, "      Filter output", 260 * s, 20);
  ImGui::SetCursorScreenPos(ImVec2(field.x + 260 * s + 14 * s, rowY + 8 * s));
  ui::toggle("##autoscroll", autoScroll);
  ImGui::SameLine(0, 8 * s);
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 2 * s);
  ImGui::PushStyleColor(ImGuiCol_Text, ui::palette.textDim);
  ImGui::TextUnformatted("Auto-scroll");
  ImGui::PopStyleColor();

  const float avail = ImGui::GetContentRegionMax().x + ImGui::GetWindowPos().x - left;
  // Right-aligns the buttons: Copy and Clear plus their gap are 200 wide, so 210 leaves a margin,
  // and Kill with its gap adds 118, which fits inside 330.
  ImGui::SetCursorScreenPos(ImVec2(left + avail - (tabRunning ? 330 : 210) * s, rowY));
  if (ui::button("Copy", ImVec2(96 * s, 40 * s), ui::ButtonSecondary, ui::IconCopy)) {
    std::string all;
    // Copies every buffered line, including lines the filter hides, and ends each one with a
    // newline.
    for (const LogLine& line : buffer) {
      all += line.text;
      all += '\n';
    }
    ImGui::SetClipboardText(all.c_str());
    ui::pushToast(ui::ToastSuccess, "Log copied to clipboard");
  }
  ImGui::SameLine(0, 8 * s);
  // Clear empties the lines but keeps the buffer entry, so the tab stays in the row.
  if (ui::button("Clear", ImVec2(96 * s, 40 * s), ui::ButtonGhost, ui::IconTrash)) buffer.clear();
  if (tabRunning) {
    ImGui::SameLine(0, 8 * s);
    if (ui::button("Kill", ImVec2(110 * s, 40 * s), ui::ButtonDanger, ui::IconStop)) kill(consoleTab);
  }
  ImGui::SetCursorScreenPos(ImVec2(left, rowY + 40 * s + ImGui::GetStyle().ItemSpacing.y));

  ImGui::Dummy(ImVec2(0, 4 * s));
  const ImVec2 P = ImGui::GetCursorScreenPos();
  const ImVec2 box(ImGui::GetContentRegionAvail().x,
                   std::max(ImGui::GetContentRegionAvail().y - 4 * s, 200 * s));
  dl->AddRectFilled(P, ImVec2(P.x + box.x, P.y + box.y), ui::colorU32(ui::palette.bg1, 0.92f), 14 * s);
  dl->AddRect(P, ImVec2(P.x + box.x, P.y + box.y), ui::colorU32(ui::palette.veil), 14 * s, 0, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16 * s, 12 * s));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 2 * s));
  ImGui::BeginChild("##log", box, ImGuiChildFlags_AlwaysUseWindowPadding,
                    ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground);
  ImGui::PushFont(ui::fonts.mono);
  // The lines are refiltered every frame, so new lines and filter edits show at once, at the cost
  // of one lowercased copy per line.
  const std::vector<int> shown = filterLines(buffer, consoleFilter);
  if (shown.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, ui::palette.textFaint);
    ImGui::TextUnformatted(buffer.empty() ? "No output yet. Launch the instance to see its log here."
                                          : "No lines match the filter.");
    ImGui::PopStyleColor();
  } else {
    const ImVec4 normal = ui::mix(ui::palette.textDim, ui::palette.text, 0.55f);
    const ImVec4 launcherColor = ui::lighten(ui::palette.accent, 0.3f);
    ImGuiListClipper clipper;
    // The clipper asks only for the rows in view; each row is a position in shown, which maps it
    // back to its buffer line.
    clipper.Begin(static_cast<int>(shown.size()));
    while (clipper.Step()) {
      for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
        const LogLine& line = buffer[static_cast<size_t>(shown[static_cast<size_t>(row)])];
        // Errors are red, warnings amber and launcher messages a lighter accent; everything else
        // uses a dimmed text colour.
        const ImVec4& color = line.level == LogError     ? ui::palette.red
                              : line.level == LogWarning  ? ui::palette.amber
                              : line.level == LogLauncher ? launcherColor
                                                          : normal;
        ImGui::PushStyleColor(ImGuiCol_Text, color);
        ImGui::TextUnformatted(line.text.data(), line.text.data() + line.text.size());
        ImGui::PopStyleColor();
      }
    }
  }
  // The view follows new output only while it is within 60 scaled pixels of the bottom, so
  // scrolling up to read stops the follow; this must run inside the child, before EndChild.
  if (autoScroll && ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 60 * s) ImGui::SetScrollHereY(1.0f);
  ImGui::PopFont();
  ImGui::EndChild();
  ImGui::PopStyleVar(2);
}
