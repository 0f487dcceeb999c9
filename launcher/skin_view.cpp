/*
 * Draws parts of a skin texture as textured quads in an ImGui draw list. drawSkinQuad maps one
 * texture rectangle onto a screen rectangle turned about a pivot. drawSkinBody builds the figure
 * from such quads in skin-pixel units. drawSkinHead draws the face alone, and drawAvatar uses it,
 * drawing a letter instead while no texture is there.
 */
#include "skin_view.h"

#include <cmath>
#include <utility>

#include "app.h"
#include "uikit/theme.h"
#include "uikit/widgets.h"

namespace {

// Turns p about pivot using a precomputed cosine and sine; because the screen's y axis points
// down, a positive angle turns clockwise.
ImVec2 rotated(ImVec2 p, ImVec2 pivot, float c, float s) {
  const float dx = p.x - pivot.x, dy = p.y - pivot.y;
  return ImVec2(pivot.x + dx * c - dy * s, pivot.y + dx * s + dy * c);
}

ImTextureID textureId(const tex::Texture& t) {
  return reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(t.id));
}

}  // namespace

void drawSkinQuad(ImDrawList* dl, const tex::Texture& texture, ImVec2 min, ImVec2 max,
                  ImVec2 pivot, float angle, float u, float v, float w, float h, bool mirror) {
  const float tw = static_cast<float>(texture.width), th = static_cast<float>(texture.height);
  // An empty texture would divide by zero below.
  if (tw <= 0 || th <= 0) return;
  // Texture pixels become 0..1 coordinates: on a 64 × 64 skin, u = 4 and w = 4 give 0.0625 to
  // 0.125.
  float u0 = u / tw, u1 = (u + w) / tw;
  const float v0 = v / th, v1 = (v + h) / th;
  // Swapping the horizontal coordinates flips the picture while the screen corners stay in place.
  if (mirror) std::swap(u0, u1);
  const float c = std::cos(angle), s = std::sin(angle);
  // Corners go top-left, top-right, bottom-right, bottom-left, each paired with its matching
  // texture corner.
  dl->AddImageQuad(textureId(texture), rotated(min, pivot, c, s),
                   rotated(ImVec2(max.x, min.y), pivot, c, s), rotated(max, pivot, c, s),
                   rotated(ImVec2(min.x, max.y), pivot, c, s), ImVec2(u0, v0), ImVec2(u1, v0),
                   ImVec2(u1, v1), ImVec2(u0, v1), IM_COL32_WHITE);
}

void drawSkinHead(ImDrawList* dl, const tex::Texture* texture, ImVec2 min, ImVec2 max,
                  float rounding) {
  if (!texture || texture->width <= 0 || texture->height <= 0) return;
  const float tw = static_cast<float>(texture->width), th = static_cast<float>(texture->height);
  dl->AddImageRounded(textureId(*texture), min, max, ImVec2(8 / tw, 8 / th),
                      ImVec2(16 / tw, 16 / th), IM_COL32_WHITE, rounding);
  // The hat is larger by a thirty-second of the face's width on each side, a quarter of a skin
  // pixel, so a 64-pixel face gets a 68-pixel hat drawn unrounded over it.
  const float grow = (max.x - min.x) / 32.0f;
  dl->AddImage(textureId(*texture), ImVec2(min.x - grow, min.y - grow),
               ImVec2(max.x + grow, max.y + grow), ImVec2(40 / tw, 8 / th),
               ImVec2(48 / tw, 16 / th));
}

void drawSkinBody(ImDrawList* dl, const tex::Texture* texture, ImVec2 origin, float pixel,
                  bool slim, float time) {
  if (!texture) return;
  const float a = slim ? 3.0f : 4.0f;
  // Swing angle in radians, at most 0.12; the head's bob b, up to 0.15 skin pixels, runs slightly
  // behind it.
  const float s = 0.12f * std::sin(2 * time);
  const float b = 0.15f * std::sin(2 * time + 0.6f);
  // A 64-pixel-tall skin has its own left limbs and overlay layers; a 32-pixel-tall one reuses the
  // right limbs mirrored.
  const bool modern = texture->height >= 64;
  auto at = [&](float x, float y) { return ImVec2(origin.x + pixel * x, origin.y + pixel * y); };
  // Screen rectangle and pivot in skin pixels, then the source.
  auto part = [&](float x0, float y0, float x1, float y1, float angle, float px, float py,
                  float u, float v, float w, float h, bool mirror = false) {
    drawSkinQuad(dl, *texture, at(x0, y0), at(x1, y1), at(px, py), angle, u, v, w, h, mirror);
  };
  // Legs come first, pivoted at the hip and swinging opposite each other; later parts are drawn
  // over earlier ones.
  part(4, 20, 8, 32, +s, 6, 20, 4, 20, 4, 12);
  if (modern) {
    part(8, 20, 12, 32, -s, 10, 20, 20, 52, 4, 12);
    part(4, 20, 8, 32, +s, 6, 20, 4, 36, 4, 12);
    part(8, 20, 12, 32, -s, 10, 20, 4, 52, 4, 12);
  } else {
    part(8, 20, 12, 32, -s, 10, 20, 4, 20, 4, 12, true);
  }
  part(4, 8, 12, 20, 0, 8, 14, 20, 20, 8, 12);
  if (modern) part(4, 8, 12, 20, 0, 8, 14, 20, 36, 8, 12);
  // Arms are a pixels wide, pivoted near the shoulder at y 9, and each swings opposite the leg
  // below it.
  part(4 - a, 8, 4, 20, -s, 4 - a / 2, 9, 44, 20, a, 12);
  if (modern) {
    part(12, 8, 12 + a, 20, +s, 12 + a / 2, 9, 36, 52, a, 12);
    part(4 - a, 8, 4, 20, -s, 4 - a / 2, 9, 44, 36, a, 12);
    part(12, 8, 12 + a, 20, +s, 12 + a / 2, 9, 52, 52, a, 12);
  } else {
    part(12, 8, 12 + a, 20, +s, 12 + a / 2, 9, 44, 20, a, 12, true);
  }
  // The head bobs vertically by b; its hat is half a skin pixel larger on each side.
  part(4, b, 12, 8 + b, 0, 8, 4, 8, 8, 8, 8);
  part(3.5f, b - 0.5f, 12.5f, 8.5f + b, 0, 8, 4, 40, 8, 8, 8);
}

void App::drawAvatar(ImDrawList* dl, ImVec2 centre, float radius, const AccountInfo& account) {
  // Pixelated at full size; this is null while loading, after a failure or for an empty URL.
  const tex::Texture* t = tex::get(backend, account.skin_url, true, 0);
  if (!t) {
    ui::letterAvatar(dl, centre, radius, account.name);
    return;
  }
  dl->AddCircleFilled(centre, radius, ImGui::ColorConvertFloat4ToU32(ui::palette.line), 40);
  // For radius 20 the face is 32.8 pixels wide, with corners rounded by 4.4.
  const float half = 0.82f * radius;
  drawSkinHead(dl, t, ImVec2(centre.x - half, centre.y - half),
               ImVec2(centre.x + half, centre.y + half), 0.22f * radius);
}
