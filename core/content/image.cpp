#include "content/image.h"

#include <stb_image.h>
#include <stb_image_resize.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/types.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

namespace tolvane {
namespace {

using namespace std::string_view_literals;

enum class Format { Png, Jpeg, Gif, WebP, Unknown };

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n"sv;

Format format_of(std::string_view b) {
  if (b.starts_with(kPngSignature)) return Format::Png;
  if (b.starts_with("\xff\xd8\xff"sv)) return Format::Jpeg;
  if (b.starts_with("GIF87a"sv) || b.starts_with("GIF89a"sv)) return Format::Gif;
  if (b.size() >= 12 && b.starts_with("RIFF"sv) && b.substr(8, 4) == "WEBP"sv) return Format::WebP;
  return Format::Unknown;
}

// Pixels as a decoder returned them (RGBA), freed by that decoder's own function.
struct Decoded {
  uint32_t w = 0;
  uint32_t h = 0;
  std::unique_ptr<uint8_t, void (*)(void*)> rgba{nullptr, nullptr};
};

Status check_pixel_count(uint64_t w, uint64_t h, uint32_t max) {
  uint64_t limit = max != 0 ? kMaxShrunkPixels : kMaxUnboundedPixels;
  if (w * h <= limit) return ok();
  return Error("image of " + std::to_string(w) + " x " + std::to_string(h) +
               " pixels is larger than " + std::to_string(limit >> 20) + " megapixels");
}

// stb's own short reason, reworded where it is cryptic. It may be empty: an
// unknown chunk type of zero bytes (a PNG cut after its header) is named by
// those bytes.
Error stb_error() {
  const char* reason = stbi_failure_reason();
  if (!reason || !*reason) return Error("corrupt image data");
  // stb refuses on its own a header whose pixels would pass a gigabyte, or
  // a side of more than 2^24, before telling the size.
  if (std::strcmp(reason, "too large") == 0) return Error("image too large to decode");
  if (std::strcmp(reason, "outofmem") == 0) return Error("out of memory");
  return Error(reason);
}

// PNG, JPEG and GIF (the first frame only).
Result<Decoded> decode_with_stb(std::string_view bytes, uint32_t max) {
  auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  int len = static_cast<int>(bytes.size());
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(data, len, &w, &h, &channels)) {
    // stbi_info tries every format in turn and keeps only the last one's
    // complaint ("unknown image type"). The loader picks the format by its
    // signature and stops at the same header check, naming the fault.
    if (stbi_uc* pixels = stbi_load_from_memory(data, len, &w, &h, &channels, 4)) {
      stbi_image_free(pixels);
    }
    return stb_error();
  }
  TRY_STATUS(check_pixel_count(w, h, max));
  stbi_uc* pixels = stbi_load_from_memory(data, len, &w, &h, &channels, 4);
  if (!pixels) return stb_error();
  Decoded out;
  out.w = static_cast<uint32_t>(w);
  out.h = static_cast<uint32_t>(h);
  out.rgba = {pixels, &stbi_image_free};
  return out;
}

// An animated WebP's first frame, as shown on its canvas: the canvas starts
// transparent and the first frame is drawn on it without blending.
Result<Decoded> decode_first_webp_frame(std::string_view bytes) {
  WebPData data{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return Error("WebP library version mismatch");
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder{
      WebPAnimDecoderNew(&data, &options), &WebPAnimDecoderDelete};
  if (!decoder) return Error("corrupt WebP data");
  WebPAnimInfo info;
  uint8_t* frame = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info) ||
      !WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp)) {
    return Error("corrupt WebP data");
  }
  // The frame belongs to the decoder; the copy outlives it.
  size_t size = size_t{info.canvas_width} * info.canvas_height * 4;
  auto* pixels = static_cast<uint8_t*>(WebPMalloc(size));
  if (!pixels) return Error("out of memory");
  std::memcpy(pixels, frame, size);
  Decoded out;
  out.w = info.canvas_width;
  out.h = info.canvas_height;
  out.rgba = {pixels, &WebPFree};
  return out;
}

