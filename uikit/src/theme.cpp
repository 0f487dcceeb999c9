/*
 * Holds the kit's shared look: a scale factor, a colour palette with six accent presets, the
 * loaded fonts, and the function that rebuilds the library's style from them. scale feeds every
 * pixel size in applyStyle and loadFonts, so both must run again after it changes. setAccent swaps
 * the palette's two accent colours and then rebuilds the style. The colour helpers at the end turn
 * palette entries into draw colours, folding in the current style alpha when a context exists.
 */
#include "uikit/theme.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace ui {
namespace {

// Splits a packed 0xRRGGBB value into 0..1 channels; alpha is passed separately because the packed
// form has no alpha byte.
constexpr ImVec4 rgb(unsigned hex, float alpha = 1.0f) {
  return ImVec4(static_cast<float>((hex >> 16) & 0xFF) / 255.0f,
                static_cast<float>((hex >> 8) & 0xFF) / 255.0f,
                static_cast<float>(hex & 0xFF) / 255.0f, alpha);
}

bool fileExists(const std::string& path) {
  // The error_code overload reports a failure instead of throwing, so an unreadable path simply
  // counts as missing.
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

float scale = 1.0f;

// Positional initialiser, so the entries follow Palette's member order; setAccent later overwrites
// the accent pair.
Palette palette = {
    rgb(0x0A0C13),        rgb(0x0E1019),        rgb(0x1A1E30, 0.55f), rgb(0x22273B, 0.62f),
    rgb(0x2C3250, 0.78f), rgb(0xFFFFFF, 0.10f), rgb(0xE9EBF4),        rgb(0x8D93AD),
    rgb(0x5A6080),        rgb(0x8B5CF6),        rgb(0x22D3EE),        rgb(0x34D399),
    rgb(0xFBBF24),        rgb(0xF87171),
};

const std::array<Accent, 6> accents = {{
    {"Violet", rgb(0x8B5CF6), rgb(0x22D3EE)},
    {"Ocean", rgb(0x3B82F6), rgb(0x2DD4BF)},
    {"Ember", rgb(0xF97316), rgb(0xF43F5E)},
    {"Mint", rgb(0x10B981), rgb(0x84CC16)},
    {"Rose", rgb(0xEC4899), rgb(0xA855F7)},
    {"Gold", rgb(0xEAB308), rgb(0xF97316)},
}};

Fonts fonts;

const ImWchar* glyphRanges() {
  // Pairs of first and last code point, closed by 0; static because the font atlas keeps the
  // pointer and reads it when it builds.
  static const ImWchar ranges[] = {
      0x0020, 0x00FF,  // Basic Latin, Latin-1 Supplement
      0x2026, 0x2026,  // … for shortened names
      0x2500, 0x257F,  // box drawing (console rules)
      0,
  };
  return ranges;
}

void setAccent(int index) {
  // Out-of-range indices pick the nearest preset: -3 gives 0 and 9 gives 5.
  const Accent& preset = accents[static_cast<size_t>(std::clamp(index, 0, 5))];
  palette.accent = preset.accent;
  palette.accent2 = preset.accent2;
  applyStyle();
}

void applyStyle() {
  ImGuiStyle& style = ImGui::GetStyle();
  // Starting from the default style on every call keeps repeated calls, after a scale or accent
  // change, from stacking on earlier values.
  style = ImGuiStyle();
  ImGui::StyleColorsDark(&style);
  const float s = scale;
  style.WindowPadding = ImVec2(0, 0);
  style.WindowRounding = 14 * s;
  style.WindowBorderSize = 0;
  style.ChildRounding = 12 * s;
  style.ChildBorderSize = 0;
  style.PopupRounding = 10 * s;
  style.PopupBorderSize = 1;
  style.FramePadding = ImVec2(12 * s, 9 * s);
  style.FrameRounding = 9 * s;
  style.FrameBorderSize = 0;
  style.ItemSpacing = ImVec2(10 * s, 10 * s);
  style.ItemInnerSpacing = ImVec2(8 * s, 6 * s);
  style.ScrollbarSize = 10 * s;
  style.ScrollbarRounding = 10 * s;
  style.GrabMinSize = 10 * s;
  style.GrabRounding = 8 * s;
  style.SelectableTextAlign = ImVec2(0, 0.5f);

  const Palette& p = palette;
  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = p.text;
  c[ImGuiCol_TextDisabled] = p.textFaint;
  c[ImGuiCol_WindowBg] = p.bg0;
  c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_PopupBg] = rgb(0x1B1F30, 0.98f);
  c[ImGuiCol_Border] = p.veil;
  c[ImGuiCol_FrameBg] = p.panel2;
  c[ImGuiCol_FrameBgHovered] = p.line;
  c[ImGuiCol_FrameBgActive] = p.line;
  c[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_ScrollbarGrab] = p.line;
  c[ImGuiCol_ScrollbarGrabHovered] = lighten(p.line, 0.1f);
  c[ImGuiCol_ScrollbarGrabActive] = p.accent;
  c[ImGuiCol_CheckMark] = p.accent;
  c[ImGuiCol_SliderGrab] = p.accent;
  c[ImGuiCol_SliderGrabActive] = p.accent2;
  c[ImGuiCol_Button] = p.panel2;
  c[ImGuiCol_ButtonHovered] = p.line;
  c[ImGuiCol_ButtonActive] = p.accent;
  c[ImGuiCol_Header] = mix(p.panel2, p.accent, 0.25f);
  c[ImGuiCol_HeaderHovered] = p.line;
  c[ImGuiCol_HeaderActive] = mix(p.panel2, p.accent, 0.4f);
  c[ImGuiCol_Separator] = p.veil;
  c[ImGuiCol_TextSelectedBg] = ImVec4(p.accent.x, p.accent.y, p.accent.z, 0.35f);
  c[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 0.5f);
}

ImFont* loadFont(const std::string& path, float pixelSize, const std::string& fallback) {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  // A missing or empty path falls back to the library's built-in font at the requested size, with
  // no fallback merge.
  if (!fileExists(path)) {
    ImFontConfig config;
    config.SizePixels = pixelSize;
    return atlas->AddFontDefault(&config);
  }
  ImFontConfig config;
  config.OversampleH = 2;
  config.OversampleV = 2;
  ImFont* font = atlas->AddFontFromFileTTF(path.c_str(), pixelSize, &config, glyphRanges());
  // Glyphs the main file lacks (Open Sans has no box drawing) come from the
  // fallback file; merging never replaces a glyph the main file has.
  if (font && fileExists(fallback) && fallback != path) {
    ImFontConfig merge;
    merge.OversampleH = 2;
    merge.OversampleV = 2;
    merge.MergeMode = true;
    atlas->AddFontFromFileTTF(fallback.c_str(), pixelSize, &merge, glyphRanges());
  }
  return font;
}

void loadFonts(const FontFiles& files) {
  const float s = scale;
  // Each size is multiplied by scale at load time, so a scale change needs the fonts loaded again
  // to match.
  fonts.body = loadFont(files.regular, 16 * s, files.fallback);
  fonts.small = loadFont(files.regular, 13.5f * s, files.fallback);
  fonts.semibold = loadFont(files.semibold, 16 * s, files.fallback);
  fonts.title = loadFont(files.semibold, 24 * s, files.fallback);
  fonts.display = loadFont(files.bold, 42 * s, files.fallback);
  fonts.hero = loadFont(files.bold, 76 * s, files.fallback);
  fonts.mono = loadFont(files.mono, 14 * s, files.fallback);
}

ImVec4 mix(const ImVec4& a, const ImVec4& b, float t) {
  // Plain linear blend with no clamp: t 0 gives a, 1 gives b, and 0.25 lands a quarter of the way.
  return ImVec4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                a.w + (b.w - a.w) * t);
}

