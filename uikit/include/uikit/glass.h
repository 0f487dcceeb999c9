// The background, blur and glass renderer: every frame an animated landscape is
// painted into a scene texture, a quarter-size copy is blurred, and glass panes
// show that blur through a rounded, refracting, rim-lit pane. It talks to
// OpenGL directly beside the library's OpenGL 3 back end and joins the
// library's rendering through draw callbacks. Without the OpenGL entry points
// or shaders it falls back to a clear colour and flat panes. UI thread only,
// with the OpenGL context current.
#pragma once

#include <optional>

#include "imgui.h"

namespace ui {

// Where initRenderer finds OpenGL entry points by name. The default is GLFW's
// lookup; a test hands in one that withholds a name to exercise the fallback.
using GlProcLookup = void* (*)(const char* name);
void setGlProcLookup(GlProcLookup lookup);  // nullptr restores the default

// Looks up the entry points, links the four programs and creates the vertex
// array and framebuffer. False leaves the renderer in its flat fallback.
bool initRenderer();
bool rendererReady();
// Forgets the renderer's objects and returns to the fallback; for tests that
// set it up more than once in one context.
void resetRenderer();

// Paints the background into the default framebuffer: the landscape, its blur
// for the glass panes, and the sharp copy. `mouse` is 0..1 from the top left.
void renderBackground(int width, int height, float time, ImVec2 mouse, float dim,
                      const ImVec4& accent, const ImVec4& accent2);

// Adds one glass pane to a draw list (a flat `panel` rectangle in the fallback).
void glassRect(ImDrawList* dl, ImVec2 min, ImVec2 max, float rounding, float alpha, float tint,
               float refraction);

// What one pane's callback draws; refraction is already × scale.
struct GlassRect {
  float minX, minY, maxX, maxY;
  float rounding, alpha, tint, refraction;
};

struct PixelSize {
  int w, h;
};
// Size of the blur textures: a quarter of the framebuffer, rounded up.
PixelSize quarterSize(int width, int height);

struct PixelBox {
  int x, y, w, h;  // framebuffer pixels, y from the bottom
};
struct GlassPlacement {
  PixelBox scissor;  // the visible part: pane ∩ clip rectangle
  float rect[4];     // the whole pane: x, y (from the bottom), width, height
};
// Places a pane in framebuffer pixels; empty when the clip rectangle misses it.
std::optional<GlassPlacement> placeGlass(const GlassRect& pane, const ImVec4& clip,
                                         ImVec2 displayPos, ImVec2 framebufferScale,
                                         int framebufferHeight);

}  // namespace ui
