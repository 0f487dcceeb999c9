/*
 * Tests the kit's widgets in two ways. Pure helpers (hue, art style, slider snapping, progress
 * fill) are checked against tables of inputs and results. Interactive widgets are drawn at fixed
 * screen positions inside Headless frames and clicked there. animValue reads the eased animation
 * value stored under a widget's ImGui id, or under hoverKey or pressKey of that id, which shows
 * whether the widget reacted.
 */
#include "uikit/widgets.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <string>

#include "headless.h"
#include "uikit/icons.h"

namespace {

using uitest::animValue;
using uitest::Headless;

// The hue is the name's hash modulo 360, scaled into 0..1, and the hash is case-sensitive. The
// letter is the first byte upper-cased, "?" for an empty name, a digit as it is, and a byte above
// ASCII returned alone rather than as a whole character.
TEST(Widgets, AvatarHueAndLetter) {
  // FNV-1a 32-bit of "" is the offset basis 0x811C9DC5, of "a" 0xE40C292C.
  EXPECT_FLOAT_EQ(ui::avatarHue(""), static_cast<float>(0x811C9DC5u % 360) / 360.0f);
  EXPECT_FLOAT_EQ(ui::avatarHue("a"), static_cast<float>(0xE40C292Cu % 360) / 360.0f);
  EXPECT_EQ(ui::avatarHue("Steve"), ui::avatarHue("Steve"));
  EXPECT_NE(ui::avatarHue("Steve"), ui::avatarHue("steve"));

  const struct {
    const char* name;
    const char* letter;
  } rows[] = {{"", "?"}, {"steve", "S"}, {"Alex", "A"}, {"1up", "1"}, {"\xC3\xA9lan", "\xC3"}};
  for (const auto& r : rows) EXPECT_EQ(ui::avatarLetter(r.name), r.letter) << r.name;
}

// The index picks one of eight rows by a non-negative modulo: 12 gives 4, -1 and -9 give 7, -8
// gives 0, and INT_MAX and INT_MIN give 7 and 0 without overflow. Each row fixes both hues and the
// glyph.
TEST(Widgets, InstanceArtMapping) {
  const struct {
    int index, row;
    float hue0, hue1;
    int glyph;
  } rows[] = {
      {0, 0, 0.73f, 0.52f, 0},       {5, 5, 0.13f, 0.05f, 1},       {-1, 7, 0.00f, 0.88f, 3},
      {12, 4, 0.92f, 0.78f, 0},      {-8, 0, 0.73f, 0.52f, 0},      {-9, 7, 0.00f, 0.88f, 3},
      {INT_MAX, 7, 0.00f, 0.88f, 3}, {INT_MIN, 0, 0.73f, 0.52f, 0},
  };
  for (const auto& r : rows) {
    const ui::ArtStyle art = ui::artStyle(r.index);
    EXPECT_EQ(art.row, r.row) << r.index;
    EXPECT_FLOAT_EQ(art.hue0, r.hue0) << r.index;
    EXPECT_FLOAT_EQ(art.hue1, r.hue1) << r.index;
    EXPECT_EQ(art.glyph, r.glyph) << r.index;
  }
}

TEST(Widgets, SliderValueSnapsToStep) {
  for (int i = 0; i <= 1000; ++i) {
    const int v = ui::sliderValueAt(i / 1000.0f, 512, 65536, 512);
    ASSERT_EQ(v % 512, 0) << "t " << i / 1000.0f;
    ASSERT_GE(v, 512);
    ASSERT_LE(v, 65536);
  }
  // Worked case: t 0.2 over 0..10 is 2 units, half a step of 4, so n = 0.5 rounds to 1 and yields
  // 4. A t below 0 or above 1 clamps, and the empty range 5..5 returns 5.
  const struct {
    float t;
    int min, max, step, value;
  } rows[] = {
      {0.0f, 512, 65536, 512, 512}, {1.0f, 512, 65536, 512, 65536},
      {0.2f, 0, 10, 4, 4},   // n = 0.5 rounds away from zero
      {1.0f, 0, 10, 4, 10},  // 12 is clamped to the maximum
      {-0.5f, 0, 10, 1, 0},         {7.0f, 0, 10, 1, 10},
      {0.5f, 5, 5, 1, 5},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(ui::sliderValueAt(r.t, r.min, r.max, r.step), r.value)
        << r.t << " in " << r.min << ".." << r.max << " step " << r.step;
  }
}

// The fill is width times fraction, clamped to the width, so 2.0 gives 300. A tiny fill (0.3 at
// 0.001) is dropped, while a small one (3 at 0.01) is raised to the bar's height of 6.
TEST(Widgets, ProgressFillWidth) {
  const struct {
    float width, height, fraction, fill;
  } rows[] = {
      {300, 6, 0.0005f, 0},                      // only the track
      {300, 6, 0.001f, 0},  {300, 6, 0.01f, 6},  // never narrower than a circle
      {300, 6, 0.5f, 150},  {300, 6, 2.0f, 300},
  };
  for (const auto& r : rows) {
    EXPECT_FLOAT_EQ(ui::progressFillWidth(r.width, r.height, r.fraction), r.fill) << r.fraction;
  }
}

// Automatic width is 34, plus the visible text measured at 16 px in the semibold font, plus 16 for
// an icon alone or 24 for an icon with text; height is always 40. The part after "##" is only the
// id and adds no width.
TEST(Widgets, ButtonAutomaticSize) {
  Headless ui;
  const struct {
    const char* label;
    int icon;
    bool withText;
  } rows[] = {{"##only", 0, false},
              {"##icon", ui::IconPlus, false},
              {"Go##x", 0, true},
              {"Go##y", ui::IconPlay, true}};
  for (const auto& r : rows) {
    ImVec2 size;
    float textWidth = 0;
    ui.frame([&] {
      ui::button(r.label, ImVec2(0, 0), ui::ButtonPrimary, r.icon);
      size = ImGui::GetItemRectSize();
      if (r.withText) textWidth = ui::fonts.semibold->CalcTextSizeA(16, FLT_MAX, 0, "Go").x;
    });
    const float iconWidth = r.icon ? (r.withText ? 24.0f : 16.0f) : 0.0f;
    EXPECT_FLOAT_EQ(size.x, 34 + textWidth + iconWidth) << r.label;
    EXPECT_FLOAT_EQ(size.y, 40) << r.label;
  }
}

// The button covers 100..220 × 100..140, so (150, 120) is inside and (400, 400) is outside.
// Passing true as the last argument disables the button, and then neither the hover nor the press
// animation leaves 0.
TEST(Widgets, ButtonClicksOnceAndDisabledNever) {
  Headless ui;
  ImGuiID id = 0;
  auto enabled = [&] {
    ImGui::SetCursorScreenPos(ImVec2(100, 100));
    id = ImGui::GetID("Go");
    const bool clicked = ui::button("Go", ImVec2(120, 40));
    EXPECT_TRUE(ImGui::GetCurrentContext()->LastItemData.InFlags & ImGuiItemFlags_NoNav)
        << "kit widgets are not navigation targets";
    return clicked;
  };
  EXPECT_EQ(ui.click(ImVec2(150, 120), enabled), 1);
  EXPECT_GT(animValue(ui::hoverKey(id)), 0.0f) << "hover eases in";
  EXPECT_EQ(ui.click(ImVec2(400, 400), enabled), 0) << "a click outside";

  auto disabled = [&] {
    ImGui::SetCursorScreenPos(ImVec2(100, 200));
    id = ImGui::GetID("Off");
    return ui::button("Off", ImVec2(120, 40), ui::ButtonPrimary, 0, true);
  };
  EXPECT_EQ(ui.click(ImVec2(150, 220), disabled), 0);
  EXPECT_EQ(animValue(ui::hoverKey(id)), 0.0f) << "a disabled button does not react to hover";
  EXPECT_EQ(animValue(ui::pressKey(id)), 0.0f);
}

TEST(Widgets, SliderDragSteps) {
  Headless ui;
  int memory = 4096;
  int changes = 0;
  auto draw = [&] {
    ImGui::SetCursorScreenPos(ImVec2(100, 200));
    if (ui::sliderInt("##memory", memory, 512, 65536, 512, 420)) ++changes;
    return false;
  };
  // The track runs from x 110 to 510.
  ui.moveMouse(ImVec2(310, 214));
  ui.frame(draw);
  ui.mouseDown();
  ui.frame(draw);
  // (310 - 110) / 400 gives t = 0.5 of a 127-step range, which is 63.5 steps, rounded up to 64
  // steps above 512.
  EXPECT_EQ(memory, 512 + 512 * 64);  // t 0.5: 63.5 steps round up
  EXPECT_EQ(changes, 1);
  ui.moveMouse(ImVec2(900, 214));
  ui.frame(draw);
  EXPECT_EQ(memory, 65536) << "dragging past the end stops at the maximum";
  ui.frame(draw);
  // A frame with the value already at the maximum must return false, so the count stays at 2.
  EXPECT_EQ(changes, 2) << "an unchanged value is not reported";
  ui.mouseUp();
  ui.frame(draw);

  int same = 5;
  ImGuiID id = 0;
  auto flat = [&] {
    ImGui::SetCursorScreenPos(ImVec2(100, 300));
    id = ImGui::GetID("##same");
    return ui::sliderInt("##same", same, 5, 5, 1, 200);
  };
  // With min equal to max the click changes nothing, and the fill animation under the slider's id
  // stays 0.
  EXPECT_EQ(ui.click(ImVec2(250, 314), flat), 0);
  EXPECT_EQ(same, 5);
  EXPECT_EQ(animValue(id), 0.0f) << "an empty range keeps the fill at 0";
}

TEST(Widgets, SegmentedReportsOnlyChanges) {
  Headless ui;
  static const char* const kLabels[] = {"One", "Two", "Three"};
  int selected = 1;
  auto draw = [&] {
    ImGui::SetCursorScreenPos(ImVec2(100, 300));
    const bool changed = ui::segmented("##seg", kLabels, 3, selected, 300);
    EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, 36) << "one row of 36 is laid out";
    return changed;
  };
  // Three segments share the width of 300, 100 each starting at x 100. So x 250 hits the second
  // segment, 350 the third and 150 the first; only a click on a different segment returns true.
  EXPECT_EQ(ui.click(ImVec2(250, 318), draw), 0) << "the selected segment";
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(ui.click(ImVec2(350, 318), draw), 1);
  EXPECT_EQ(selected, 2);
  EXPECT_EQ(ui.click(ImVec2(150, 318), draw), 1);
  EXPECT_EQ(selected, 0);
}

