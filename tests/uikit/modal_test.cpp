#include "uikit/modal.h"

#include <gtest/gtest.h>

#include <string>

#include "headless.h"
#include "uikit/widgets.h"

namespace {

using uitest::Headless;

constexpr ImVec2 kSize(400, 200);  // centred in 1280 × 800: x 440..840, y 300..500

// One dialog with a close button, drawn by the closing sequence.
struct Dialog {
  ui::ModalState state;
  int closeClicks = 0;
  bool visible = false;

  void draw() {
    visible = ui::beginModal(state, "##dialog", kSize);
    if (!visible) return;
    const bool open = state.open;
    ImGui::TextUnformatted("Delete instance?");
    if (ui::button("Close", ImVec2(120, 40))) {
      ++closeClicks;
      state.open = false;
    }
    ui::endModal(open);
  }
};

TEST(Modal, FadesInAndOut) {
  Headless ui;
  Dialog d;
  ui.frame({}, [&] { d.draw(); });
  EXPECT_FALSE(d.visible) << "closed and never opened";

  d.state.open = true;
  float last = 0;
  for (int i = 0; i < 5; ++i) {
    ui.frame({}, [&] { d.draw(); });
    EXPECT_TRUE(d.visible);
    EXPECT_GT(d.state.anim, last) << "rises while opening";
    last = d.state.anim;
  }
  EXPECT_LT(last, 1.0f);
  for (int i = 0; i < 60; ++i) ui.frame({}, [&] { d.draw(); });
  EXPECT_EQ(d.state.anim, 1.0f);

  d.state.open = false;
  int closingFrames = 0;
  for (int i = 0; i < 60; ++i) {
    ui.frame({}, [&] { d.draw(); });
    if (!d.visible) break;
    ++closingFrames;
    EXPECT_TRUE(ImGui::GetCurrentContext()->DisabledStackSize == 0) << "block ended";
  }
  EXPECT_FALSE(d.visible);
  EXPECT_LT(d.state.anim, 0.02f);
  EXPECT_GT(closingFrames, 3) << "still drawn, fading, for a few frames";
  EXPECT_LT(closingFrames, 20) << "closing is faster than opening";
}

TEST(Modal, ReduceMotionShowsAndHidesAtOnce) {
  Headless ui;
  ui.reduceMotion = true;
  Dialog d;
  ui.frame({}, [&] { d.draw(); });
  d.state.open = true;
  ui.frame({}, [&] { d.draw(); });
  EXPECT_EQ(d.state.anim, 1.0f);
  d.state.open = false;
  ui.frame({}, [&] { d.draw(); });
  EXPECT_FALSE(d.visible);
}

TEST(Modal, CloseButtonMidContentKeepsStacksBalanced) {
  Headless ui;
  Dialog d;
  d.state.open = true;
  for (int i = 0; i < 40; ++i) ui.frame({}, [&] { d.draw(); });
  // The close button sits at the content's start: window padding (28, 24).
  EXPECT_NO_THROW(ui.click(
      ImVec2(440 + 28 + 60, 300 + 24 + 30 + 20), [&] { return false; }, [&] { d.draw(); }));
  EXPECT_EQ(d.closeClicks, 1);
  EXPECT_FALSE(d.state.open);
  EXPECT_NO_THROW(ui.frame({}, [&] { d.draw(); }));
}

TEST(Modal, UsingTheChangedFlagUnbalancesTheStackAndFails) {
  Headless ui;
  ui::ModalState state{true, 0, false};
  // The wrong sequence: the flag is read after the content cleared it.
  auto wrong = [&] {
    if (!ui::beginModal(state, "##wrong", kSize)) return;
    state.open = false;
    ui::endModal(state.open);
  };
  EXPECT_THROW(ui.frame({}, wrong), uitest::AssertionFailed);
}

TEST(Modal, BackdropTakesClicksMeantForThePage) {
  Headless ui;
  Dialog d;
  d.state.open = true;
  auto page = [] {
    ImGui::SetCursorScreenPos(ImVec2(40, 40));
    return ui::button("Page", ImVec2(120, 40));
  };
  for (int i = 0; i < 40; ++i) ui.frame([&] { page(); }, [&] { d.draw(); });
  EXPECT_EQ(ui.click(ImVec2(80, 60), page, [&] { d.draw(); }), 0);
  d.state.open = false;
  for (int i = 0; i < 40; ++i) ui.frame([&] { page(); }, [&] { d.draw(); });
  EXPECT_EQ(ui.click(ImVec2(80, 60), page, [&] { d.draw(); }), 1) << "once closed";
}

// The backdrop took the style's window rounding and left the corners undimmed.
TEST(Modal, BackdropCoversTheCorners) {
  Headless ui;
  Dialog d;
  d.state.open = true;
  ui.frame({}, [&] { d.draw(); });
  ImGuiWindow* backdrop = ImGui::FindWindowByName("##dialog_bd");
  ASSERT_NE(backdrop, nullptr);
  bool corner = false;
  for (const ImDrawVert& v : backdrop->DrawList->VtxBuffer) {
    if (v.pos.x == 0 && v.pos.y == 0) corner = true;
  }
  EXPECT_TRUE(corner) << "the dimming reaches the viewport's top left corner";
}

// The glass and shadow were clipped to the dialog's inner rectangle.
TEST(Modal, GlassAndShadowAreNotClippedToTheContent) {
  Headless ui;
  Dialog d;
  d.state.open = true;
  for (int i = 0; i < 40; ++i) ui.frame({}, [&] { d.draw(); });
  ImGuiWindow* dialog = ImGui::FindWindowByName("##dialog");
  ASSERT_NE(dialog, nullptr);
  const ImRect whole(dialog->Pos, dialog->Pos + dialog->Size);
  bool found = false;
  for (const ImDrawCmd& cmd : dialog->DrawList->CmdBuffer) {
    if (cmd.ElemCount == 0) continue;
    // The first drawing of the window is the shadow, then the flat glass.
    EXPECT_LE(cmd.ClipRect.x, whole.Min.x - 28);
    EXPECT_LE(cmd.ClipRect.y, whole.Min.y - 28 * 0.6f);
    EXPECT_GE(cmd.ClipRect.z, whole.Max.x + 28);
    EXPECT_GE(cmd.ClipRect.w, whole.Max.y + 28 * 1.2f);
    found = true;
    break;
  }
  EXPECT_TRUE(found);
}

// The position of a window in the display order (back to front); -1 when
// there is none of that name.
int displayIndex(const char* name) {
  ImGuiWindow* w = ImGui::FindWindowByName(name);
  for (int i = 0; w && i < GImGui->Windows.Size; ++i)
    if (GImGui->Windows[i] == w) return i;
  return -1;
}

// A dialog whose content, like the instance editor's, sits in a child
// window: a combo box and a button with a tooltip.
struct PickerDialog {
  ui::ModalState state{true, 0, false};
  std::string chosen = "none";

