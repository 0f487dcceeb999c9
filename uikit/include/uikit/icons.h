// Vector icons drawn at run time from lines, arcs and fills, at any centre,
// size and colour. Coordinates are in units of the icon's size around its
// centre, y down; an icon spans about ±0.42.
#pragma once

#include <initializer_list>

#include "imgui.h"

namespace ui {

enum IconId : int {
  IconNone = 0,
  IconHome = 1,
  IconGrid,
  IconPerson,
  IconGear,
  IconTerminal,
  IconPlay,
  IconStop,
  IconPlus,
  IconFolder,
  IconTrash,
  IconPencil,
  IconClose,
  IconMinimize,
  IconMaximize,
  IconSearch,
  IconCheck,
  IconRefresh,
  IconCopy,
  IconMore,
  IconClock,
  IconCube,
  IconWarning,
  IconExternal,
  IconSignOut,  // 24
};
constexpr int kIconCount = 24;

// What one icon is drawn with.
struct IconPainter {
  ImDrawList* drawList;
  ImVec2 centre;
  float size;
  ImU32 color;
  float stroke;
};

// max(size × 0.085, 1.5) pixels; the 1.5 floor is not scaled.
float iconStroke(float size);

// Draws icon 1..24; any other number draws nothing.
void icon(ImDrawList* drawList, int id, ImVec2 centre, float size, ImU32 color);

void iconLine(const IconPainter& p, float x0, float y0, float x1, float y1);
void iconPolyline(const IconPainter& p, std::initializer_list<ImVec2> points, bool closed);

}  // namespace ui
