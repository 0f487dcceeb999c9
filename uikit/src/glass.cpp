/*
 * Renders the animated backdrop and frosted-glass panes with raw OpenGL. initRenderer loads the
 * post-1.1 entry points through a replaceable lookup and links four programs. renderBackground
 * draws the scene shader into a full-size texture, blurs it at quarter size and copies the sharp
 * scene to the screen. glassRect queues draw-list callbacks that sample that blur inside each
 * pane's rounded rectangle. All state sits in one Renderer, and the callbacks read the blur and
 * the size left by the last renderBackground, so it must run before the draw lists render. When
 * the renderer is not ready, the backdrop is a flat clear and panes are flat panel-coloured
 * rectangles.
 */
#include "uikit/glass.h"

#include <GLFW/glfw3.h>  // includes the system's OpenGL 1.1 header

#include <algorithm>
#include <cstdio>
#include <deque>

#include "uikit/theme.h"

namespace ui {
namespace {

// OpenGL names beyond 1.1, declared here so the renderer needs no loader header.
using GLchar = char;
constexpr GLenum kFragmentShader = 0x8B30;
constexpr GLenum kVertexShader = 0x8B31;
constexpr GLenum kCompileStatus = 0x8B81;
constexpr GLenum kLinkStatus = 0x8B82;
constexpr GLenum kInfoLogLength = 0x8B84;
constexpr GLenum kFramebuffer = 0x8D40;
constexpr GLenum kColorAttachment0 = 0x8CE0;
constexpr GLenum kTexture0 = 0x84C0;
constexpr GLint kClampToEdge = 0x812F;

// Entry points filled by initRenderer through the lookup; they are usable only after it has found
// every one.
struct Gl {
  GLuint (*CreateShader)(GLenum);
  void (*ShaderSource)(GLuint, GLsizei, const GLchar* const*, const GLint*);
  void (*CompileShader)(GLuint);
  void (*GetShaderiv)(GLuint, GLenum, GLint*);
  void (*GetShaderInfoLog)(GLuint, GLsizei, GLsizei*, GLchar*);
  GLuint (*CreateProgram)();
  void (*AttachShader)(GLuint, GLuint);
  void (*LinkProgram)(GLuint);
  void (*GetProgramiv)(GLuint, GLenum, GLint*);
  void (*DeleteShader)(GLuint);
  void (*UseProgram)(GLuint);
  GLint (*GetUniformLocation)(GLuint, const GLchar*);
  void (*Uniform1f)(GLint, GLfloat);
  void (*Uniform1i)(GLint, GLint);
  void (*Uniform2f)(GLint, GLfloat, GLfloat);
  void (*Uniform3f)(GLint, GLfloat, GLfloat, GLfloat);
  void (*Uniform4f)(GLint, GLfloat, GLfloat, GLfloat, GLfloat);
  void (*GenFramebuffers)(GLsizei, GLuint*);
  void (*BindFramebuffer)(GLenum, GLuint);
  void (*FramebufferTexture2D)(GLenum, GLenum, GLenum, GLuint, GLint);
  void (*GenVertexArrays)(GLsizei, GLuint*);
  void (*BindVertexArray)(GLuint);
  void (*ActiveTexture)(GLenum);
};

// The default lookup; like glfwGetProcAddress, it needs a current GL context.
void* glfwLookup(const char* name) {
  return reinterpret_cast<void*>(glfwGetProcAddress(name));
}

// background, blur, copy and glass are program ids. scene is the full-size target and blurA and
// blurB are the quarter-size ones. width and height are the size the targets were made for, and
// they stay 0 until the first renderBackground.
struct Renderer {
  GlProcLookup lookup = glfwLookup;
  bool ready = false;
  Gl gl{};
  GLuint background = 0, blur = 0, copy = 0, glass = 0;
  GLuint vao = 0, fbo = 0;
  GLuint scene = 0, blurA = 0, blurB = 0;
  int width = 0, height = 0;
  PixelSize quarter{0, 0};
  // The library keeps only a pointer with each callback, so the panes of the
  // frame being built live here until it has been rendered.
  int paneFrame = -1;
  // A deque, because push_back keeps existing elements at their addresses, which the queued
  // callbacks hold.
  std::deque<GlassRect> panes;
};

Renderer& R() {
  static Renderer r;
  return r;
}

// The shared vertex shader: one triangle covering the target, made from the
// vertex index alone.
const char* kVertexSource = R"(#version 130
void main() {
  vec2 p = vec2((gl_VertexID * 2) & 2, gl_VertexID & 2);
  gl_Position = vec4(2.0 * p - 1.0, 0.0, 1.0);
}
)";

// smoothstep with its first edge above its second is undefined in GLSL; this
// Hermite step gives the falling curve such calls mean, on every driver.
#define HERMITE_STEP                                     \
  "float hermite(float e0, float e1, float x) {\n"       \
  "  float t = clamp((x - e0) / (e1 - e0), 0.0, 1.0);\n" \
  "  return t * t * (3.0 - 2.0 * t);\n"                  \
  "}\n"

// Procedural backdrop: a sky gradient from horizon to top, twinkling stars that fade in above
// mid-height, a glowing sun, five scrolling ridge layers shifted by the mouse for parallax, and 26
// rising motes that dim as they climb. Last come a darkening toward the left edge, a radial
// vignette, and uDim, which darkens by up to 40%.
const char* kBackgroundSource = "#version 130\n" HERMITE_STEP R"(
uniform vec2 uRes;
uniform float uTime;
uniform vec2 uMouse;
uniform vec3 uA;
uniform vec3 uB;
uniform float uDim;
out vec4 fragColor;

float hash(float n) { return fract(sin(n) * 43758.5453); }
float hashPoint(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

float ridge(float x, float seed) {
  float sum = 0.0;
  float a = 0.55;
  float f = 1.0;
  for (int i = 0; i < 5; i++) {
    float n = 1.0 - abs(2.0 * (0.5 + 0.5 * sin(2.3 * x * f + 13.7 * seed + 1.7 * float(i))) - 1.0);
    sum += a * n * n;
    a *= 0.5;
    f *= 2.07;
  }
  return sum;
}

void main() {
  vec2 uv = gl_FragCoord.xy / uRes;
  float asp = uRes.x / uRes.y;
  vec2 m = uMouse - 0.5;

  vec3 top = vec3(0.015, 0.016, 0.035) + 0.06 * uA;
  vec3 hor = 0.62 * mix(uA, uB, 0.35) + 0.04;
  vec3 col = mix(hor, top, pow(clamp(uv.y, 0.0, 1.0), 0.75));

  vec2 grid = uv * vec2(asp, 1.0) * 170.0;
  float r = hashPoint(floor(grid));
  if (r > 0.982) {
    float d = length(fract(grid) - 0.5);
    col += hermite(0.09, 0.0, d) * (0.5 + 0.5 * sin(2.0 * uTime + 90.0 * r)) * hermite(0.4, 0.95, uv.y);
  }

  vec2 sun = vec2(0.70 - 0.03 * m.x, 0.50 + 0.015 * m.y);
  float sd = length((uv - sun) * vec2(asp, 1.0));
  col += 0.5 * uB * exp(-5.5 * sd) + 0.22 * uA * exp(-1.6 * sd);
  col += vec3(1.0, 0.96, 0.92) * 0.9 * hermite(0.062, 0.056, sd);

  for (int i = 0; i < 5; i++) {
    float fi = float(i);
    float depth = (fi + 1.0) / 5.0;
    float x = uv.x * asp * (0.7 + 0.33 * fi) + uTime * 0.0035 * (fi + 1.0) - 0.09 * m.x * depth;
    float h = 0.50 - 0.085 * fi + 0.02 * m.y * depth + ridge(x, fi) * (0.17 - 0.014 * fi);
    vec3 mc = mix(0.8 * hor, vec3(0.010, 0.012, 0.022), pow(depth, 0.6)) + 0.04 * uA * (1.0 - depth);
    if (uv.y < h) {
      col = mc + (0.5 * uB + 0.3 * hor) * 0.5 * hermite(h - 0.005, h, uv.y) * (1.0 - 0.7 * depth);
    } else {
      col = mix(col, hor, 0.16 * (1.0 - depth) * hermite(h + 0.10, h, uv.y));
    }
  }

  for (int k = 0; k < 26; k++) {
    float fk = float(k);
    float speed = 0.015 + 0.035 * hash(7.0 * fk);
    float y = fract(hash(5.3 * fk) + uTime * speed);
    vec2 pos = vec2(hash(3.1 * fk) + 0.015 * sin(0.6 * uTime + fk), y);
    float d = length((uv - pos) * vec2(asp, 1.0));
    col += uB * (0.7 * hermite(0.0035, 0.0, d) + 0.18 * exp(-140.0 * d)) * (1.0 - y) * hermite(0.0, 0.1, y);
  }

  col *= mix(0.6, 1.0, hermite(0.0, 0.62, uv.x));
  float v = 1.25 * length(uv - 0.5);
  col *= 1.0 - 0.38 * v * v;
  col *= 1.0 - 0.4 * uDim;
  fragColor = vec4(col, 1.0);
}
)";

// A 9-tap Gaussian folded into five linearly filtered taps.
const char* kBlurSource = R"(#version 130
uniform sampler2D uTex;
uniform vec2 uDir;
uniform vec2 uRes;
out vec4 fragColor;
void main() {
  vec2 uv = gl_FragCoord.xy / uRes;
  vec2 o = uDir / uRes;
  vec3 c = 0.227 * texture(uTex, uv).rgb
         + 0.316 * (texture(uTex, uv + 1.38 * o).rgb + texture(uTex, uv - 1.38 * o).rgb)
         + 0.070 * (texture(uTex, uv + 3.23 * o).rgb + texture(uTex, uv - 3.23 * o).rgb);
  fragColor = vec4(c, 1.0);
}
)";

