/*
 * Draws the kit's line icons into a draw list. Each icon is a few strokes laid out in unit
 * coordinates around the centre, mostly within ±0.42, and scaled by size in pixels. IconPainter
 * carries the list, centre, size, colour and stroke width, and the small helpers map unit points
 * through at before drawing, so each case body only names shapes.
 */
#include "uikit/icons.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "imgui_internal.h"

namespace ui {
namespace {

// Unit offsets to pixels: with centre (100, 50) and size 20, (0.3, −0.1) maps to (106, 48).
ImVec2 at(const IconPainter& p, float x, float y) {
  return ImVec2(p.centre.x + p.size * x, p.centre.y + p.size * y);
}

// Rounding is in unit coordinates and scales with size like the corners.
void rect(const IconPainter& p, float x0, float y0, float x1, float y1, float rounding) {
  p.drawList->AddRect(at(p, x0, y0), at(p, x1, y1), p.color, rounding * p.size, 0, p.stroke);
}

void circle(const IconPainter& p, float x, float y, float radius, int segments) {
  p.drawList->AddCircle(at(p, x, y), radius * p.size, p.color, segments, p.stroke);
}

// Unlike circle, the radius is in pixels, so callers scale it themselves; 0 segments lets the
// library choose.
void disc(const IconPainter& p, float x, float y, float radiusPixels, int segments = 0) {
  p.drawList->AddCircleFilled(at(p, x, y), radiusPixels, p.color, segments);
}

// Angles are radians measured from +x toward +y, which points down on screen.
void arc(const IconPainter& p, float x, float y, float radius, float a0, float a1, int segments) {
  p.drawList->PathArcTo(at(p, x, y), radius * p.size, a0, a1, segments);
  p.drawList->PathStroke(p.color, 0, p.stroke);
}

void triangle(const IconPainter& p, ImVec2 a, ImVec2 b, ImVec2 c) {
  p.drawList->AddTriangleFilled(at(p, a.x, a.y), at(p, b.x, b.y), at(p, c.x, c.y), p.color);
}

}  // namespace

// 8.5% of the size, at least 1.5 px: size 16 gives 1.5 (not 1.36), and size 24 gives 2.04.
float iconStroke(float size) {
  return std::max(size * 0.085f, 1.5f);
}

void iconLine(const IconPainter& p, float x0, float y0, float x1, float y1) {
  p.drawList->AddLine(at(p, x0, y0), at(p, x1, y1), p.color, p.stroke);
}

// Maps the points into a temporary vector, because AddPolyline takes one contiguous array of pixel
// points.
void iconPolyline(const IconPainter& p, std::initializer_list<ImVec2> points, bool closed) {
  std::vector<ImVec2> mapped;
  mapped.reserve(points.size());
  for (const ImVec2& q : points) mapped.push_back(at(p, q.x, q.y));
  p.drawList->AddPolyline(mapped.data(), static_cast<int>(mapped.size()), p.color,
                          closed ? ImDrawFlags_Closed : ImDrawFlags_None, p.stroke);
}

void icon(ImDrawList* dl, int id, ImVec2 centre, float size, ImU32 color) {
  const IconPainter p{dl, centre, size, color, iconStroke(size)};
  switch (id) {
    case IconHome:
      iconPolyline(p, {{-0.42f, 0}, {0, -0.38f}, {0.42f, 0}}, false);
      iconPolyline(p, {{-0.3f, -0.1f}, {-0.3f, 0.36f}, {0.3f, 0.36f}, {0.3f, -0.1f}}, false);
      iconPolyline(p, {{-0.08f, 0.36f}, {-0.08f, 0.12f}, {0.08f, 0.12f}, {0.08f, 0.36f}}, false);
      break;
    case IconGrid:
      rect(p, -0.38f, -0.38f, -0.06f, -0.06f, 0.07f);
      rect(p, 0.06f, -0.38f, 0.38f, -0.06f, 0.07f);
      rect(p, -0.38f, 0.06f, -0.06f, 0.38f, 0.07f);
      rect(p, 0.06f, 0.06f, 0.38f, 0.38f, 0.07f);
      break;
    case IconPerson:
      circle(p, 0, -0.14f, 0.17f, 20);
      // Angles from π to 2π lie above the arc's centre on screen, so this is an upper half-circle
      // forming the shoulders below the head.
      arc(p, 0, 0.44f, 0.32f, 1.05f * IM_PI, 1.95f * IM_PI, 20);
      break;
    case IconGear: {
      circle(p, 0, 0, 0.13f, 16);
      circle(p, 0, 0, 0.28f, 24);
      // Eight teeth 45° apart, running from the outer ring at 0.28 to 0.42 and drawn 1.6 times
      // thicker than the rings.
      for (int k = 0; k < 8; ++k) {
        const float a = k * IM_PI / 4;
        const ImVec2 d(std::cos(a), std::sin(a));
        dl->AddLine(at(p, d.x * 0.28f, d.y * 0.28f), at(p, d.x * 0.42f, d.y * 0.42f), color,
                    1.6f * p.stroke);
      }
      break;
    }
    case IconTerminal:
      rect(p, -0.42f, -0.34f, 0.42f, 0.34f, 0.08f);
      iconPolyline(p, {{-0.22f, -0.1f}, {-0.06f, 0.03f}, {-0.22f, 0.16f}}, false);
      iconLine(p, 0.02f, 0.16f, 0.22f, 0.16f);
      break;
    case IconPlay:
      triangle(p, {-0.22f, -0.34f}, {0.34f, 0}, {-0.22f, 0.34f});
      break;
    case IconStop:
      // A filled square whose rounding, 0.08 × size, is already in pixels.
      dl->AddRectFilled(at(p, -0.26f, -0.26f), at(p, 0.26f, 0.26f), color, 0.08f * size);
      break;
    case IconPlus:
      iconLine(p, -0.32f, 0, 0.32f, 0);
      iconLine(p, 0, -0.32f, 0, 0.32f);
      break;
    case IconFolder:
      // A closed outline whose second and third points step down to form the tab on the upper
      // left.
      iconPolyline(p,
                   {{-0.42f, -0.28f},
                    {-0.12f, -0.28f},
                    {-0.02f, -0.16f},
                    {0.42f, -0.16f},
                    {0.42f, 0.3f},
                    {-0.42f, 0.3f}},
                   true);
      break;
    case IconTrash:
      iconLine(p, -0.36f, -0.24f, 0.36f, -0.24f);
      iconPolyline(p, {{-0.12f, -0.24f}, {-0.12f, -0.36f}, {0.12f, -0.36f}, {0.12f, -0.24f}},
                   false);
      iconPolyline(p, {{-0.27f, -0.24f}, {-0.22f, 0.38f}, {0.22f, 0.38f}, {0.27f, -0.24f}}, false);
      iconLine(p, -0.07f, -0.08f, -0.07f, 0.22f);
      iconLine(p, 0.07f, -0.08f, 0.07f, 0.22f);
      break;
    case IconPencil:
      // A closed five-point outline of the body, running from the tip at the lower left to the
      // upper right; the next line is a band across its upper end.
      iconPolyline(
          p, {{-0.34f, 0.34f}, {-0.3f, 0.14f}, {0.16f, -0.32f}, {0.32f, -0.16f}, {-0.14f, 0.3f}},
          true);
      iconLine(p, 0.06f, -0.22f, 0.22f, -0.06f);
      break;
    case IconClose:
      iconLine(p, -0.28f, -0.28f, 0.28f, 0.28f);
      iconLine(p, 0.28f, -0.28f, -0.28f, 0.28f);
      break;
    case IconMinimize:
      iconLine(p, -0.3f, 0.05f, 0.3f, 0.05f);
      break;
    case IconMaximize:
      rect(p, -0.28f, -0.28f, 0.28f, 0.28f, 0.05f);
      break;
    case IconSearch:
      circle(p, -0.06f, -0.06f, 0.26f, 20);
      iconLine(p, 0.13f, 0.13f, 0.36f, 0.36f);
      break;
    case IconCheck:
      iconPolyline(p, {{-0.32f, 0.02f}, {-0.1f, 0.24f}, {0.34f, -0.24f}}, false);
      break;
    case IconRefresh: {
      // Runs clockwise on screen from the upper right around to the upper left, leaving a 0.3π gap
      // at the top. The arrowhead is placed relative to s, the arc's start point.
      arc(p, 0, 0, 0.3f, -0.35f * IM_PI, 1.35f * IM_PI, 24);
      const ImVec2 s(0.3f * std::cos(-0.35f * IM_PI), 0.3f * std::sin(-0.35f * IM_PI));
      triangle(p, {s.x - 0.16f, s.y - 0.05f}, {s.x + 0.1f, s.y - 0.12f},
               {s.x + 0.02f, s.y + 0.14f});
      break;
    }
    case IconCopy:
      rect(p, -0.3f, -0.18f, 0.16f, 0.36f, 0.06f);
      iconPolyline(p, {{-0.16f, -0.32f}, {0.3f, -0.32f}, {0.3f, 0.2f}}, false);
      break;
    case IconMore:
      // Dot radii are 7.5% of the size, in pixels.
      disc(p, -0.28f, 0, 0.075f * size);
      disc(p, 0, 0, 0.075f * size);
      disc(p, 0.28f, 0, 0.075f * size);
      break;
    case IconClock:
      circle(p, 0, 0, 0.38f, 24);
      iconPolyline(p, {{0, -0.22f}, {0, 0}, {0.16f, 0.1f}}, false);
      break;
    case IconCube:
      // The top face as a diamond outline, then the two side edges, the front vertical edge, and
      // the two bottom edges meeting at the front-bottom corner.
      dl->AddQuad(at(p, 0, -0.4f), at(p, 0.36f, -0.2f), at(p, 0, 0), at(p, -0.36f, -0.2f), color,
                  p.stroke);
      iconLine(p, -0.36f, -0.2f, -0.36f, 0.22f);
      iconLine(p, 0.36f, -0.2f, 0.36f, 0.22f);
      iconLine(p, 0, 0, 0, 0.42f);
      iconLine(p, -0.36f, 0.22f, 0, 0.42f);
      iconLine(p, 0.36f, 0.22f, 0, 0.42f);
      break;
    case IconWarning:
      iconPolyline(p, {{0, -0.38f}, {0.4f, 0.32f}, {-0.4f, 0.32f}}, true);
      iconLine(p, 0, -0.1f, 0, 0.1f);
      disc(p, 0, 0.2f, 0.7f * p.stroke);  // follows the stroke, not the size
      break;
    case IconExternal:
      // A box left open at the upper right, where a diagonal arrow and its corner head leave it.
      iconPolyline(
          p, {{0.06f, -0.32f}, {-0.34f, -0.32f}, {-0.34f, 0.34f}, {0.32f, 0.34f}, {0.32f, -0.06f}},
          false);
      iconLine(p, -0.02f, 0.06f, 0.36f, -0.36f);
      iconPolyline(p, {{0.12f, -0.36f}, {0.36f, -0.36f}, {0.36f, -0.12f}}, false);
      break;
    case IconSignOut:
      // A bracket open to the right, with an arrow leaving it rightward.
      iconPolyline(p, {{0, -0.34f}, {-0.34f, -0.34f}, {-0.34f, 0.34f}, {0, 0.34f}}, false);
      iconLine(p, -0.08f, 0, 0.38f, 0);
      iconPolyline(p, {{0.22f, -0.16f}, {0.38f, 0}, {0.22f, 0.16f}}, false);
      break;
    default:
      break;
  }
}

}  // namespace ui