ImVec4 lighten(const ImVec4& c, float t) {
  // Moves each colour channel toward 1 by fraction t and keeps alpha: a red of 0.2 with t 0.1
  // becomes 0.28.
  return ImVec4(c.x + (1 - c.x) * t, c.y + (1 - c.y) * t, c.z + (1 - c.z) * t, c.w);
}

ImU32 colorU32(const ImVec4& c, float alphaFactor) {
  ImVec4 v = c;
  v.w *= alphaFactor;
  // With a context, the style's Alpha also scales the result, so colours fade with a pushed Alpha;
  // without one, only alphaFactor applies.
  if (ImGui::GetCurrentContext()) v.w *= ImGui::GetStyle().Alpha;
  return ImGui::ColorConvertFloat4ToU32(v);
}

ImU32 hsv(float h, float s, float v, float a) {
  float r, g, b;
  // Subtracting the floor wraps any hue into [0,1): 1.12 becomes 0.12 and -0.25 becomes 0.75.
  ImGui::ColorConvertHSVtoRGB(h - std::floor(h), s, v, r, g, b);
  return colorU32(ImVec4(r, g, b, a));
}

ImU32 styled(ImU32 color) {
  // Without a context the colour comes back unchanged; with one, the library applies the style's
  // Alpha.
  return ImGui::GetCurrentContext() ? ImGui::GetColorU32(color) : color;
}

}  // namespace ui