// With the target the same size as the texture, each pixel reads its own texel; alpha is forced to
// 1.
const char* kCopySource = R"(#version 130
uniform sampler2D uTex;
uniform vec2 uRes;
out vec4 fragColor;
void main() {
  fragColor = vec4(texture(uTex, gl_FragCoord.xy / uRes).rgb, 1.0);
}
)";

// sdr is the signed distance to the rounded rectangle, negative inside. Pixels over one pixel
// outside are discarded, and the edge is antialiased across one pixel. Near the edge (e rises
// toward 1 within a band of at most 34 px), the blur is sampled shifted inward along the normal,
// with red and blue split apart. The colour is then brightened and tinted toward uTintCol, given a
// rim line lit from the upper left, and given a soft highlight toward the top.
const char* kGlassSource = "#version 130\n" HERMITE_STEP R"(
uniform sampler2D uBlur;
uniform vec2 uRes;
uniform vec4 uRect;
uniform float uRadius;
uniform float uAlpha;
uniform float uTint;
uniform float uRefract;
uniform vec3 uTintCol;
out vec4 fragColor;

float sdr(vec2 p, vec2 b, float r) {
  vec2 q = abs(p) - b + r;
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

void main() {
  vec2 hb = 0.5 * uRect.zw;
  vec2 p = gl_FragCoord.xy - (uRect.xy + hb);
  float radius = min(uRadius, min(hb.x, hb.y));
  float d = sdr(p, hb, radius);
  if (d > 1.0) discard;
  float aa = clamp(0.5 - d, 0.0, 1.0);

  float band = min(0.6 * min(hb.x, hb.y), 34.0);
  float e = 1.0 - clamp(-d / band, 0.0, 1.0);

  vec2 n = normalize(vec2(sdr(p + vec2(1.0, 0.0), hb, radius) - sdr(p - vec2(1.0, 0.0), hb, radius),
                          sdr(p + vec2(0.0, 1.0), hb, radius) - sdr(p - vec2(0.0, 1.0), hb, radius))
                     + 0.00001);

  vec2 uv = (gl_FragCoord.xy - n * pow(e, 2.2) * uRefract) / uRes;
  vec2 c = n * e * e * 2.5 / uRes;
  vec3 col = vec3(texture(uBlur, uv + c).r, texture(uBlur, uv).g, texture(uBlur, uv - c).b);

  col = 1.12 * col + 0.015;
  col = mix(col, uTintCol, uTint);

  vec2 L = normalize(vec2(-0.55, 0.85));
  float lit = 0.25 + 0.75 * max(dot(n, L), 0.0);
  col += 0.55 * lit * hermite(2.2, 0.0, abs(d + 1.1));

  col += 0.07 * pow(e, 5.0);
  col += 0.055 * hermite(-0.1 * hb.y, hb.y, p.y);
  fragColor = vec4(col, aa * uAlpha);
}
)";

