// The item probe: Dear ImGui's own item hooks (built with
// IMGUI_ENABLE_TEST_ENGINE) reported to a recorder that a test program
// installs on its context. The programs never install one, and without it
// the library skips the hooks on one flag test per item. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "imgui.h"
#include "imgui_internal.h"

namespace ui::probe {

// A status bit of the kit's own, beside the library's: the kit drew the item
// disabled without a disabled block (a button given disabled = true).
constexpr ImGuiItemStatusFlags kStatusDisabled = 1 << 28;

// One item as the library saw it in one frame. Coordinates are the
// library's screen coordinates, which are the window's pixels here (one
// viewport).
struct Item {
  int order = 0;            // submission order within the frame, from 0
  ImGuiID id = 0;
  ImRect rect;              // the item's full rectangle
  ImRect visible;           // its part inside the window's clip rectangle
  std::string window;       // the name of the window that submitted it
  // The window's ID stack at submission, window ID first: item k of it is
  // the seed the (k + 1)th pushed ID was hashed with.
  std::vector<ImGuiID> stack;
  std::string label;        // as the widget reported it, "##" parts included
  ImGuiItemFlags itemFlags = 0;
  ImGuiItemStatusFlags status = 0;
  bool isWindow = false;    // the whole window, registered when it begins
  bool disabled() const {
    return (itemFlags & ImGuiItemFlags_Disabled) != 0 || (status & kStatusDisabled) != 0;
  }
};

// Collects the items of the frame in progress. Install it before a frame;
// take() after ImGui::Render hands over that frame's items and starts the
// next list.
class Recorder {
 public:
  void install(ImGuiContext* context);
  void uninstall();
  std::vector<Item> take();

  // Called by the hooks.
  void itemAdd(ImGuiContext& g, ImGuiID id, const ImRect& bb, const ImGuiLastItemData* data);
  void itemInfo(ImGuiID id, const char* label, ImGuiItemStatusFlags flags);

 private:
  ImGuiContext* context_ = nullptr;
  std::vector<Item> items_;
};

// The label and status of the last submitted item, as the library's own
// widgets report theirs; the kit's widgets call it after their behaviour.
void reportLastItem(const char* label, ImGuiItemStatusFlags extra = 0);
void reportItem(ImGuiID id, const char* label, ImGuiItemStatusFlags status);

}  // namespace ui::probe
