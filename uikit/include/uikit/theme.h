// Theme of both programs: the global UI scale, the palette with its six accent
// presets, the library style, the seven fonts and the colour helpers.
// Process-wide state, set up by each program's entry before the first frame and
// used on the UI thread only.
#pragma once

#include <array>
#include <string>

#include "imgui.h"

namespace ui {

// Multiplies every pixel size, font size and spacing; at least 1, set once
// before the window is created.
extern float scale;

struct Palette {
  ImVec4 bg0, bg1, panel, panel2, line, veil, text, textDim, textFaint;
  ImVec4 accent, accent2;
  ImVec4 green, amber, red;
};
extern Palette palette;

struct Accent {
  const char* name;
  ImVec4 accent, accent2;
};
extern const std::array<Accent, 6> accents;

struct Fonts {
  ImFont* body = nullptr;      // default text, toast messages
  ImFont* small = nullptr;     // tags, notes, captions
  ImFont* semibold = nullptr;  // labels of fields, buttons, segments; avatar letters
  ImFont* title = nullptr;     // dialog, page and section titles
  ImFont* display = nullptr;   // loaded only
  ImFont* hero = nullptr;      // the home page's headline
  ImFont* mono = nullptr;      // console lines
};
extern Fonts fonts;

// Font files for the four cuts the kit draws with, resolved by the program's
// entry through the platform layer. An empty or missing path means the
// library's built-in font at the requested size. `fallback` fills glyphs the
// other files lack (box drawing, ellipsis); it may be empty.
struct FontFiles {
  std::string regular, semibold, bold, mono, fallback;
};

// Characters the fonts are built with: Basic Latin, Latin-1 Supplement, the
// ellipsis and box drawing, which the console and list views draw.
const ImWchar* glyphRanges();

// Clamps the index to 0..5, takes that preset's two accents into the palette
// and re-applies the style.
void setAccent(int index);

// Replaces the library's style with its default dark style and sets the
// kit's sizes (× scale) and colours.
void applyStyle();

// Adds the seven fonts to the library's atlas, `body` first so it is the
// default. Called once, before applyStyle.
void loadFonts(const FontFiles& files);

// Adds one font from a file at a pixel size (oversampled 2 × 2), or the
// built-in font at that size when the file does not exist.
ImFont* loadFont(const std::string& path, float pixelSize, const std::string& fallback = {});

// a + (b − a) × t on all four channels, t unclamped.
ImVec4 mix(const ImVec4& a, const ImVec4& b, float t);
// Moves red, green and blue toward 1 by t; alpha unchanged.
ImVec4 lighten(const ImVec4& c, float t);
// The colour with its alpha multiplied by the factor, packed red-low. Inside a
// frame the library's style alpha applies too, so a fading window fades the
// kit's drawing with it.
ImU32 colorU32(const ImVec4& c, float alphaFactor = 1.0f);
// HSV to packed RGBA, the hue wrapped into [0, 1).
ImU32 hsv(float h, float s, float v, float a = 1.0f);

// A packed colour with the current style alpha applied (identity outside a frame).
ImU32 styled(ImU32 color);

}  // namespace ui
