/*
 * Draws the kit's controls by hand on the current window's draw list: buttons, icon buttons, text
 * fields, a segmented picker, an integer slider, a toggle, tags, letter avatars, generated card
 * art, progress bars and a spinner. Pointer widgets go through addItem, which lays out the box,
 * registers it without keyboard navigation and reads hover, hold and press. Each widget then
 * reports its label and status to the probe and eases its visual state with anim, keyed on the
 * item ID. It paints with palette colours through colorU32, so the style alpha applies. Gradients
 * come from drawing a white shape and recolouring the vertices it just added.
 */
#include "uikit/widgets.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "imgui_internal.h"
#include "uikit/clock.h"
#include "uikit/icons.h"
#include "uikit/probe.h"
#include "uikit/theme.h"

namespace ui {
namespace {

ImFont* fontOr(ImFont* font) {
  // Falls back to the current font when a kit font is not loaded.
  return font ? font : ImGui::GetFont();
}

ImVec2 textSize(ImFont* font, float size, const char* text, const char* end = nullptr,
                float wrap = 0.0f) {
  // The size limit is FLT_MAX; a wrap of 0 means no wrapping.
  return fontOr(font)->CalcTextSizeA(size, FLT_MAX, wrap, text, end);
}

ImVec2 textSize(ImFont* font, const char* text, const char* end = nullptr) {
  ImFont* f = fontOr(font);
  return textSize(f, f->FontSize, text, end);
}

void drawText(ImDrawList* dl, ImFont* font, ImVec2 pos, ImU32 color, const char* text,
              const char* end = nullptr) {
  ImFont* f = fontOr(font);
  dl->AddText(f, f->FontSize, pos, color, text, end);
}

// 1.90.1 takes the two radii of an ellipse as separate floats.
void ellipse(ImDrawList* dl, ImVec2 centre, ImVec2 radii, ImU32 color, float rotation, int segments,
             float thickness) {
  dl->AddEllipse(centre, radii.x, radii.y, color, rotation, segments, thickness);
}

// Replaces the colours of vertices [start, end) with a linear gradient along d
// from `from`, alpha interpolated too. The opaque-white shape keeps its
// anti-aliased fringe: the gradient's alpha is scaled by each vertex's own.
void recolor(ImDrawList* dl, int start, int end, ImVec2 from, ImVec2 d, ImU32 a, ImU32 b) {
  // The floor keeps a zero-length direction from dividing by zero; every vertex then gets colour
  // a.
  const float len2 = std::max(d.x * d.x + d.y * d.y, 0.0001f);
  const ImVec4 ca = ImGui::ColorConvertU32ToFloat4(a);
  const ImVec4 cb = ImGui::ColorConvertU32ToFloat4(b);
  for (int i = start; i < end; ++i) {
    ImDrawVert& v = dl->VtxBuffer[i];
    const ImVec2 rel = v.pos - from;
    // Projects the vertex onto d: with d = (100, 0), a vertex 25 to the right of from gets t 0.25.
    const float t = std::clamp((rel.x * d.x + rel.y * d.y) / len2, 0.0f, 1.0f);
    ImVec4 c = mix(ca, cb, t);
    c.w *= static_cast<float>((v.col >> IM_COL32_A_SHIFT) & 0xFF) / 255.0f;
    v.col = ImGui::ColorConvertFloat4ToU32(c);
  }
}

// One kit item at the cursor: laid out, registered as not navigable (the kit's
// widgets are pointer targets; keyboard focus is for text fields), and its
// pointer state read when enabled.
struct Hit {
  ImGuiID id = 0;
  ImRect bb;
  bool hovered = false, held = false, pressed = false;
};

bool addItem(const char* strId, ImVec2 size, bool enabled, Hit& hit) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // A window that skips items registers nothing, and callers then draw nothing and report no
  // press.
  if (window->SkipItems) return false;
  hit.id = window->GetID(strId);
  hit.bb = ImRect(window->DC.CursorPos, window->DC.CursorPos + size);
  ImGui::ItemSize(size);
  // ItemAdd fails when the box is clipped out of view; the item keeps its layout space from
  // ItemSize but is not drawn.
  if (!ImGui::ItemAdd(hit.bb, hit.id, nullptr, ImGuiItemFlags_NoNav)) return false;
  // A disabled item never calls ButtonBehavior, so it stays unhovered: no hand cursor, no hover
  // animation and no press.
  if (enabled) {
    hit.pressed =
        ImGui::ButtonBehavior(hit.bb, hit.id, &hit.hovered, &hit.held, ImGuiButtonFlags_NoNavFocus);
  }
  if (hit.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return true;
}

// styled applies the style's Alpha, so these whites fade with the window.
ImU32 white(int alpha) {
  return styled(IM_COL32(255, 255, 255, alpha));
}

}  // namespace

ImVec2 scaled(float x, float y) {
  // Multiplies by the global scale: at scale 1.5, scaled(28, 24) is (42, 36).
  return ImVec2(x * scale, y * scale);
}

void gradientRect(ImDrawList* dl, ImVec2 min, ImVec2 max, ImU32 a, ImU32 b, float rounding,
                  bool vertical, ImDrawFlags corners) {
  // Recording the vertex count before drawing marks exactly the vertices that recolor may touch.
  const int start = dl->VtxBuffer.Size;
  dl->AddRectFilled(min, max, IM_COL32_WHITE, rounding, corners);
  // The gradient spans the full width or height from min, so a sits at the left or top edge and b
  // at the opposite one.
  const ImVec2 d = vertical ? ImVec2(0, max.y - min.y) : ImVec2(max.x - min.x, 0);
  recolor(dl, start, dl->VtxBuffer.Size, min, d, a, b);
}

void softShadow(ImDrawList* dl, ImVec2 min, ImVec2 max, float rounding, float spread, ImU32 color) {
  const ImVec4 c = ImGui::ColorConvertU32ToFloat4(color);
  // Eight layers are drawn outermost first, each inner one on top. A layer's alpha is 0.35*(1-k)^2
  // of the colour's, so the outermost (k 1) is invisible and the innermost (k 0.125) is about
  // 0.27.
  for (int n = 8; n >= 1; --n) {
    const float k = static_cast<float>(n) / 8.0f;
    const float g = k * spread;
    ImVec4 layer = c;
    layer.w = c.w * 0.35f * (1 - k) * (1 - k);
    // The shadow reaches twice as far below as above, so it falls downward.
    dl->AddRectFilled(ImVec2(min.x - g, min.y - 0.6f * g), ImVec2(max.x + g, max.y + 1.2f * g),
                      ImGui::ColorConvertFloat4ToU32(layer), rounding + g);
  }
}

float avatarHue(std::string_view name) {
  // Hashes the name byte by byte, xor then multiply, so the same name always gets the same hue;
  // the hash mod 360, divided by 360, gives a hue in [0,1).
  uint32_t h = 0x811C9DC5u;
  for (unsigned char ch : name) {
    h ^= ch;
    h *= 16777619u;
  }
  return static_cast<float>(h % 360u) / 360.0f;
}

std::string avatarLetter(std::string_view name) {
  if (name.empty()) return "?";
  char c = name[0];
  // Only a to z are upper-cased; any other first byte is kept as it is.
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return std::string(1, c);
}

void letterAvatar(ImDrawList* dl, ImVec2 centre, float radius, std::string_view name) {
  const float h = avatarHue(name);
  const int start = dl->VtxBuffer.Size;
  dl->AddCircleFilled(centre, radius, IM_COL32_WHITE, 40);
  // Shades from hue h to h+0.12 across the circle's bounding box, keeping the fill's alpha; hsv
  // wraps h+0.12 when it passes 1.
  ImGui::ShadeVertsLinearColorGradientKeepAlpha(
      dl, start, dl->VtxBuffer.Size, centre - ImVec2(radius, radius),
      centre + ImVec2(radius, radius), hsv(h, 0.65f, 0.95f, 1), hsv(h + 0.12f, 0.75f, 0.6f, 1));
  const std::string letter = avatarLetter(name);
  ImFont* font = fontOr(fonts.semibold);
  // The letter is slightly taller than the radius and is centred on its measured size.
  const float size = radius * 1.05f;
  const ImVec2 ts = textSize(font, size, letter.c_str());
  dl->AddText(font, size, centre - ts * 0.5f, styled(0xF0FFFFFF), letter.c_str());
}

float tagWidth(const char* text) {
  // Matches the width that tag draws (text plus 8*s padding on each side), so a caller can place
  // tags before drawing them.
  return textSize(fonts.small, text).x + 16 * scale;
}

void tag(ImDrawList* dl, ImVec2 pos, const char* text, const ImVec4& color) {
  const float s = scale;
  const ImVec2 ts = textSize(fonts.small, text);
  const ImVec2 max = pos + ImVec2(ts.x + 16 * s, ts.y + 6 * s);
  // A rounding of 99*s exceeds half the height, which the library caps, so the ends are fully
  // round.
  dl->AddRectFilled(pos, max, colorU32(color, 0.16f), 99 * s);
  dl->AddRect(pos, max, colorU32(color, 0.35f), 99 * s, 0, 1.0f);
  drawText(dl, fonts.small, pos + ImVec2(8 * s, 3 * s), colorU32(lighten(color, 0.25f)), text);
}

void fieldLabel(const char* label, const char* note) {
  ImGui::PushFont(fontOr(fonts.semibold));
  // FindRenderedTextEnd stops at "##", so an ID suffix in the label is not shown.
  ImGui::TextUnformatted(label, ImGui::FindRenderedTextEnd(label));
  ImGui::PopFont();
  if (note) {
    ImGui::SameLine();
    ImGui::PushFont(fontOr(fonts.small));
    ImGui::PushStyleColor(ImGuiCol_Text, palette.textFaint);
    ImGui::TextUnformatted(note);
    ImGui::PopStyleColor();
    ImGui::PopFont();
  }
}

ImVec2 buttonAutoSize(float textWidth, bool hasIcon) {
  const float s = scale;
  // At scale 1, text 60 wide with an icon adds 16 plus an 8 gap, giving 34 + 60 + 24 = 118 by 40;
  // an icon with no text adds only 16.
  const float iconWidth = hasIcon ? 16 * s + (textWidth > 0 ? 8 * s : 0) : 0;
  return ImVec2(34 * s + textWidth + iconWidth, 40 * s);
}

bool button(const char* label, ImVec2 size, int variant, int iconId, bool disabled) {
  const float s = scale;
  ImFont* font = fontOr(fonts.semibold);
  const char* textEnd = ImGui::FindRenderedTextEnd(label);
  const float textWidth = textSize(font, label, textEnd).x;
  const bool hasIcon = iconId != 0;
  const float iconWidth = hasIcon ? 16 * s + (textWidth > 0 ? 8 * s : 0) : 0;
  const ImVec2 autoSize = buttonAutoSize(textWidth, hasIcon);
  // A non-positive size on an axis takes the automatic size on that axis alone.
  if (size.x <= 0) size.x = autoSize.x;
  if (size.y <= 0) size.y = autoSize.y;

  const bool enabled = !disabled;
  Hit hit;
  if (!addItem(label, size, enabled, hit)) return false;
  // Disabled buttons still register and report, flagged disabled, so the probe still sees them.
  probe::reportLastItem(label, enabled ? 0 : probe::kStatusDisabled);
  const float hover = anim(hoverKey(hit.id), hit.hovered ? 1.0f : 0.0f, 14);
  const float press = anim(pressKey(hit.id), hit.held ? 1.0f : 0.0f, 24);

  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Pressing shrinks the drawn box by up to 1.5*s on every side, while the layout and hit box stay
  // the same.
  const ImVec2 inset(1.5f * s * press, 1.5f * s * press);
  const ImVec2 min = hit.bb.Min + inset, max = hit.bb.Max - inset;
  const float a = enabled ? 1.0f : 0.45f;
  const float rounding = 10 * s;
  const Palette& p = palette;
  ImU32 textColor = 0;
  switch (variant) {
    case ButtonPrimary:
    // Unknown variants draw as primary.
    default:
      if (hover > 0.01f)
        softShadow(dl, min, max, rounding, 14 * s, colorU32(p.accent, 0.9f * hover * a));
      gradientRect(dl, min, max, colorU32(lighten(p.accent, 0.12f * hover), a),
                   colorU32(lighten(mix(p.accent, p.accent2, 0.45f), 0.12f * hover), a), rounding,
                   false);
      // The rim brightens with hover, from alpha 30 at rest to 70 fully hovered.
      dl->AddRect(min, max, white(static_cast<int>(hover * 40 + 30)), rounding, 0, 1.0f);
      textColor = white(static_cast<int>(a * 255));
      break;
    case ButtonSecondary:
      dl->AddRectFilled(min, max, colorU32(mix(p.panel2, p.line, hover), a), rounding);
      dl->AddRect(min, max, colorU32(mix(p.veil, p.accent, hover * 0.5f), a), rounding, 0, 1.0f);
      textColor = colorU32(p.text, a);
      break;
    case ButtonGhost:
      dl->AddRectFilled(min, max, colorU32(p.line, a * hover), rounding);
      textColor = colorU32(mix(p.textDim, p.text, hover), a);
      break;
    case ButtonDanger:
      dl->AddRectFilled(min, max, colorU32(p.red, (0.14f + 0.14f * hover) * a), rounding);
      dl->AddRect(min, max, colorU32(p.red, (0.3f + 0.3f * hover) * a), rounding, 0, 1.0f);
      textColor = colorU32(lighten(p.red, 0.2f), a);
      break;
  }

  // Content centred on the unshrunk box.
  const float x = hit.bb.Min.x + (size.x - (textWidth + iconWidth)) / 2;
  const float cy = (hit.bb.Min.y + hit.bb.Max.y) / 2;
  // The icon is centred 8*s in from x, so it fills the first 16*s of the centred content.
  if (hasIcon) icon(dl, iconId, ImVec2(x + 8 * s, cy), 16 * s, textColor);
  if (textWidth > 0) {
    drawText(dl, font, ImVec2(x + iconWidth, cy - font->FontSize / 2), textColor, label, textEnd);
  }
  return hit.pressed;
}

void tooltip(const char* text) {
  // Shows only once the item has been hovered past the library's short delay; a null text shows
  // nothing.
  if (!text || !ImGui::IsItemHovered(ImGuiHoveredFlags_DelayShort)) return;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, scaled(10, 6));
  ImGui::PushStyleColor(ImGuiCol_PopupBg, palette.line);
  ImGui::SetTooltip("%s", text);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
}

