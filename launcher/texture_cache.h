// Pictures fetched through the back end ("fetch_image", RGBA in Base64) and
// kept as OpenGL textures for the rest of the run, one record per URL. UI
// thread only: replies arrive in the frame's poll, so no lock. Records are
// never removed and keep their addresses (a node-based map).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "backend.h"

namespace tex {

struct Texture {
  unsigned int id = 0;  // OpenGL texture name; 0 until uploaded
  int width = 0, height = 0;
  bool pending = false;  // the request is outstanding
  bool failed = false;   // the request or the upload failed; never asked again
};

// Creates the texture from w × h RGBA bytes; returns its name, or 0 when the
// driver refuses it (larger than GL_MAX_TEXTURE_SIZE, or an error).
using Uploader = unsigned int (*)(const uint8_t* rgba, int w, int h, bool pixelated);

// Replaces the upload (tests have no OpenGL); returns the one it replaced.
Uploader setUploader(Uploader uploader);

// The uploaded record for the URL, or null: for an empty URL, while loading
// and after a failure. The first call sends "fetch_image" {"url", "max"}; the
// first call for a URL decides `pixelated` and `max` (0 is full size).
const Texture* get(Backend& backend, const std::string& url, bool pixelated, int max);

// The reply of "fetch_image": {"w", "h", "rgba"}.
void uploadReply(const std::string& url, bool pixelated, bool ok, const Json& data);

// The record whatever its state, or null when the URL was never asked for.
const Texture* find(const std::string& url);

// Forgets every record without deleting textures; for tests only.
void clearForTests();

}  // namespace tex

// RFC 4648's standard alphabet; every other character, "=" included, is
// skipped, and bits left over at the end are dropped.
std::vector<uint8_t> base64Decode(std::string_view text);
