/*
 * Checks the theme. It covers the colour helpers, clamping of the accent index and how the accent
 * feeds the style colours, scaling of style sizes, and font loading. Palette, style, scale and
 * fonts are global, so tests that change them set them back. The font tests use fonts installed on
 * the machine through `platform::fontFile` and skip the test when none are found.
 */
#include "uikit/theme.h"

#include <gtest/gtest.h>

#include <string>

#include "headless.h"
#include "platform/fonts.h"

namespace {

void expectColor(const ImVec4& actual, const ImVec4& expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-5) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-5) << what;
  EXPECT_NEAR(actual.w, expected.w, 1e-5) << what;
}

// Splits 0xRRGGBB into the red, green and blue channels as floats from 0 to 1, with alpha given
// separately.
ImVec4 hex(unsigned v, float a = 1) {
  return ImVec4(((v >> 16) & 0xFF) / 255.0f, ((v >> 8) & 0xFF) / 255.0f, (v & 0xFF) / 255.0f, a);
}

TEST(Theme, ColourHelpers) {
  const ImVec4 a(0.2f, 0.4f, 0.6f, 0.5f), b(1, 0, 0.6f, 1);
  // `mix` is linear, a + (b − a) · t: red 0.2 + 0.8 × 0.5 = 0.6. At t = 1.5 it extrapolates to 0.2
  // + 0.8 × 1.5 = 1.4.
  expectColor(ui::mix(a, b, 0.5f), ImVec4(0.6f, 0.2f, 0.6f, 0.75f), "mix halfway");
  expectColor(ui::mix(a, b, 1.5f), ImVec4(1.4f, -0.2f, 0.6f, 1.25f), "mix is not clamped");
  // `lighten` moves each colour channel toward 1 by the factor, 0.2 → 0.6, and leaves alpha alone.
  expectColor(ui::lighten(a, 0.5f), ImVec4(0.6f, 0.7f, 0.8f, 0.5f), "lighten keeps alpha");

  struct Row {
    const char* name;
    ImVec4 color;
    float factor;
    ImU32 packed;
  };
  // Packed colours keep red in the low byte and alpha in the high byte. 0.5 × 255 = 127.5 rounds
  // to 0x80, and values outside 0 to 1 are clamped.
  const Row rows[] = {
      {"red is the low byte", ImVec4(1, 0, 0, 1), 1, 0xFF0000FFu},
      {"alpha factor multiplies", ImVec4(0, 0, 1, 1), 0.5f, 0x80FF0000u},
      {"channels round", ImVec4(0.5f, 0.5f, 0.5f, 1), 1, 0xFF808080u},
      {"channels clamp", ImVec4(2, -1, 0, 3), 1, 0xFF0000FFu},
  };
  for (const Row& r : rows) EXPECT_EQ(ui::colorU32(r.color, r.factor), r.packed) << r.name;

  // Hues wrap into [0, 1): 1.25 and -0.75 are the same hue as 0.25.
  EXPECT_EQ(ui::hsv(1.25f, 1, 1, 1), ui::hsv(0.25f, 1, 1, 1));
  EXPECT_EQ(ui::hsv(-0.75f, 1, 1, 1), ui::hsv(0.25f, 1, 1, 1));
  // Hue 0 is full red in the low byte, and alpha 0.5 packs to 0x80.
  EXPECT_EQ(ui::hsv(0, 1, 1, 0.5f), 0x800000FFu);
}

// A negative index clamps to the first preset. Both 5 and 9 give the same preset, the last one.
TEST(Theme, AccentIndexIsClamped) {
  uitest::Headless ui;
  const struct {
    int index;
    const char* preset;
  } rows[] = {{-3, "Violet"}, {0, "Violet"}, {2, "Ember"}, {5, "Gold"}, {9, "Gold"}};
  for (const auto& r : rows) {
    ui::setAccent(r.index);
    bool found = false;
    // Presets are matched by name, and both accent colours in the palette must equal that
    // preset's.
    for (const ui::Accent& a : ui::accents) {
      if (std::string(a.name) == r.preset) {
        expectColor(ui::palette.accent, a.accent, r.preset);
        expectColor(ui::palette.accent2, a.accent2, r.preset);
        found = true;
      }
    }
    EXPECT_TRUE(found) << r.preset;
  }
}