bool iconButton(const char* label, int iconId, float size, const char* tooltipText, bool danger) {
  Hit hit;
  if (!addItem(label, ImVec2(size, size), true, hit)) return false;
  probe::reportLastItem(label);
  const float hover = anim(hoverKey(hit.id), hit.hovered ? 1.0f : 0.0f, 16);
  const float press = anim(pressKey(hit.id), hit.held ? 1.0f : 0.0f, 24);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const Palette& p = palette;
  dl->AddRectFilled(hit.bb.Min, hit.bb.Max,
                    danger ? colorU32(p.red, 0.25f * hover) : colorU32(p.line, hover), 8 * scale);
  const ImVec4 color = mix(p.textDim, danger ? p.red : p.text, hover);
  // The icon is half the button's size and shrinks to 0.44 of it while held.
  icon(dl, iconId, hit.bb.GetCenter(), (0.5f - 0.06f * press) * size, colorU32(color));
  tooltip(tooltipText);
  return hit.pressed;
}

namespace {

int growString(ImGuiInputTextCallbackData* data) {
  // On resize, the string grows to the length the library asks for and the library is pointed at
  // the new buffer, so text longer than the old capacity fits.
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* text = static_cast<std::string*>(data->UserData);
    text->resize(static_cast<size_t>(data->BufTextLen));
    data->Buf = text->data();
  }
  // A caller's character filter means digits only (size fields): the
  // library's own decimal filter also lets "+-*/." through.
  if (data->EventFlag == ImGuiInputTextFlags_CallbackCharFilter)
    return data->EventChar >= '0' && data->EventChar <= '9' ? 0 : 1;
  // Every other event is accepted unchanged.
  return 0;
}

}  // namespace

