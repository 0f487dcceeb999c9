#include "uikit/modal.h"

#include <algorithm>
#include <string>

#include "imgui_internal.h"
#include "uikit/clock.h"
#include "uikit/glass.h"
#include "uikit/theme.h"
#include "uikit/widgets.h"

namespace ui {
namespace {

constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                    ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;

// Puts the popups and tooltips that the dialog's content opened (combo
// lists, menus, submenus, tooltips) back in front of it, in their own order.
// The dialog is raised every frame, so without this a popup stays in front
// only on its first, hidden frame: after that the dialog covers it and, being
// the window under the mouse, takes the click meant for an entry.
void raiseOwnPopups(ImGuiWindow* dialog) {
  ImGuiContext& g = *GImGui;
  ImVector<ImGuiWindow*> own;
  for (ImGuiWindow* w : g.Windows)
    if (w != dialog && w->WasActive &&
        (w->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip)) &&
        ImGui::IsWindowWithinBeginStackOf(w, dialog))
      own.push_back(w);
  for (ImGuiWindow* w : own) ImGui::BringWindowToDisplayFront(w);
}

}  // namespace

bool beginModal(ModalState& state, const char* name, ImVec2 size) {
  const float s = scale;
  const ImGuiID id = ImGui::GetID(name);
  const float v = anim(id, state.open ? 1.0f : 0.0f, state.open ? 14.0f : 20.0f);
  state.anim = v;
  if (!state.open && v < 0.02f) return false;
  const float e = easeOutCubic(std::clamp(v, 0.0f, 1.0f));

  // The backdrop: a square window over the whole viewport (the style's window
  // rounding would leave the screen's corners undimmed). Being on top, it
  // takes every click aimed at what lies behind the dialog.
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const std::string backdrop = std::string(name) + "_bd";
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.02f, 0.02f, 0.05f, 0.38f * e));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::Begin(backdrop.c_str(), nullptr, kFlags);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  ImGui::End();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();

  const ImVec2 centre(vp->Pos.x + vp->Size.x / 2, vp->Pos.y + vp->Size.y / 2 + 30 * s * (1 - e));
  ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(size);
  if (state.focusPending) {
    ImGui::SetNextWindowFocus();
    state.focusPending = false;
  }
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, e);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, scaled(28, 24));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 18 * s);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(1, 1, 1, 0));
  ImGui::Begin(name, nullptr, kFlags);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImGui::BringWindowToDisplayFront(window);
  raiseOwnPopups(window);

  // Shadow and glass behind the content. The window's draw list is clipped to
  // its inner rectangle, which would cut the shadow and the glass's rounded
  // rim short; they are drawn under the whole viewport's clip instead.
  ImDrawList* dl = window->DrawList;
  const ImVec2 min = window->Pos, max = window->Pos + window->Size;
  dl->PushClipRect(vp->Pos, vp->Pos + vp->Size, false);
  softShadow(dl, min, max, 18 * s, 28 * s, IM_COL32(0, 0, 0, static_cast<int>(e * 150)));
  glassRect(dl, min, max, 18 * s, e, 0.7f, 30);
  dl->PopClipRect();

  if (!state.open) ImGui::BeginDisabled();
  return true;
}

void endModal(bool keptOpen) {
  if (!keptOpen) ImGui::EndDisabled();
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(4);
}

}  // namespace ui