  void draw() {
    if (!ui::beginModal(state, "##picker", kSize)) return;
    const bool open = state.open;
    ImGui::BeginChild("##body", ImVec2(0, 0));
    ImGui::SetNextItemWidth(200);
    if (ImGui::BeginCombo("##pick", chosen.c_str())) {
      for (const char* entry : {"One", "Two", "Three"})
        if (ImGui::Selectable(entry, chosen == entry)) chosen = entry;
      ImGui::EndCombo();
    }
    ImGui::Button("Icon", ImVec2(80, 40));
    ui::tooltip("Click to change icon");
    ImGui::EndChild();
    ui::endModal(open);
  }
};

// A popup opened from inside the dialog went to the front only on its first,
// hidden frame; then the dialog covered it and took its clicks.
TEST(Modal, PopupsOpenedInsideStayInFrontAndTakeTheClick) {
  Headless ui;
  PickerDialog d;
  for (int i = 0; i < 40; ++i) ui.frame({}, [&] { d.draw(); });
  // The combo is the body's first item, at the dialog's padding (28, 24).
  const ImVec2 combo(440 + 28 + 60, 300 + 24 + ImGui::GetFrameHeight() / 2);
  ui.click(
      combo, [] { return false; }, [&] { d.draw(); });
  for (int i = 0; i < 10; ++i) ui.frame({}, [&] { d.draw(); });

  ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");
  ASSERT_NE(popup, nullptr) << "the combo opened";
  ASSERT_TRUE(popup->Active);
  EXPECT_GT(displayIndex("##picker"), displayIndex("##picker_bd"));
  EXPECT_GT(displayIndex("##Combo_00"), displayIndex("##picker"))
      << "the popup in front of its dialog";

  // The second entry, where the popup lists it, takes the click.
  const ImVec2 two(popup->Pos.x + 40, popup->Pos.y + popup->WindowPadding.y +
                                          1.5f * ImGui::GetTextLineHeightWithSpacing());
  ui.moveMouse(two);
  ui.frame({}, [&] { d.draw(); });
  EXPECT_EQ(GImGui->HoveredWindow, popup) << "the mouse is over the popup, not the dialog";
  ui.click(
      two, [] { return false; }, [&] { d.draw(); });
  EXPECT_EQ(d.chosen, "Two");
  ui.frame({}, [&] { d.draw(); });
  EXPECT_FALSE(popup->Active) << "closed by the choice";
}

TEST(Modal, TooltipsFromInsideAreListedInFront) {
  Headless ui;
  PickerDialog d;
  for (int i = 0; i < 40; ++i) ui.frame({}, [&] { d.draw(); });
  const float buttonY = 300 + 24 + ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y + 20;
  ui.moveMouse(ImVec2(440 + 28 + 40, buttonY));
  for (int i = 0; i < 60; ++i) ui.frame({}, [&] { d.draw(); });
  ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
  ASSERT_NE(tip, nullptr) << "the tooltip showed";
  ASSERT_TRUE(tip->Active);
  EXPECT_GT(displayIndex("##Tooltip_00"), displayIndex("##picker"));
}

// A page window that raises itself every frame before the dialog is drawn
// still ends up behind the backdrop: only the dialog's own popups go over it.
TEST(Modal, DialogStaysInFrontOfEverythingElse) {
  Headless ui;
  PickerDialog d;
  auto page = [] {
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(100, 100));
    ImGui::Begin("##pushy", nullptr, ImGuiWindowFlags_NoSavedSettings);
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImGui::End();
  };
  for (int i = 0; i < 10; ++i) ui.frame(page, [&] { d.draw(); });
  EXPECT_GT(displayIndex("##picker_bd"), displayIndex("##pushy"));
  EXPECT_GT(displayIndex("##picker"), displayIndex("##picker_bd"));
}

}  // namespace