bool inputString(const char* label, std::string& text, const char* hint,
                 ImGuiInputTextFlags flags) {
  // Resize is always on, so the std::string can grow; a caller that passes CharFilter also gets
  // the digits-only rule.
  flags |= ImGuiInputTextFlags_CallbackResize;
  // The library writes a terminator at capacity + 1; std::string keeps one.
  return ImGui::InputTextWithHint(label, hint, text.data(), text.capacity() + 1, flags, growString,
                                  &text);
}

bool textField(const char* label, std::string& text, const char* hint, float width,
               ImGuiInputTextFlags flags) {
  const float s = scale;
  // A negative width fills the rest of the row.
  if (width < 0) width = ImGui::GetContentRegionAvail().x;
  // Keys the focus animation to this field's label.
  const ImGuiID id = ImGui::GetID(label);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, palette.panel2);
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, mix(palette.panel2, palette.line, 0.5f));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 9 * s);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, scaled(12, 10));
  ImGui::SetNextItemWidth(width);
  const bool changed = inputString(label, text, hint, flags);
  // Pops straight after the input, so the styling applies to the field alone.
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(2);

  // Focus eases to 1 while the field is active: the outline thickens from 1 to 2 pixels and an
  // accent halo fades in 3*s outside it.
  const float focus = anim(id, ImGui::IsItemActive() ? 1.0f : 0.0f, 16);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  dl->AddRect(min, max, colorU32(mix(palette.veil, palette.accent, focus)), 9 * s, 0, 1 + focus);
  if (focus > 0.01f) {
    dl->AddRect(min - scaled(3, 3), max + scaled(3, 3), colorU32(palette.accent, 0.18f * focus),
                12 * s, 0, 3 * s);
  }
  return changed;
}