TEST(Widgets, ToggleFlipsOnClick) {
  Headless ui;
  bool value = false;
  ImGuiID id = 0;
  auto draw = [&] {
    ImGui::SetCursorScreenPos(ImVec2(100, 400));
    id = ImGui::GetID("##t");
    return ui::toggle("##t", value);
  };
  EXPECT_EQ(ui.click(ImVec2(121, 412), draw), 1);
  EXPECT_TRUE(value);
  // Right after the click the knob's animation sits between its two ends, so the knob eases rather
  // than jumping.
  EXPECT_GT(animValue(id), 0.0f);
  EXPECT_LT(animValue(id), 1.0f) << "the knob is on its way";
  EXPECT_EQ(ui.click(ImVec2(121, 412), draw), 1);
  EXPECT_FALSE(value);
}

TEST(Widgets, TextFieldEditsAGrowingString) {
  Headless ui;
  std::string text;
  int changes = 0;
  auto draw = [&] {
    ImGui::SetCursorScreenPos(ImVec2(100, 500));
    if (ui::textField("##name", text, "Name", 300)) ++changes;
    return false;
  };
  // The click focuses the field; characters queued in ImGui's IO are taken in by the next frame,
  // which reports one change.
  ui.click(ImVec2(200, 515), draw);
  ImGui::GetIO().AddInputCharactersUTF8("abc");
  ui.frame(draw);
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(changes, 1);
  // Far past the string's first capacity, so the resize callback must grow it.
  const std::string more(200, 'x');
  ImGui::GetIO().AddInputCharactersUTF8(more.c_str());
  ui.frame(draw);
  EXPECT_EQ(text, "abc" + more);
}

TEST(Widgets, GradientRectInterpolatesAlphaToo) {
  Headless ui;
  const ImU32 red = IM_COL32(255, 0, 0, 255), clearBlue = IM_COL32(0, 0, 255, 0);
  for (bool vertical : {false, true}) {
    ui.frame([&] {
      ImDrawList* dl = ImGui::GetWindowDrawList();
      const int start = dl->VtxBuffer.Size;
      ui::gradientRect(dl, ImVec2(0, 0), ImVec2(100, 10), red, clearBlue, 0, vertical);
      ASSERT_GT(dl->VtxBuffer.Size, start);
      // Every vertex the call added must carry the start color on the start edge and the end color
      // elsewhere, alpha included, so transparency is not taken from only one end.
      for (int i = start; i < dl->VtxBuffer.Size; ++i) {
        const ImDrawVert& v = dl->VtxBuffer[i];
        const bool atStart = vertical ? v.pos.y == 0 : v.pos.x == 0;
        EXPECT_EQ(v.col, atStart ? red : clearBlue) << "vertex at " << v.pos.x << "," << v.pos.y;
      }
    });
  }
}

}  // namespace
