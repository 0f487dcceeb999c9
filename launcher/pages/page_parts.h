// Drawing helpers and pure rules shared by the pages: letter-spaced and
// shadowed text, the page header, context-menu rows, round glass buttons, the
// texts of times, and the layout rules of the dock and the instance grid.
// UI thread only for the drawing ones; the pure ones anywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app.h"
#include "imgui.h"

// --- shell -------------------------------------------------------------------

// Easing over t clamped to 0..1: 4t³ below one half, else 1 − (2 − 2t)³ / 2;
// and 1 + 2.70158·u³ + 1.70158·u² with u = t − 1, which overshoots 1.
float easeInOutCubic(float t);
float easeOutBack(float t);

// Draws the UTF-8 text one character at a time at the font's own size; after
// each character the pen moves right by its width plus the spacing.
void drawSpacedText(ImDrawList* dl, ImFont* font, ImVec2 pos, ImU32 color, std::string_view text,
                    float spacing);
// The width drawSpacedText takes, the spacing counted after the last character too.
float spacedTextWidth(ImFont* font, std::string_view text, float spacing);
void pageHeader(const char* title, const char* subtitle);
// One context-menu row; true when clicked.
bool menuItem(const char* label, int icon, bool danger);
// A text field with a Search icon (14, textDim) at its corner + (20, iconY),
// shown while the field is empty; the hint starts with blanks to leave it
// room. True when the text changed.
bool searchField(const char* id, std::string& text, const char* hint, float width, float iconY);
void drawShadowText(ImDrawList* dl, ImFont* font, ImVec2 pos, ImU32 color, std::string_view text,
                    float alpha);

// The dock: seven items of 48, gaps of 10, padding 12 and a separator slot of
// 22 before the account item, all × scale.
inline constexpr int kDockItems = 7;
float dockWidth(const float scales[kDockItems]);  // the panel's width at these scales
// Resting centre x of item i for a viewport starting at vx, vw wide.
float dockRestingCentre(int i, float vx, float vw);
// Target magnification of an item whose resting centre is `centre`.
float dockTargetScale(bool mouseNear, float mouseX, float centre);

// --- home --------------------------------------------------------------------

std::string relativeTime(int64_t unixSeconds, int64_t now);
std::string relativeTime(int64_t unixSeconds);
std::string playtimeText(uint64_t seconds);
std::string loaderLabel(const InstanceInfo& instance);
bool heroButton(const char* id, int icon, float size, const char* tooltip, ImVec4 halo);

// --- instances ---------------------------------------------------------------

struct GridLayout {
  int columns;
  float cardWidth, cardHeight;
};
GridLayout gridLayout(float width);
// Shown when the query is empty, the lower-cased name contains the lower-cased
// query, or the game version contains the lower-cased query as typed.
bool instanceMatches(const InstanceInfo& instance, const std::string& search);
bool versionShown(const VersionEntry& entry, int filter, const std::string& search);
// A window-size field: digits only, read into the unsigned 32-bit member;
// empty, non-numeric or too-large text stores 0.
uint32_t parseSizeField(std::string_view text);

// --- console -----------------------------------------------------------------

// Indices of the lines whose lower-cased text contains the lower-cased filter.
std::vector<int> filterLines(const std::deque<LogLine>& lines, const std::string& filter);

// --- settings ----------------------------------------------------------------

std::string clientModDescription(const std::string& versions);