bool segmented(const char* label, const char* const labels[], int count, int& selected,
               float width) {
  // A zero or negative count draws nothing and leaves selected unchanged.
  if (count <= 0) return false;
  const float s = scale;
  const float height = 36 * s;
  const float segWidth = width / static_cast<float>(count);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return false;
  const ImVec2 pos = window->DC.CursorPos;
  const ImGuiID id = window->GetID(label);
  ImDrawList* dl = window->DrawList;

  dl->AddRectFilled(pos, pos + ImVec2(width, height), colorU32(palette.panel2), 10 * s);
  dl->AddRect(pos, pos + ImVec2(width, height), colorU32(palette.veil), 10 * s, 0, 1.0f);

  // p is an animated index, so a value of 1.5 puts the pill halfway across segments 1 and 2 as it
  // slides.
  const float p = anim(id, static_cast<float>(selected), 14);
  const ImVec2 pillMin(pos.x + 3 * s + p * segWidth, pos.y + 3 * s);
  gradientRect(dl, pillMin, pillMin + ImVec2(segWidth - 6 * s, height - 6 * s),
               colorU32(palette.accent, 0.9f),
               colorU32(mix(palette.accent, palette.accent2, 0.5f), 0.9f), 8 * s, false);

  bool changed = false;
  ImFont* font = fontOr(fonts.semibold);
  // PushID(i) under the label gives each "##seg" its own ID.
  ImGui::PushID(label);
  for (int i = 0; i < count; ++i) {
    ImGui::PushID(i);
    const ImVec2 segPos(pos.x + segWidth * static_cast<float>(i), pos.y);
    ImGui::SetCursorScreenPos(segPos);
    Hit hit;
    if (addItem("##seg", ImVec2(segWidth, height), true, hit)) {
      // Pressing the segment that is already selected changes nothing, and the call returns false.
      if (hit.pressed && i != selected) {
        selected = i;
        changed = true;
      }
      probe::reportLastItem(labels[i], ImGuiItemStatusFlags_Checkable |
                                           (i == selected ? ImGuiItemStatusFlags_Checked : 0));
    }
    const ImVec2 ts = textSize(font, labels[i]);
    // Text brightens toward white as the pill approaches: 1 under the pill, 0 once the pill is a
    // whole segment away.
    const float nearness = 1 - std::clamp(std::fabs(p - static_cast<float>(i)), 0.0f, 1.0f);
    drawText(dl, font, segPos + ImVec2((segWidth - ts.x) / 2, (height - ts.y) / 2),
             colorU32(mix(palette.textDim, ImVec4(1, 1, 1, 1), nearness)), labels[i]);
    ImGui::PopID();
  }
  ImGui::PopID();
  // Resetting the cursor and adding one Dummy lets layout continue below the whole control rather
  // than after the last segment.
  ImGui::SetCursorScreenPos(pos);
  ImGui::Dummy(ImVec2(width, height));
  return changed;
}