// Returns the shader even when compilation fails, after printing up to 1023 bytes of its log; the
// failure then shows up as a failed link in linkProgram.
GLuint compileShader(GLenum type, const char* source) {
  const Gl& gl = R().gl;
  const GLuint shader = gl.CreateShader(type);
  gl.ShaderSource(shader, 1, &source, nullptr);
  gl.CompileShader(shader);
  GLint ok = 0;
  gl.GetShaderiv(shader, kCompileStatus, &ok);
  if (!ok) {
    GLchar log[1024] = {};
    gl.GetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "glass shader: %s\n", log);
  }
  return shader;
}

// Every program shares the full-target vertex shader. The shaders are flagged for deletion once
// attached and linked, and the GL frees them with the program. Returns 0 on a failed link, which
// keeps ready false.
GLuint linkProgram(const char* fragmentSource) {
  const Gl& gl = R().gl;
  const GLuint vs = compileShader(kVertexShader, kVertexSource);
  const GLuint fs = compileShader(kFragmentShader, fragmentSource);
  const GLuint program = gl.CreateProgram();
  gl.AttachShader(program, vs);
  gl.AttachShader(program, fs);
  gl.LinkProgram(program);
  gl.DeleteShader(vs);
  gl.DeleteShader(fs);
  GLint ok = 0;
  gl.GetProgramiv(program, kLinkStatus, &ok);
  return ok ? program : 0;
}

