// Drawings of a Minecraft skin texture (64 × 64 modern or 64 × 32 legacy):
// the face for avatars and the animated front view for the skin dialog.
// Draw-only, into a given draw list; UI thread only.
#pragma once

#include <string_view>

#include "imgui.h"
#include "texture_cache.h"

// One rectangle of the skin, (u, v, w, h) in texture pixels, rotated by
// `angle` radians about `pivot`; `mirror` flips it horizontally.
void drawSkinQuad(ImDrawList* dl, const tex::Texture& texture, ImVec2 min, ImVec2 max,
                  ImVec2 pivot, float angle, float u, float v, float w, float h, bool mirror);
// The face with its hat layer; nothing without a texture.
void drawSkinHead(ImDrawList* dl, const tex::Texture* texture, ImVec2 min, ImVec2 max,
                  float rounding);
// The figure, 16 × 32 skin pixels from `origin`, each `pixel` wide; arms 3
// pixels wide when slim, else 4. Limbs swing with a period of π seconds.
void drawSkinBody(ImDrawList* dl, const tex::Texture* texture, ImVec2 origin, float pixel,
                  bool slim, float time);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// values above U+10FFFF). A chosen path that is not is refused, never altered.
bool validUtf8(std::string_view text);