int sliderValueAt(float t, int minimum, int maximum, int step) {
  // A step of 0 or less is treated as 1.
  if (step <= 0) step = 1;
  t = std::clamp(t, 0.0f, 1.0f);
  // Rounds to the nearest step from minimum, then clamps: 0..100 with step 5 and t 0.37 gives 7.4,
  // rounded to 7, value 35; 0..10 with step 4 and t 1 gives 12, clamped to 10.
  const double n = std::round(static_cast<double>(t) * (maximum - minimum) / step);
  const double v = minimum + step * n;
  return static_cast<int>(
      std::clamp(v, static_cast<double>(minimum), static_cast<double>(maximum)));
}

bool sliderInt(const char* label, int& value, int minimum, int maximum, int step, float width) {
  const float s = scale;
  const float height = 28 * s;
  Hit hit;
  if (!addItem(label, ImVec2(width, height), true, hit)) return false;
  if (hit.held) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  const ImVec2 pos = hit.bb.Min;
  bool changed = false;
  if (hit.held) {
    // Maps the pointer onto the track, which is inset 10*s on each side, so the knob centre
    // follows the pointer.
    const float t = (ImGui::GetIO().MousePos.x - pos.x - 10 * s) / (width - 20 * s);
    const int v = sliderValueAt(t, minimum, maximum, step);
    if (v != value) {
      value = v;
      changed = true;
    }
  }
  probe::reportLastItem(label, ImGuiItemStatusFlags_Inputable);
  // At least 1, so an empty range does not divide by zero.
  const float range = static_cast<float>(std::max(maximum - minimum, 1));
  // fill is animated, so the knob glides to a value set in code just as it does to one that is
  // dragged.
  const float fill = anim(hit.id, static_cast<float>(value - minimum) / range, 20);
  const float hover = anim(hoverKey(hit.id), hit.hovered || hit.held ? 1.0f : 0.0f, 14);

  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float cy = pos.y + height / 2;
  const ImVec2 trackMin(pos.x + 10 * s, cy - 3 * s), trackMax(pos.x + width - 10 * s, cy + 3 * s);
  dl->AddRectFilled(trackMin, trackMax, colorU32(palette.line), 3 * s);
  const float knobX = trackMin.x + (trackMax.x - trackMin.x) * fill;
  // An empty fill draws no gradient, which avoids a sliver at the left end.
  if (knobX > trackMin.x + 1) {
    gradientRect(dl, trackMin, ImVec2(knobX, trackMax.y), colorU32(palette.accent),
                 colorU32(palette.accent2), 3 * s, false);
  }
  // The knob grows by 2*s and gains a halo while hovered or dragged.
  const float knobR = 8 * s + 2 * s * hover;
  if (hover > 0.01f) {
    dl->AddCircleFilled(ImVec2(knobX, cy), knobR + 6 * s * hover,
                        colorU32(palette.accent, 0.18f * hover), 32);
  }
  dl->AddCircleFilled(ImVec2(knobX, cy), knobR, styled(0xFAFFFFFF), 32);
  return changed;
}

