// The product's mark, drawn rather than loaded: a hexagon traced edge by edge
// in a violet-to-blue sweep with a white play triangle popping into its middle.
#pragma once

#include "imgui.h"

namespace ui {

// Draws the mark at a progress from 0 (nothing) to 1 (complete); above 1 is 1.
void brandMark(ImDrawList* dl, ImVec2 centre, float radius, float progress);

}  // namespace ui