Result<Decoded> decode_with_webp(std::string_view bytes, uint32_t max) {
  auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK) {
    return Error("corrupt WebP data");
  }
  // An animated file's size is its canvas, which every frame lies within.
  TRY_STATUS(check_pixel_count(features.width, features.height, max));
  if (features.has_animation) return decode_first_webp_frame(bytes);
  int w = 0, h = 0;
  uint8_t* pixels = WebPDecodeRGBA(data, bytes.size(), &w, &h);
  if (!pixels) return Error("corrupt WebP data");
  Decoded out;
  out.w = static_cast<uint32_t>(w);
  out.h = static_cast<uint32_t>(h);
  out.rgba = {pixels, &WebPFree};
  return out;
}

Result<Decoded> decode_any(std::string_view bytes, uint32_t max) {
  if (bytes.size() > INT_MAX) return Error("image data larger than 2 GiB");
  switch (format_of(bytes)) {
    case Format::Png:
    case Format::Jpeg:
    case Format::Gif:
      return decode_with_stb(bytes, max);
    case Format::WebP:
      return decode_with_webp(bytes, max);
    case Format::Unknown:
      break;
  }
  return Error("unrecognised image format");
}

// The size of a w x h picture fitted inside max x max: r is the smaller of
// max / w and max / h, each side w * r rounded to the nearest, at least 1
// (so 1000 x 1 in 128 gives 128 x 1). Sides that already fit stay.
std::pair<uint32_t, uint32_t> fitted_size(uint32_t w, uint32_t h, uint32_t max) {
  if (max == 0 || (w <= max && h <= max)) return {w, h};
  double r = std::min(double(max) / w, double(max) / h);
  auto side = [r](uint32_t n) { return static_cast<uint32_t>(std::max(1L, std::lround(n * r))); };
  return {side(w), side(h)};
}

// Box filter: each target pixel is the average of the source pixels under
// it. Colours are weighted by their alpha, so the colour of transparent
// pixels does not bleed into their neighbours.
Result<Image> to_image(const Decoded& d, uint32_t max) {
  auto [w, h] = fitted_size(d.w, d.h, max);
  Image out{w, h, std::string(size_t{w} * h * 4, '\0')};
  if (w == d.w && h == d.h) {
    std::memcpy(out.rgba.data(), d.rgba.get(), out.rgba.size());
    return out;
  }
  int done = stbir_resize_uint8_generic(
      d.rgba.get(), static_cast<int>(d.w), static_cast<int>(d.h), 0,
      reinterpret_cast<unsigned char*>(out.rgba.data()), static_cast<int>(w), static_cast<int>(h),
      0, 4, 3, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_BOX, STBIR_COLORSPACE_LINEAR, nullptr);
  if (!done) return Error("could not shrink the image");
  return out;
}

uint32_t read32be(std::string_view b) {
  uint32_t v = 0;
  for (unsigned char c : b.substr(0, 4)) v = v << 8 | c;
  return v;
}

}  // namespace

std::optional<ImageSize> read_png_size(std::string_view bytes) {
  // The signature, then the IHDR chunk: its length (13), its type, then the
  // width and the height as 4-byte big-endian numbers.
  if (!bytes.starts_with(kPngSignature) || bytes.size() < 24) return std::nullopt;
  if (read32be(bytes.substr(8)) != 13 || bytes.substr(12, 4) != "IHDR"sv) return std::nullopt;
  ImageSize size{read32be(bytes.substr(16)), read32be(bytes.substr(20))};
  auto valid = [](uint32_t side) { return side >= 1 && side <= 0x7fffffff; };
  if (!valid(size.w) || !valid(size.h)) return std::nullopt;
  return size;
}

Result<Image> decode_image(std::string_view bytes, uint32_t max) {
  auto decoded = decode_any(bytes, max);
  if (!decoded) return std::move(decoded).error().context("decoding image");
  return to_image(*decoded, max).context("decoding image");
}

}  // namespace tolvane
