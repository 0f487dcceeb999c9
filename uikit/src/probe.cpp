// The library's item hooks, defined once for both programs; they forward to
// the recorder kept in the context's test-engine pointer. Part of the imgui
// library itself, which calls them.
#include "uikit/probe.h"

#include <cstdarg>

namespace ui::probe {

void Recorder::install(ImGuiContext* context) {
  context_ = context;
  context->TestEngine = this;
  context->TestEngineHookItems = true;
  items_.clear();
}

void Recorder::uninstall() {
  if (!context_) return;
  context_->TestEngineHookItems = false;
  context_->TestEngine = nullptr;
  context_ = nullptr;
}

std::vector<Item> Recorder::take() {
  std::vector<Item> out;
  out.swap(items_);
  return out;
}

void Recorder::itemAdd(ImGuiContext& g, ImGuiID id, const ImRect& bb,
                       const ImGuiLastItemData* data) {
  ImGuiWindow* window = g.CurrentWindow;
  if (!window) return;
  Item item;
  item.order = static_cast<int>(items_.size());
  item.id = id;
  // The library hands over the navigation rectangle; the full one is what
  // is drawn and hit.
  item.rect = data ? data->Rect : bb;
  item.visible = item.rect;
  item.visible.ClipWithFull(window->ClipRect);
  if (item.visible.Min.x > item.visible.Max.x || item.visible.Min.y > item.visible.Max.y)
    item.visible = ImRect(item.rect.Min, item.rect.Min);
  item.window = window->Name;
  // A window registering itself has its ID stack emptied for the moment.
  item.isWindow = id == window->ID && window->IDStack.Size == 0;
  item.stack.assign(window->IDStack.begin(), window->IDStack.end());
  item.itemFlags = data ? data->InFlags : g.CurrentItemFlags;
  items_.push_back(std::move(item));
}

void Recorder::itemInfo(ImGuiID id, const char* label, ImGuiItemStatusFlags flags) {
  // Usually the last item; a widget may report after submitting parts.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    if (it->id != id) continue;
    if (label) it->label = label;
    it->status |= flags;
    return;
  }
}

void reportItem(ImGuiID id, const char* label, ImGuiItemStatusFlags status) {
  ImGuiContext& g = *GImGui;
  IMGUI_TEST_ENGINE_ITEM_INFO(id, label, status);
}

void reportLastItem(const char* label, ImGuiItemStatusFlags extra) {
  ImGuiContext& g = *GImGui;
  IMGUI_TEST_ENGINE_ITEM_INFO(g.LastItemData.ID, label, g.LastItemData.StatusFlags | extra);
}

}  // namespace ui::probe

// --- the hooks the library calls while TestEngineHookItems is on -----------

namespace {
ui::probe::Recorder* recorder(ImGuiContext* ctx) {
  return ctx ? static_cast<ui::probe::Recorder*>(ctx->TestEngine) : nullptr;
}
}  // namespace

void ImGuiTestEngineHook_ItemAdd(ImGuiContext* ctx, ImGuiID id, const ImRect& bb,
                                 const ImGuiLastItemData* item_data) {
  if (ui::probe::Recorder* r = recorder(ctx)) r->itemAdd(*ctx, id, bb, item_data);
}

void ImGuiTestEngineHook_ItemInfo(ImGuiContext* ctx, ImGuiID id, const char* label,
                                  ImGuiItemStatusFlags flags) {
  if (ui::probe::Recorder* r = recorder(ctx)) r->itemInfo(id, label, flags);
}

// The library sends its debug log here only when asked to
// (ImGuiDebugLogFlags_OutputToTestEngine); the probe has no use for it.
void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}

// The metrics window asks for an item's label by ID; the probe keeps none
// across frames.
const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext*, ImGuiID) {
  return nullptr;
}
