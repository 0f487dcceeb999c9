/*
 * Keeps a short queue of notifications and draws them each frame as cards stacked up from the
 * bottom-right corner, newest lowest, on the foreground draw list. pushToast appends a toast and
 * drops the oldest past five. drawToasts animates position and fade, ages each card only while the
 * pointer is off it, and dismisses a card on click. It then erases the dismissed and expired
 * cards. Each card gets an empty window on top, so clicks on it do not reach what lies beneath.
 */
#include "uikit/toasts.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "imgui_internal.h"
#include "uikit/clock.h"
#include "uikit/glass.h"
#include "uikit/icons.h"
#include "uikit/theme.h"
#include "uikit/widgets.h"

namespace ui {
namespace {

constexpr size_t kMaxToasts = 5;
// Seconds a toast spends fading out after its duration; it is erased once its age passes duration
// plus this.
constexpr float kFade = 0.3f;

std::deque<Toast>& queue() {
  // Function-local static, so the queue is created on first use.
  static std::deque<Toast> q;
  return q;
}

const ImVec4& kindColor(int kind) {
  switch (kind) {
    case ToastSuccess:
      return palette.green;
    case ToastWarning:
      return palette.amber;
    case ToastError:
      return palette.red;
    default:
      // Any kind not listed here takes the accent colour.
      return palette.accent;
  }
}

// An empty window over a card, so the library routes the pointer to it rather
// than to whatever lies under the card. Slots are reused, one per stack place.
void coverCard(size_t slot, ImVec2 min, ImVec2 max) {
  char name[32];
  std::snprintf(name, sizeof name, "##toast%zu", slot);
  ImGui::SetNextWindowPos(min);
  ImGui::SetNextWindowSize(max - min);
  // Lets the window take a card's exact size even when that is smaller than the style's minimum
  // window size.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin(name, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoFocusOnAppearing);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  ImGui::End();
  ImGui::PopStyleVar(2);
}

}  // namespace

void pushToast(int kind, std::string message) {
  std::deque<Toast>& q = queue();
  Toast t;
  t.kind = kind;
  t.message = std::move(message);
  // Errors stay for 7 seconds and other kinds for 4.5; a sixth push evicts the oldest.
  t.duration = kind == ToastError ? 7.0f : 4.5f;
  q.push_back(std::move(t));
  while (q.size() > kMaxToasts) q.pop_front();
}

const std::deque<Toast>& toasts() {
  return queue();
}
void clearToasts() {
  queue().clear();
}

void drawToasts() {
  std::deque<Toast>& q = queue();
  const float s = scale;
  const float dt = deltaTime();
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  ImFont* font = fonts.body ? fonts.body : ImGui::GetFont();
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const bool clicked = ImGui::IsMouseClicked(ImGuiMouseButton_Left);

  const float W = 360 * s;
  const float wrap = W - 70 * s;
  float bottom = vp->Pos.y + vp->Size.y - 112 * s;
  // Frame-rate independent easing factor: at 60 fps, about 0.21 of the remaining distance is
  // covered each frame.
  const float k = 1 - std::exp(-14 * dt);

  size_t slot = 0;
  // Walking newest first puts the newest card at the bottom; each card then sets the bottom edge
  // for the next, older one.
  for (auto it = q.rbegin(); it != q.rend(); ++it, ++slot) {
    Toast& t = *it;
    const char* text = t.message.c_str();
    const ImVec2 ts = font->CalcTextSizeA(font->FontSize, FLT_MAX, wrap, text);
    const float H = std::max(28 * s + ts.y, 56 * s);

    const float target = bottom - H;
    // A y below zero is taken as not yet placed: the card starts 30*s under its target and slides
    // up.
    if (t.y < 0) t.y = target + 30 * s;
    t.y += (target - t.y) * k;

    const float slide = easeOutBack(std::clamp(t.age / 0.35f, 0.0f, 1.0f));
    // Fade stays at 1 until age reaches duration, then falls to 0 over kFade; a dismissed card
    // drops to 0 at once.
    const float o = t.dismissed ? 0.0f : std::min((t.duration + kFade - t.age) / kFade, 1.0f);
    const float alpha = std::clamp(std::min(slide, o), 0.0f, 1.0f);

    const float x = vp->Pos.x + vp->Size.x - 20 * s - W + 60 * s * (1 - slide);
    const float y = t.y;
    const ImVec2 min(x, y), max(x + W, y + H);
    coverCard(slot, min, max);

    const bool inside =
        mouse.x >= min.x && mouse.x <= max.x && mouse.y >= min.y && mouse.y <= max.y;
    // Hovering holds the age, so both the card and its countdown bar pause under the pointer.
    if (inside) {
      if (clicked) t.dismissed = true;
    } else {
      t.age += dt;
    }

    const ImVec4& c = kindColor(t.kind);
    softShadow(dl, min, max, 12 * s, 16 * s, IM_COL32(0, 0, 0, static_cast<int>(alpha * 200)));
    glassRect(dl, min, max, 14 * s, alpha, 0.5f, 16);
    dl->AddRect(min, max, colorU32(c, 0.35f * alpha), 12 * s, 0, 1.0f);
    dl->AddRectFilled(min, ImVec2(x + 4 * s, y + H), colorU32(c, alpha), 12 * s,
                      ImDrawFlags_RoundCornersLeft);
    const ImVec2 badge(x + 28 * s, y + H / 2);
    dl->AddCircleFilled(badge, 13 * s, colorU32(c, 0.18f * alpha), 24);
    icon(dl, t.kind == ToastWarning || t.kind == ToastError ? IconWarning : IconCheck, badge,
         14 * s, colorU32(c, alpha));
    dl->AddText(font, font->FontSize, ImVec2(x + 52 * s, y + (H - ts.y) / 2),
                colorU32(palette.text, alpha), text, nullptr, wrap);
    const float left = std::clamp(1 - t.age / t.duration, 0.0f, 1.0f);
    dl->AddRectFilled(ImVec2(x + 12 * s, y + H - 3 * s),
                      ImVec2(x + 12 * s + (W - 24 * s) * left, y + H - 1 * s),
                      colorU32(c, 0.5f * alpha), 2 * s);

    // The next card sits 10*s above this one's current, animated top, so the stack follows a card
    // that is still moving.
    bottom = t.y - 10 * s;
  }

  q.erase(std::remove_if(q.begin(), q.end(),
                         [](const Toast& t) { return t.dismissed || t.age > t.duration + kFade; }),
          q.end());
}

}  // namespace ui