bool toggle(const char* label, bool& value) {
  const float s = scale;
  const ImVec2 size = scaled(42, 24);
  const float r = size.y / 2;
  Hit hit;
  if (!addItem(label, size, true, hit)) return false;
  // The value flips on the press itself; the returned press tells the caller it changed.
  if (hit.pressed) value = !value;
  probe::reportLastItem(label, ImGuiItemStatusFlags_Checkable |
                                   (value ? ImGuiItemStatusFlags_Checked : 0));
  const float on = anim(hit.id, value ? 1.0f : 0.0f, 16);
  const float hover = anim(hoverKey(hit.id), hit.hovered ? 1.0f : 0.0f, 16);

  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 pos = hit.bb.Min;
  dl->AddRectFilled(hit.bb.Min, hit.bb.Max, colorU32(mix(palette.line, palette.accent, on)), r);
  if (on > 0.01f) {
    gradientRect(dl, hit.bb.Min, hit.bb.Max, colorU32(palette.accent, on),
                 colorU32(palette.accent2, 0.9f * on), r, false);
  }
  // easeOutBack overshoots, so the knob briefly passes its end before settling.
  const float k = easeOutBack(std::clamp(on, 0.0f, 1.0f));
  // The knob centre travels from r to size.x - r, which keeps it inside the rounded track.
  const float x = pos.x + r + k * (size.x - 2 * r);
  const float cy = pos.y + r;
  const float knobR = r - 3.5f * s + hover * s;
  // A darker copy 1*s lower serves as the knob's shadow.
  dl->AddCircleFilled(ImVec2(x, cy + 1 * s), knobR, styled(0x3C000000), 24);
  dl->AddCircleFilled(ImVec2(x, cy), knobR, styled(0xFAFFFFFF), 24);
  return hit.pressed;
}

