/*
 * Keeps one Texture record per URL in a static map. get creates a pending record and sends one
 * fetch. Its reply goes to uploadReply, which checks it, decodes it with base64Decode and uploads
 * it through the current uploader. Failed records stay in the map, so a URL that failed is not
 * requested again.
 */
#include "texture_cache.h"

#include <GLFW/glfw3.h>  // the system's OpenGL 1.1 header

#include <array>
#include <unordered_map>

#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F  // OpenGL 1.2; absent from Windows' 1.1 header
#endif

namespace tex {
namespace {

unsigned int glUpload(const uint8_t* rgba, int w, int h, bool pixelated) {
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  // A limit of 0 skips the check; oversized pictures fail before any texture name is made.
  if (limit > 0 && (w > limit || h > limit)) return 0;
  // Drains earlier errors so that the check after glTexImage2D sees only this upload's errors.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint id = 0;
  glGenTextures(1, &id);
  if (id == 0) return 0;
  const GLint filter = pixelated ? GL_NEAREST : GL_LINEAR;
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  // Clamping keeps linear filtering from blending in the opposite edge.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Rows are read tightly packed, without padding.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &id);
    return 0;
  }
  return id;
}

Uploader uploader = glUpload;

// unordered_map's nodes never move, so a pointer from get() outlives
// later inserts and rehashes.
std::unordered_map<std::string, Texture>& cache() {
  static std::unordered_map<std::string, Texture> map;
  return map;
}

}  // namespace

Uploader setUploader(Uploader next) {
  Uploader previous = uploader;
  // A null uploader restores the OpenGL upload.
  uploader = next ? next : glUpload;
  return previous;
}

const Texture* get(Backend& backend, const std::string& url, bool pixelated, int max) {
  if (url.empty()) return nullptr;
  auto& map = cache();
  auto it = map.find(url);
  // A pending or failed record yields null without sending a new request.
  if (it != map.end()) return it->second.id != 0 ? &it->second : nullptr;
  // The record is made before sending, so later calls in the same frame send nothing.
  map[url].pending = true;
  backend.send("fetch_image", Json{{"url", url}, {"max", max}},
               [url, pixelated](bool ok, const Json& data, const std::string&) {
                 uploadReply(url, pixelated, ok, data);
               });
  return nullptr;
}

void uploadReply(const std::string& url, bool pixelated, bool ok, const Json& data) {
  // operator[] recreates a record that clearForTests removed while the request was still out.
  Texture& t = cache()[url];
  t.pending = false;
  if (!ok) {
    t.failed = true;
    return;
  }
  const int32_t w = readInt32(data, "w", 0);
  const int32_t h = readInt32(data, "h", 0);
  // A missing w or h reads as 0 and fails the check below; w = h = 65536 would need 2^34 bytes, a
  // product that wraps to 0 in 32 bits. Surplus bytes are ignored.
  const std::vector<uint8_t> bytes = base64Decode(readString(data, "rgba"));
  // In 64 bits: w × h × 4 overflows 32 for a large reply, and a wrapped
  // product would let a short buffer reach the driver.
  if (w < 1 || h < 1 ||
      static_cast<uint64_t>(bytes.size()) <
          static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4u) {
    t.failed = true;
    return;
  }
  const unsigned int id = uploader(bytes.data(), w, h, pixelated);
  if (id == 0) {
    t.failed = true;
    return;
  }
  t.id = id;
  t.width = w;
  t.height = h;
}

const Texture* find(const std::string& url) {
  auto it = cache().find(url);
  // Unlike get, this also returns pending and failed records.
  return it == cache().end() ? nullptr : &it->second;
}

void clearForTests() { cache().clear(); }

}  // namespace tex

std::vector<uint8_t> base64Decode(std::string_view text) {
  // Every byte outside the 64-character alphabet maps to -1.
  static const std::array<int8_t, 256> table = [] {
    std::array<int8_t, 256> t{};
    t.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(alphabet[i])] = static_cast<int8_t>(i);
    return t;
  }();
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 3);
  uint32_t bits = 0;
  int pending = 0;
  // Each character adds 6 bits, and a byte is emitted once 8 are held: four characters give three
  // bytes, and "QQ==" gives one byte with 4 bits dropped.
  for (char c : text) {
    const int8_t v = table[static_cast<uint8_t>(c)];
    if (v < 0) continue;
    // Bits shifted past 32 are lost harmlessly, since at most 13 are ever still needed.
    bits = (bits << 6) | static_cast<uint32_t>(v);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      out.push_back(static_cast<uint8_t>((bits >> pending) & 0xFF));
    }
  }
  return out;
}