// An RGBA8 texture with no initial data. Linear filtering lets the blur's fractional tap offsets
// blend neighbouring texels, and edge clamping makes taps past the border repeat it. The texture
// is left bound to the active unit.
GLuint createTarget(int w, int h) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, kClampToEdge);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, kClampToEdge);
  return texture;
}

// Every pass renders through the one shared framebuffer object, so this swaps its colour
// attachment and sets a viewport of the target's size.
void bindTarget(GLuint texture, int w, int h) {
  const Gl& gl = R().gl;
  gl.BindFramebuffer(kFramebuffer, R().fbo);
  gl.FramebufferTexture2D(kFramebuffer, kColorAttachment0, GL_TEXTURE_2D, texture, 0);
  glViewport(0, 0, w, h);
}

// Looked up by name on each call; an unknown name gives -1, and GL ignores sets to location -1.
GLint uniform(GLuint program, const char* name) {
  return R().gl.GetUniformLocation(program, name);
}

// Expects the blur program in use with uTex and uRes already set; only the direction changes per
// pass. The quarter-size viewport makes a pass that reads the full-size scene downsample it as
// well.
void blurPass(GLuint source, GLuint target, float dx, float dy) {
  Renderer& r = R();
  bindTarget(target, r.quarter.w, r.quarter.h);
  r.gl.ActiveTexture(kTexture0);
  glBindTexture(GL_TEXTURE_2D, source);
  r.gl.Uniform2f(uniform(r.blur, "uDir"), dx, dy);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

// Zeroes each id, so a repeated call deletes nothing twice and renderBackground's size check
// starts from empty targets.
void deleteTargets() {
  Renderer& r = R();
  for (GLuint* t : {&r.scene, &r.blurA, &r.blurB}) {
    if (*t) glDeleteTextures(1, t);
    *t = 0;
  }
}

// Stores the looked-up pointer even when it is null and reports whether it was found;
// initRenderer's && chain stops at the first miss.
template <class F>
bool load(F& fn, const char* name) {
  void* p = R().lookup(name);
  fn = reinterpret_cast<F>(p);
  return p != nullptr;
}

// Runs while the backend renders the draw list, and does nothing until renderBackground has made
// the blur targets. It places the pane in framebuffer pixels, clipped by the command's clip
// rectangle, and draws the full-target triangle with the glass program under a scissor, so only
// the pane's pixels are shaded. It changes blend, scissor, program and texture; glassRect queues
// the backend's state reset right after it.
void glassCallback(const ImDrawList*, const ImDrawCmd* cmd) {
  Renderer& r = R();
  if (!r.ready || !r.blurB) return;
  const auto* pane = static_cast<const GlassRect*>(cmd->UserCallbackData);
  ImVec2 displayPos(0, 0), fbScale(1, 1);
  // Without draw data, the origin and a scale of 1 are assumed.
  if (const ImDrawData* data = ImGui::GetDrawData()) {
    displayPos = data->DisplayPos;
    fbScale = data->FramebufferScale;
  }
  // r.height is the framebuffer height recorded by the last renderBackground, used to flip y to
  // GL's bottom-left origin.
  const auto placed = placeGlass(*pane, cmd->ClipRect, displayPos, fbScale, r.height);
  if (!placed) return;
  const Gl& gl = r.gl;
  glEnable(GL_SCISSOR_TEST);
  glScissor(placed->scissor.x, placed->scissor.y, placed->scissor.w, placed->scissor.h);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.BindVertexArray(r.vao);
  gl.UseProgram(r.glass);
  gl.ActiveTexture(kTexture0);
  glBindTexture(GL_TEXTURE_2D, r.blurB);
  gl.Uniform1i(uniform(r.glass, "uBlur"), 0);
  gl.Uniform2f(uniform(r.glass, "uRes"), static_cast<float>(r.width), static_cast<float>(r.height));
  gl.Uniform4f(uniform(r.glass, "uRect"), placed->rect[0], placed->rect[1], placed->rect[2],
               placed->rect[3]);
  // Rounding and refraction are in UI units and are converted to framebuffer pixels with the
  // horizontal scale.
  gl.Uniform1f(uniform(r.glass, "uRadius"), pane->rounding * fbScale.x);
  gl.Uniform1f(uniform(r.glass, "uAlpha"), pane->alpha);
  gl.Uniform1f(uniform(r.glass, "uTint"), pane->tint);
  gl.Uniform1f(uniform(r.glass, "uRefract"), pane->refraction * fbScale.x);
  gl.Uniform3f(uniform(r.glass, "uTintCol"), palette.bg1.x, palette.bg1.y, palette.bg1.z);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

}  // namespace

// Takes effect only for a later initRenderer, since load reads the lookup; null restores the GLFW
// one.
void setGlProcLookup(GlProcLookup lookup) {
  R().lookup = lookup ? lookup : glfwLookup;
}

bool rendererReady() {
  return R().ready;
}

// Needs a current GL context. ready becomes true only when every entry point was found and all
// four programs linked; otherwise callers get the flat fallbacks.
bool initRenderer() {
  Renderer& r = R();
  Gl& gl = r.gl;
  r.ready = false;
  const bool found =
      load(gl.CreateShader, "glCreateShader") && load(gl.ShaderSource, "glShaderSource") &&
      load(gl.CompileShader, "glCompileShader") && load(gl.GetShaderiv, "glGetShaderiv") &&
      load(gl.GetShaderInfoLog, "glGetShaderInfoLog") &&
      load(gl.CreateProgram, "glCreateProgram") && load(gl.AttachShader, "glAttachShader") &&
      load(gl.LinkProgram, "glLinkProgram") && load(gl.GetProgramiv, "glGetProgramiv") &&
      load(gl.DeleteShader, "glDeleteShader") && load(gl.UseProgram, "glUseProgram") &&
      load(gl.GetUniformLocation, "glGetUniformLocation") && load(gl.Uniform1f, "glUniform1f") &&
      load(gl.Uniform1i, "glUniform1i") && load(gl.Uniform2f, "glUniform2f") &&
      load(gl.Uniform3f, "glUniform3f") && load(gl.Uniform4f, "glUniform4f") &&
      load(gl.GenFramebuffers, "glGenFramebuffers") &&
      load(gl.BindFramebuffer, "glBindFramebuffer") &&
      load(gl.FramebufferTexture2D, "glFramebufferTexture2D") &&
      load(gl.GenVertexArrays, "glGenVertexArrays") &&
      load(gl.BindVertexArray, "glBindVertexArray") && load(gl.ActiveTexture, "glActiveTexture");
  if (!found) return false;
  r.background = linkProgram(kBackgroundSource);
  r.blur = linkProgram(kBlurSource);
  r.copy = linkProgram(kCopySource);
  r.glass = linkProgram(kGlassSource);
  gl.GenVertexArrays(1, &r.vao);
  gl.GenFramebuffers(1, &r.fbo);
  r.ready = r.background && r.blur && r.copy && r.glass;
  return r.ready;
}

// Frees the render targets and returns every field to its default except the lookup set through
// setGlProcLookup; nothing but the flat fallbacks draws until initRenderer runs again.
void resetRenderer() {
  deleteTargets();
  Renderer& r = R();
  const GlProcLookup lookup = r.lookup;
  r = Renderer{};
  r.lookup = lookup;
}

// Rounds up so no edge pixel is lost: 1919 × 1080 gives 480 × 270.
PixelSize quarterSize(int width, int height) {
  return {(width + 3) / 4, (height + 3) / 4};
}

// Converts the pane and the clip rectangle from display coordinates to framebuffer pixels and
// intersects them; returns nullopt when nothing is visible. Example: pane (10, 20)–(110, 70),
// display origin 0, scale 2, framebuffer height 600, clip the whole screen. That gives l 20, t 40,
// right 220, bottom 140, so the scissor is (20, 460, 201, 101) and rect is (20, 460, 200, 100).
std::optional<GlassPlacement> placeGlass(const GlassRect& pane, const ImVec4& clip,
                                         ImVec2 displayPos, ImVec2 fbScale, int fbHeight) {
  const float l = (pane.minX - displayPos.x) * fbScale.x;
  const float t = (pane.minY - displayPos.y) * fbScale.y;
  const float rr = (pane.maxX - displayPos.x) * fbScale.x;
  const float b = (pane.maxY - displayPos.y) * fbScale.y;
  const float cl = (clip.x - displayPos.x) * fbScale.x;
  const float ct = (clip.y - displayPos.y) * fbScale.y;
  const float cr = (clip.z - displayPos.x) * fbScale.x;
  const float cb = (clip.w - displayPos.y) * fbScale.y;
  const float vl = std::max(l, cl), vt = std::max(t, ct);
  const float vr = std::min(rr, cr), vb = std::min(b, cb);
  if (vr <= vl || vb <= vt) return std::nullopt;
  GlassPlacement out{};
  const float fh = static_cast<float>(fbHeight);
  out.scissor = {static_cast<int>(vl), static_cast<int>(fh - vb), static_cast<int>(vr - vl + 1),
                 static_cast<int>(vb - vt + 1)};
  // rect is the whole unclipped pane: its bottom-left corner in GL pixels, then width and height.
  // The shader centres on xy + zw/2, so clipping changes only the scissor, never the pane's shape.
  out.rect[0] = l;
  out.rect[1] = fh - b;
  out.rect[2] = rr - l;
  out.rect[3] = b - t;
  return out;
}

// Once per frame, before the draw lists: draws the scene, runs four blur passes into the quarter
// targets, and copies the sharp scene to the default framebuffer. blurB is left holding the blur
// the glass panes sample.
void renderBackground(int w, int h, float time, ImVec2 mouse, float dim, const ImVec4& accent,
                      const ImVec4& accent2) {
  Renderer& r = R();
  if (!r.ready || w <= 0 || h <= 0) {
    glClearColor(0.04f, 0.05f, 0.075f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    return;
  }
  const Gl& gl = r.gl;
  // Also runs on the first call, since width starts at 0, so the targets always match the
  // framebuffer size.
  if (w != r.width || h != r.height) {
    deleteTargets();
    r.width = w;
    r.height = h;
    r.quarter = quarterSize(w, h);
    r.scene = createTarget(w, h);
    r.blurA = createTarget(r.quarter.w, r.quarter.h);
    r.blurB = createTarget(r.quarter.w, r.quarter.h);
  }
  // Clears blend and scissor state the UI render may have left, so the passes overwrite their
  // targets whole.
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  gl.BindVertexArray(r.vao);

  bindTarget(r.scene, w, h);
  gl.UseProgram(r.background);
  gl.Uniform2f(uniform(r.background, "uRes"), static_cast<float>(w), static_cast<float>(h));
  gl.Uniform1f(uniform(r.background, "uTime"), time);
  // Flipped because the shader's uv has y up; the shader centres the mouse by subtracting 0.5, so
  // it reads it as a fraction of the window.
  gl.Uniform2f(uniform(r.background, "uMouse"), mouse.x, 1.0f - mouse.y);
  gl.Uniform3f(uniform(r.background, "uA"), accent.x, accent.y, accent.z);
  gl.Uniform3f(uniform(r.background, "uB"), accent2.x, accent2.y, accent2.z);
  gl.Uniform1f(uniform(r.background, "uDim"), dim);
  glDrawArrays(GL_TRIANGLES, 0, 3);

  gl.UseProgram(r.blur);
  // uTex reads unit 0, where blurPass binds each pass's source.
  gl.Uniform1i(uniform(r.blur, "uTex"), 0);
  gl.Uniform2f(uniform(r.blur, "uRes"), static_cast<float>(r.quarter.w),
               static_cast<float>(r.quarter.h));
  // Horizontal then vertical, twice, with the second round's taps twice as far apart. The chain is
  // scene → A → B → A → B, ending in blurB.
  blurPass(r.scene, r.blurA, 1, 0);
  blurPass(r.blurA, r.blurB, 0, 1);
  blurPass(r.blurB, r.blurA, 2, 0);
  blurPass(r.blurA, r.blurB, 0, 2);

  gl.BindFramebuffer(kFramebuffer, 0);
  glViewport(0, 0, w, h);
  gl.UseProgram(r.copy);
  gl.Uniform1i(uniform(r.copy, "uTex"), 0);
  gl.Uniform2f(uniform(r.copy, "uRes"), static_cast<float>(w), static_cast<float>(h));
  gl.ActiveTexture(kTexture0);
  glBindTexture(GL_TEXTURE_2D, r.scene);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  gl.UseProgram(0);
}

// Panes with alpha at or below 0.003, or under 2 px on either side, are skipped.
void glassRect(ImDrawList* dl, ImVec2 min, ImVec2 max, float rounding, float alpha, float tint,
               float refraction) {
  if (alpha <= 0.003f || max.x - min.x < 2 || max.y - min.y < 2) return;
  Renderer& r = R();
  if (!r.ready) {
    // Packed without the style's alpha, like the shader's output: a fading
    // modal already passes its fade as `alpha`.
    ImVec4 flat = palette.panel;
    flat.w *= 0.9f * alpha;
    dl->AddRectFilled(min, max, ImGui::ColorConvertFloat4ToU32(flat), rounding);
    return;
  }
  // The list is cleared only on the first pane of a new frame, so the pointers queued this frame
  // stay valid until it has been rendered.
  const int frame = ImGui::GetFrameCount();
  if (r.paneFrame != frame) {
    r.panes.clear();
    r.paneFrame = frame;
  }
  // Refraction is scaled by ui::scale here, and by the framebuffer scale in the callback.
  r.panes.push_back({min.x, min.y, max.x, max.y, rounding, alpha, tint, refraction * scale});
  // The pane's address rides with the callback. The reset that follows makes the backend restore
  // its own state for the draw commands after the glass.
  dl->AddCallback(glassCallback, &r.panes.back());
  dl->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

}  // namespace ui