ArtStyle artStyle(int artIndex) {
  static constexpr float kHues[8][2] = {{0.73f, 0.52f}, {0.55f, 0.47f}, {0.08f, 0.97f},
                                        {0.38f, 0.22f}, {0.92f, 0.78f}, {0.13f, 0.05f},
                                        {0.60f, 0.75f}, {0.00f, 0.88f}};
  // Wraps any index, negatives included, into 0..7: -1 gives 7 and 10 gives 2; the glyph is row %
  // 4.
  const int row = ((artIndex % 8) + 8) % 8;
  return ArtStyle{row, kHues[row][0], kHues[row][1], row % 4};
}

void instanceArt(ImDrawList* dl, ImVec2 min, ImVec2 max, int artIndex, float rounding,
                 float hover) {
  const ArtStyle art = artStyle(artIndex);
  const float w = max.x - min.x, h = max.y - min.y;
  gradientRect(dl, min, max, hsv(art.hue0, 0.7f, 0.85f, 1), hsv(art.hue1, 0.8f, 0.45f, 1), rounding,
               false);

  dl->PushClipRect(min, max, true);
  // Diagonal stripes cross the card and shift right by 0.4 of its width on hover; the clip rect
  // keeps them inside the card.
  for (int k = -2; k <= 5; ++k) {
    const float x = min.x + static_cast<float>(k) * 0.28f * w + 0.4f * w * hover;
    dl->AddQuadFilled(ImVec2(x, max.y), ImVec2(x + 0.08f * w, max.y),
                      ImVec2(x + 0.08f * w + h, min.y), ImVec2(x + h, min.y), white(10));
  }

  const float d = std::min(w, h) / 2;
  // d is half the shorter side, and hovering lifts the glyph by 6% of it.
  const ImVec2 m((min.x + max.x) / 2, (min.y + max.y) / 2 - d * hover * 0.06f);
  auto P = [&](float x, float y) { return ImVec2(m.x + d * x, m.y + d * y); };
  switch (art.glyph) {
    case 0:  // cube
      dl->AddQuadFilled(P(0, -0.5f), P(0.44f, -0.26f), P(0, 0), P(-0.44f, -0.26f), white(230));
      dl->AddQuadFilled(P(-0.44f, -0.26f), P(0, 0), P(0, 0.52f), P(-0.44f, 0.26f), white(150));
      dl->AddQuadFilled(P(0, 0), P(0.44f, -0.26f), P(0.44f, 0.26f), P(0, 0.52f), white(95));
      break;
    case 1:  // gem
      dl->AddQuadFilled(P(-0.3f, -0.32f), P(0.3f, -0.32f), P(0.48f, -0.08f), P(-0.48f, -0.08f),
                        white(220));
      dl->AddTriangleFilled(P(-0.48f, -0.08f), P(0.48f, -0.08f), P(0, 0.5f), white(130));
      dl->AddTriangleFilled(P(-0.16f, -0.08f), P(0.16f, -0.08f), P(0, 0.5f), white(70));
      break;
    case 2: {  // planet with a moon on its ring
      const float rot = -0.4f;
      dl->AddCircleFilled(P(0, 0), 0.24f * d, white(235), 32);
      ellipse(dl, m, ImVec2(0.52f * d, 0.2f * d), white(90), rot, 40, 2 * scale);
      // The moon's angle follows the clock and speeds up while hovered; its point on the ellipse
      // is rotated by the ring's own angle, so it stays on the ring.
      const float a = static_cast<float>(time()) * (hover + 0.8f);
      const float ex = 0.52f * std::cos(a), ey = 0.2f * std::sin(a);
      const ImVec2 q(ex * std::cos(rot) - ey * std::sin(rot),
                     ex * std::sin(rot) + ey * std::cos(rot));
      dl->AddCircleFilled(P(q.x, q.y), 0.07f * d, white(235), 16);
      break;
    }
    default:  // peaks and sun
      dl->AddTriangleFilled(P(-0.55f, 0.4f), P(-0.12f, -0.36f), P(0.3f, 0.4f), white(220));
      dl->AddTriangleFilled(P(-0.02f, 0.4f), P(0.28f, -0.1f), P(0.58f, 0.4f), white(130));
      dl->AddCircleFilled(P(0.34f, -0.36f), 0.1f * d, white(90), 20);
      break;
  }
  dl->PopClipRect();
}

