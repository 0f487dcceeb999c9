// The item probe on the library's own hooks: what a recorder sees of the
// kit's and the library's widgets in one frame, and that nothing is seen
// without one.
#include "uikit/probe.h"

#include <gtest/gtest.h>

#include <string>

#include "headless.h"
#include "uikit/widgets.h"

namespace {

// Returns the first item whose label equals the whole submitted string, including any "##" part,
// or null if none matches; the caller checks for null before using the result.
const ui::probe::Item* labelled(const std::vector<ui::probe::Item>& items, const std::string& label) {
  for (const ui::probe::Item& item : items)
    if (item.label == label) return &item;
  return nullptr;
}

// Submits the kit's widgets and two bare library buttons in one frame. One bare button sits inside
// a disabled block and one under a pushed ID, so the recorder's disabled flag and ID stack can be
// checked against plain library calls. `on` and `choice` are taken by reference because the toggle
// and the segmented control show their checked state from them.
void drawWidgets(bool& on, int& choice) {
  ui::button("Go##go", ImVec2(100, 40));
  ui::button("Wait##wait", ImVec2(100, 40), ui::ButtonPrimary, 0, true);
  ui::iconButton("##close", 12, 30);
  ui::toggle("##switch", on);
  static const char* const kChoices[] = {"Vanilla", "Fabric"};
  ui::segmented("##loader", kChoices, 2, choice, 200);
  int value = 3;
  ui::sliderInt("##slide", value, 0, 10, 1, 200);
  std::string text;
  ui::textField("##field", text, "hint", 200);
  ImGui::BeginDisabled();
  ImGui::InvisibleButton("##inert", ImVec2(20, 20));
  ImGui::EndDisabled();
  ImGui::PushID("abc123");
  ImGui::InvisibleButton("##card", ImVec2(20, 20));
  ImGui::PopID();
}

TEST(Probe, RecordsLabelsStatesAndPlaces) {
  uitest::Headless headless;
  ui::probe::Recorder recorder;
  // Installed on the context the headless harness made current, before the frame that is to be
  // recorded.
  recorder.install(ImGui::GetCurrentContext());
  bool on = true;
  int choice = 1;
  headless.frame([&] { drawWidgets(on, choice); });
  // take() hands over the items recorded during the frame; the hooks are uninstalled only after
  // that.
  const std::vector<ui::probe::Item> items = recorder.take();
  recorder.uninstall();

  struct Row {
    const char* label;
    bool disabled, checked;
  };
  // Wait was drawn with the trailing true argument and ##inert inside BeginDisabled, so both are
  // disabled. ##switch is checked because `on` is true, and "Fabric" is checked because `choice`
  // is 1.
  const Row rows[] = {
      {"Go##go", false, false},     {"Wait##wait", true, false}, {"##close", false, false},
      {"##switch", false, true},    {"Vanilla", false, false},   {"Fabric", false, true},
      {"##slide", false, false},    {"##field", false, false},   {"##inert", true, false},
      {"##card", false, false},
  };
  for (const Row& row : rows) {
    const ui::probe::Item* item = labelled(items, row.label);
    ASSERT_NE(item, nullptr) << row.label;
    EXPECT_EQ(item->disabled(), row.disabled) << row.label;
    EXPECT_EQ((item->status & ImGuiItemStatusFlags_Checked) != 0, row.checked) << row.label;
    // Every widget was submitted inside the harness's window, whose name is "##host".
    EXPECT_EQ(item->window, "##host") << row.label;
    EXPECT_FALSE(item->isWindow) << row.label;
  }
  const ui::probe::Item* go = labelled(items, "Go##go");
  EXPECT_EQ(go->rect.GetWidth(), 100);
  EXPECT_EQ(go->rect.GetHeight(), 40);
  // order follows submission: the Go button is drawn first and the card last.
  EXPECT_LT(go->order, labelled(items, "##card")->order) << "submission order";
  // The host window is recorded as an item of its own, marked by isWindow.
  const ui::probe::Item* host = labelled(items, "##host");
  ASSERT_NE(host, nullptr);
  EXPECT_TRUE(host->isWindow);

  // The card was pushed under its key: the stack's last seed is that key's
  // hash on the window's own.
  const ui::probe::Item* card = labelled(items, "##card");
  // Both the window's seed and the pushed key's seed must be on the stack for the comparison
  // below.
  ASSERT_GE(card->stack.size(), 2u);
  EXPECT_EQ(card->stack.back(), ImHashStr("abc123", 0, card->stack[card->stack.size() - 2]));
  // The item's ID is its own label hashed on the top seed of that stack.
  EXPECT_EQ(card->id, ImHashStr("##card", 0, card->stack.back()));
}

TEST(Probe, ProgramsWithoutARecorderKeepTheHooksOff) {
  uitest::Headless headless;
  // A fresh context starts with the item hooks off, so the frame below never calls them.
  EXPECT_FALSE(ImGui::GetCurrentContext()->TestEngineHookItems);
  bool on = false;
  int choice = 0;
  headless.frame([&] { drawWidgets(on, choice); });  // the hooks are never reached

  ui::probe::Recorder recorder;
  recorder.install(ImGui::GetCurrentContext());
  // install sets the context flag, and uninstall clears it again.
  EXPECT_TRUE(ImGui::GetCurrentContext()->TestEngineHookItems);
  recorder.uninstall();
  EXPECT_FALSE(ImGui::GetCurrentContext()->TestEngineHookItems);
  // After uninstall a whole frame records nothing, so take() comes back empty.
  headless.frame([&] { drawWidgets(on, choice); });
  EXPECT_TRUE(recorder.take().empty());
}

}  // namespace
