// Pictures from the web (project icons, skins) decoded into 8-bit RGBA for
// the front end, which has no decoder of its own, and shrunk to a bound.
// Plain functions on values; run on the blocking pool. The decoders
// (stb_image, libwebp) and the resampler stay behind this header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ctx/result.h"

namespace tolvane {

struct Image {
  uint32_t w = 0;
  uint32_t h = 0;
  // w x h x 4 bytes: rows from the top, pixels from the left, each red,
  // green, blue, alpha; alpha not premultiplied.
  std::string rgba;
};

struct ImageSize {
  uint32_t w = 0;
  uint32_t h = 0;
};

// The largest pictures decoded, checked against the header before any pixel
// is. A bounded picture is shrunk right after decoding, so it may be large
// (64 megapixels: 256 MiB of RGBA for a moment); an unbounded one goes to
// the front end as it is, as Base64 text (4 megapixels: 16 MiB of RGBA).
inline constexpr uint64_t kMaxShrunkPixels = uint64_t{64} * 1024 * 1024;
inline constexpr uint64_t kMaxUnboundedPixels = uint64_t{2048} * 2048;

// Decodes the bytes as one still picture: PNG, JPEG, GIF or WebP, told
// apart by their signature, never by a name or content type; an animated GIF
// or WebP gives its first frame.
// When max is not 0 and a side is longer than max, the picture is shrunk to
// fit inside max x max with its aspect ratio; it is never enlarged. Every
// failure reads "decoding image: {reason}".
Result<Image> decode_image(std::string_view bytes, uint32_t max);

// The size a PNG's header gives, read without decoding and without the pixel
// caps, so that a caller taking only certain sizes can refuse the others by
// their size. Nothing when the bytes do not begin with a PNG signature and a
// whole header chunk of sides from 1 to 2^31 - 1: decode_image then tells why.
std::optional<ImageSize> read_png_size(std::string_view bytes);

}  // namespace tolvane