float progressFillWidth(float width, float height, float fraction) {
  const float f = std::clamp(fraction, 0.0f, 1.0f);
  // Near-zero fractions draw nothing. Otherwise the fill is at least as wide as the bar is tall,
  // so it keeps a full round cap: width 200, height 8 and fraction 0.02 give 4, widened to 8.
  if (f <= 0.001f) return 0;
  return std::max(width * f, height);
}

void progressBar(ImDrawList* dl, ImVec2 min, ImVec2 max, float fraction) {
  const float s = scale;
  const float w = max.x - min.x, h = max.y - min.y;
  const float rounding = h / 2;
  dl->AddRectFilled(min, max, colorU32(palette.line), rounding);
  const ImU32 a = colorU32(palette.accent), b = colorU32(palette.accent2);
  // A negative fraction means indeterminate: a segment 0.32 of the width sweeps from beyond the
  // left end to beyond the right and is clipped to the bar.
  if (fraction < 0) {
    const float p = std::fmod(static_cast<float>(time()) * 0.8f, 1.0f);
    const float left = min.x - 0.32f * w + easeInOutCubic(p) * (w + 0.32f * w);
    const float l = std::max(left, min.x), r = std::min(left + 0.32f * w, max.x);
    if (r > l) gradientRect(dl, ImVec2(l, min.y), ImVec2(r, max.y), a, b, rounding, false);
    return;
  }
  const float fillW = progressFillWidth(w, h, fraction);
  if (fillW <= 0) return;
  const ImVec2 fillMax(min.x + fillW, max.y);
  gradientRect(dl, min, fillMax, a, b, rounding, false);
  // A sheen 80*s wide, brightest at x, crosses the fill about every 1.7 seconds and is clipped to
  // the fill.
  const float x = min.x + fillW * std::fmod(static_cast<float>(time()) * 0.6f, 1.0f);
  dl->PushClipRect(min, fillMax, true);
  gradientRect(dl, ImVec2(x - 40 * s, min.y), ImVec2(x, max.y), white(0), white(70), 0, false);
  gradientRect(dl, ImVec2(x, min.y), ImVec2(x + 40 * s, max.y), white(70), white(0), 0, false);
  dl->PopClipRect();
}

void spinner(ImDrawList* dl, ImVec2 centre, float radius, float thickness, ImU32 color) {
  // The track is the given colour with its alpha replaced by a fixed faint value.
  dl->AddCircle(centre, radius, (color & ~IM_COL32_A_MASK) | (0x22u << IM_COL32_A_SHIFT), 32,
                thickness);
  const float t = static_cast<float>(time());
  const float a0 = 5 * t;
  // The arc's start turns 5 radians a second, while its length swings between 0.85π and 1.35π.
  dl->PathArcTo(centre, radius, a0, a0 + IM_PI * (1.1f + 0.25f * std::sin(2.2f * t)), 32);
  dl->PathStroke(color, ImDrawFlags_None, thickness);
}

}  // namespace ui
