// Modal dialogs: centred glass windows over a dimmed backdrop that fade and
// rise in when opened and fade out when closed. The dialog is an ordinary
// window brought to the front, so its open state lives in the caller's
// ModalState; the popups and tooltips its content opens stay in front of it.
// UI thread only.
#pragma once

#include "imgui.h"

namespace ui {

struct ModalState {
  bool open = false;          // the caller's wish
  float anim = 0;             // last opening value, 0 closed .. 1 open
  bool focusPending = false;  // take keyboard focus on the next call
};

// Begins the dialog when it is visible this frame and returns true; false when
// nothing was drawn. After true the caller:
//   1. reads `open` at once and keeps it (a close button may clear it);
//   2. draws the content;
//   3. if the kept value was false, calls ImGui::EndDisabled();
//   4. calls ImGui::End();
//   5. pops two style colours and four style variables (or endModal(kept)).
bool beginModal(ModalState& state, const char* name, ImVec2 size);

// Steps 3 to 5 of the closing sequence, given the value kept in step 1.
void endModal(bool keptOpen);

}  // namespace ui