TEST(Theme, StyleFollowsAccent) {
  uitest::Headless ui;
  ui::setAccent(2);
  const ImVec4* c = ImGui::GetStyle().Colors;
  expectColor(c[ImGuiCol_ButtonActive], hex(0xF97316), "button active");
  expectColor(c[ImGuiCol_CheckMark], hex(0xF97316), "check mark");
  expectColor(c[ImGuiCol_SliderGrab], hex(0xF97316), "slider grab");
  expectColor(c[ImGuiCol_SliderGrabActive], hex(0xF43F5E), "slider grab active");
  // The header colour is a blend of a translucent base and the accent, a quarter of the way toward
  // the accent.
  expectColor(c[ImGuiCol_Header], ui::mix(hex(0x22273B, 0.62f), hex(0xF97316), 0.25f), "header");
  expectColor(c[ImGuiCol_TextSelectedBg], hex(0xF97316, 0.35f), "selection");
  // Puts back the default accent, because palette and style are global and later tests build on
  // them.
  ui::setAccent(0);
}

// At scale 1.5, frame padding of 12 × 9 becomes 18 × 13.5 and window rounding of 14 becomes 21,
// while border sizes stay the same. Alpha returning to 1 shows that `applyStyle` rewrites the
// whole style.
TEST(Theme, StyleSizesFollowScale) {
  uitest::Headless ui;
  ui::scale = 1.5f;
  ImGui::GetStyle().Alpha = 0.3f;  // a stray change is replaced, not kept
  ui::applyStyle();
  const ImGuiStyle& style = ImGui::GetStyle();
  EXPECT_FLOAT_EQ(style.FramePadding.x, 18);
  EXPECT_FLOAT_EQ(style.FramePadding.y, 13.5f);
  EXPECT_FLOAT_EQ(style.WindowRounding, 21);
  EXPECT_FLOAT_EQ(style.PopupBorderSize, 1);  // not scaled
  EXPECT_FLOAT_EQ(style.Alpha, 1);
  // Scale is global, so it is reset for the tests that follow.
  ui::scale = 1.0f;
}

TEST(Theme, MissingFontFileGivesBuiltInFontAtItsSize) {
  const std::string regular = platform::fontFile(platform::FontFace::Regular).string();
  if (regular.empty()) GTEST_SKIP() << "no packaged font installed";
  uitest::Headless ui;
  // Clearing the atlas removes the fonts `Headless` loaded, so the check that body is `Fonts[0]`
  // depends on this load alone.
  ImGui::GetIO().Fonts->Clear();
  ui::FontFiles files;
  files.regular = files.semibold = files.bold = regular;
  files.mono = "/nonexistent/consola.ttf";
  ui::loadFonts(files);
  ASSERT_TRUE(ImGui::GetIO().Fonts->Build());
  // The missing mono file falls back to the library's built-in font at 14 pixels, while body still
  // uses the given file at 16.
  EXPECT_FLOAT_EQ(ui::fonts.mono->FontSize, 14);
  EXPECT_NE(std::string(ui::fonts.mono->GetDebugName()).find("ProggyClean"), std::string::npos);
  EXPECT_FLOAT_EQ(ui::fonts.body->FontSize, 16);
  EXPECT_EQ(std::string(ui::fonts.body->GetDebugName()).find("ProggyClean"), std::string::npos);
  EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0], ui::fonts.body) << "body is the default font";
}

// Open Sans has no box drawing: list rules and console separators showed "?".
TEST(Theme, FontsCoverEllipsisAndBoxDrawing) {
  ui::FontFiles files;
  files.regular = platform::fontFile(platform::FontFace::Regular).string();
  files.semibold = platform::fontFile(platform::FontFace::Semibold).string();
  files.bold = platform::fontFile(platform::FontFace::Bold).string();
  files.mono = platform::fontFile(platform::FontFace::Mono).string();
  files.fallback = platform::fontFile(platform::FontFace::Fallback).string();
  // Both the regular and fallback files are needed, because the fallback font is what provides
  // these glyphs.
  if (files.regular.empty() || files.fallback.empty()) GTEST_SKIP() << "no packaged font installed";
  uitest::Headless ui;
  ImGui::GetIO().Fonts->Clear();
  ui::loadFonts(files);
  ASSERT_TRUE(ImGui::GetIO().Fonts->Build());
  for (ImFont* font : {ui::fonts.body, ui::fonts.semibold, ui::fonts.hero, ui::fonts.mono}) {
    // The three code points are the horizontal ellipsis, the light horizontal box-drawing line and
    // e with an acute accent. `FindGlyphNoFallback` returns null for a missing glyph instead of
    // the substitute glyph.
    for (ImWchar c : {ImWchar(0x2026), ImWchar(0x2500), ImWchar(0x00E9)}) {
      EXPECT_NE(font->FindGlyphNoFallback(c), nullptr)
          << font->GetDebugName() << " lacks U+" << std::hex << c;
    }
  }
}

}  // namespace
