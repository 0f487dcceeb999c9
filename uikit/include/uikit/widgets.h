// The widget set of both programs on top of Dear ImGui: the library does the
// layout, hit-testing and text input, the kit the look and the motion.
// Interactive widgets add one item of their full size at the cursor; draw-only
// helpers take a draw list and coordinates and leave the layout alone. Every
// pixel size is × ui::scale. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "imgui.h"

namespace ui {

enum ButtonVariant : int {
  ButtonPrimary = 0,
  ButtonSecondary = 1,
  ButtonGhost = 2,
  ButtonDanger = 3
};

// (x, y) × scale.
ImVec2 scaled(float x, float y);

// --- draw-only helpers ------------------------------------------------------

// A rounded rectangle whose colour runs from a to b, alpha included.
void gradientRect(ImDrawList* dl, ImVec2 min, ImVec2 max, ImU32 a, ImU32 b, float rounding,
                  bool vertical, ImDrawFlags corners = ImDrawFlags_None);
// Eight widening layers, fading out, reaching twice as far below as above.
void softShadow(ImDrawList* dl, ImVec2 min, ImVec2 max, float rounding, float spread, ImU32 color);
void letterAvatar(ImDrawList* dl, ImVec2 centre, float radius, std::string_view name);
void tag(ImDrawList* dl, ImVec2 pos, const char* text, const ImVec4& color);
float tagWidth(const char* text);
void instanceArt(ImDrawList* dl, ImVec2 min, ImVec2 max, int artIndex, float rounding, float hover);
// A fraction below 0 draws the indeterminate sweep.
void progressBar(ImDrawList* dl, ImVec2 min, ImVec2 max, float fraction);
void spinner(ImDrawList* dl, ImVec2 centre, float radius, float thickness, ImU32 color);

// --- interactive widgets ----------------------------------------------------

// The label's text before "##" in the semibold font.
void fieldLabel(const char* label, const char* note = nullptr);
// Size components ≤ 0 are automatic. True on the frame it is clicked while enabled.
bool button(const char* label, ImVec2 size = ImVec2(0, 0), int variant = ButtonPrimary,
            int icon = 0, bool disabled = false);
bool iconButton(const char* label, int icon, float size, const char* tooltipText = nullptr,
                bool danger = false);
// A single-line input on a growable string; width < 0 takes the available width.
// True when the text changed. With ImGuiInputTextFlags_CallbackCharFilter only
// the digits 0-9 can be typed or pasted.
bool textField(const char* label, std::string& text, const char* hint = nullptr,
               float width = -1.0f, ImGuiInputTextFlags flags = 0);
// True only when a segment other than the selected one is clicked.
bool segmented(const char* label, const char* const labels[], int count, int& selected,
               float width);
bool sliderInt(const char* label, int& value, int minimum, int maximum, int step, float width);
bool toggle(const char* label, bool& value);
// Shows the text as a tooltip when the last item is hovered for the short delay.
void tooltip(const char* text);

// The library's text input on a std::string, grown through its resize callback.
bool inputString(const char* label, std::string& text, const char* hint = nullptr,
                 ImGuiInputTextFlags flags = 0);

// --- the pure rules behind the widgets, for reuse and tests -----------------

// Hue in [0, 1) of a name's avatar: FNV-1a of its bytes, mod 360, / 360.
float avatarHue(std::string_view name);
// The letter shown in an avatar: the first byte upper-cased, "?" when empty.
std::string avatarLetter(std::string_view name);

struct ArtStyle {
  int row;  // 0..7, also the hue table row
  float hue0, hue1;
  int glyph;  // 0 cube, 1 gem, 2 planet, 3 peaks and sun
};
// Reduces any index (negative ones wrap: −1 gives 7) into the hue table.
ArtStyle artStyle(int artIndex);

// The slider value for a track position t in [0, 1]: a multiple of step from
// the minimum, rounded half away from zero, within the range.
int sliderValueAt(float t, int minimum, int maximum, int step);

// Width of a progress bar's fill, never narrower than its height; 0 when the
// fraction is 0.001 or less and only the track is drawn.
float progressFillWidth(float width, float height, float fraction);

// Automatic size of a button with this label and an optional icon.
ImVec2 buttonAutoSize(float textWidth, bool hasIcon);

}  // namespace ui
