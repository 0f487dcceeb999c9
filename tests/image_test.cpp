// The "fetch_image" command against a picture server on loopback, the image
// decoder on fixtures made at test time by the libraries' own encoders (GIF,
// and the animated WebP container around encoded frames, by hand), and the
// Base64 helper.
#include "content/image.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <webp/encode.h>
#include <webp/types.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "ctx/base64.h"
#include "lib/router.h"
#include "support/driver.h"
#include "support/fake_service.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

using namespace tolvane;
using namespace testing_support;

namespace {

// ---- Fixtures ----

// A picture as raw samples: w x h pixels of `channels` bytes (1 grey,
// 2 grey and alpha, 3 RGB, 4 RGBA), rows from the top.
struct Pixels {
  int w = 0;
  int h = 0;
  int channels = 4;
  std::string bytes;
};

// Samples that differ from pixel to pixel and channel to channel; alpha
// stays above 0 so that lossless WebP keeps the colour of every pixel.
Pixels pattern(int w, int h, int channels) {
  Pixels p{w, h, channels, std::string(size_t(w) * h * channels, '\0')};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < channels; ++c) {
        bool alpha = channels % 2 == 0 && c == channels - 1;
        int v = alpha ? 40 + 50 * x + 30 * y : 17 * x + 61 * y + 90 * c;
        p.bytes[(size_t(y) * w + x) * channels + c] = static_cast<char>(v & 255);
      }
    }
  }
  return p;
}

Pixels solid(int w, int h, std::vector<uint8_t> sample) {
  Pixels p{w, h, static_cast<int>(sample.size()), ""};
  for (int i = 0; i < w * h; ++i) p.bytes.append(sample.begin(), sample.end());
  return p;
}

// The RGBA the decoder must give for the samples.
std::string as_rgba(const Pixels& p) {
  std::string out;
  for (size_t i = 0; i < p.bytes.size(); i += p.channels) {
    const char* s = &p.bytes[i];
    switch (p.channels) {
      case 1:
        out += {s[0], s[0], s[0], '\xff'};
        break;
      case 2:
        out += {s[0], s[0], s[0], s[1]};
        break;
      case 3:
        out += {s[0], s[1], s[2], '\xff'};
        break;
      default:
        out.append(s, 4);
    }
  }
  return out;
}

void append_to(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
}

std::string png(const Pixels& p) {
  std::string out;
  EXPECT_TRUE(stbi_write_png_to_func(append_to, &out, p.w, p.h, p.channels, p.bytes.data(),
                                     p.w * p.channels));
  return out;
}

std::string jpeg(const Pixels& p) {
  std::string out;
  EXPECT_TRUE(stbi_write_jpg_to_func(append_to, &out, p.w, p.h, p.channels, p.bytes.data(), 95));
  return out;
}

std::string webp_lossless(const Pixels& p) {
  uint8_t* data = nullptr;
  size_t size = WebPEncodeLosslessRGBA(reinterpret_cast<const uint8_t*>(p.bytes.data()), p.w, p.h,
                                       p.w * 4, &data);
  EXPECT_GT(size, 0u);
  std::string out(reinterpret_cast<const char*>(data), size);
  WebPFree(data);
  return out;
}

void put16le(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 255);
  out += static_cast<char>(v >> 8 & 255);
}
void put24le(std::string& out, uint32_t v) {
  put16le(out, v & 0xffff);
  out += static_cast<char>(v >> 16 & 255);
}
void put32le(std::string& out, uint32_t v) {
  put16le(out, v & 0xffff);
  put16le(out, v >> 16);
}
void put32be(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift & 255);
}

using Rgb = std::array<uint8_t, 3>;

// A GIF89a with a four-colour table and one image per frame (indices into
// the table). Its LZW data holds one literal code of three bits per pixel,
// with a clear code before every second pixel, so the code table never
// grows far enough to widen the codes.
std::string gif(uint16_t w, uint16_t h, const std::array<Rgb, 4>& table,
                const std::vector<std::vector<uint8_t>>& frames) {
  std::string out = "GIF89a";
  put16le(out, w);
  put16le(out, h);
  out += '\xf1';  // a global table of 4 entries, 8 bits per primary
  out += '\0';    // background colour
  out += '\0';    // aspect ratio
  for (const Rgb& c : table) out.append(c.begin(), c.end());
  for (const auto& indices : frames) {
    out += ',';
    put16le(out, 0);
    put16le(out, 0);
    put16le(out, w);
    put16le(out, h);
    out += '\0';
    out += '\x02';  // minimum code size: clear is 4, end is 5
    std::vector<int> codes;
    for (size_t i = 0; i < indices.size(); ++i) {
      if (i % 2 == 0) codes.push_back(4);
      codes.push_back(indices[i]);
    }
    codes.push_back(5);
    std::string packed;
    uint32_t bits = 0;
    int count = 0;
    for (int code : codes) {
      bits |= uint32_t(code) << count;
      count += 3;
      while (count >= 8) {
        packed += static_cast<char>(bits & 255);
        bits >>= 8;
        count -= 8;
      }
    }
    if (count > 0) packed += static_cast<char>(bits & 255);
    for (size_t at = 0; at < packed.size(); at += 255) {
      std::string block = packed.substr(at, 255);
      out += static_cast<char>(block.size());
      out += block;
    }
    out += '\0';
  }
  out += ';';
  return out;
}

uint32_t crc32(std::string_view bytes) {
  uint32_t crc = 0xffffffff;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xedb88320 : crc >> 1;
  }
  return ~crc;
}

// A PNG of its signature and header only, claiming the size: a decoder that
// goes past the header finds no pixel data and fails with another reason.
std::string png_header_only(uint32_t w, uint32_t h, uint8_t colour_type) {
  std::string chunk = "IHDR";
  put32be(chunk, w);
  put32be(chunk, h);
  chunk += {'\x08', static_cast<char>(colour_type), '\0', '\0', '\0'};
  std::string out = "\x89PNG\r\n\x1a\n";
  put32be(out, 13);
  out += chunk;
  put32be(out, crc32(chunk));
  return out;
}

// A lossless WebP whose header is rewritten to claim the size; the pixel
// data stays that of a 1 x 1 picture.
std::string webp_claiming(uint32_t w, uint32_t h) {
  std::string out = webp_lossless(pattern(1, 1, 4));
  EXPECT_EQ(out.substr(12, 4), "VP8L");
  EXPECT_EQ(out[20], '\x2f');
  uint32_t word = 0;
  for (int i = 0; i < 4; ++i) word |= uint32_t(uint8_t(out[21 + i])) << 8 * i;
  word = (word & 0xf0000000) | (w - 1) | (h - 1) << 14;
  for (int i = 0; i < 4; ++i) out[21 + i] = static_cast<char>(word >> 8 * i & 255);
  return out;
}

// An animated WebP put together by hand around frames that libwebp's own
// encoder made: a canvas of w x h (VP8X with the animation and alpha flags,
// ANIM), then each frame as an ANMF chunk at the top left, drawn without
// blending, holding the still file's VP8L chunk.
std::string webp_animated(uint32_t w, uint32_t h, const std::vector<Pixels>& frames) {
  std::string body = "VP8X";
  put32le(body, 10);
  body += {'\x12', '\0', '\0', '\0'};
  put24le(body, w - 1);
  put24le(body, h - 1);
  body += "ANIM";
  put32le(body, 6);
  put32le(body, 0);  // background colour
  put16le(body, 0);  // loop for ever
  for (const Pixels& frame : frames) {
    std::string still = webp_lossless(frame);
    std::string chunks = still.substr(12);  // after "RIFF", its size and "WEBP"
    body += "ANMF";
    put32le(body, static_cast<uint32_t>(16 + chunks.size()));
    put24le(body, 0);  // x / 2
    put24le(body, 0);  // y / 2
    put24le(body, frame.w - 1);
    put24le(body, frame.h - 1);
    put24le(body, 100);  // duration in milliseconds
    body += '\x02';      // no blending, no disposal
    body += chunks;
  }
  std::string out = "RIFF";
  put32le(out, static_cast<uint32_t>(4 + body.size()));
  return out + "WEBP" + body;
}

// ---- Helpers ----

std::string error_text(const Result<Json>& r) {
  EXPECT_FALSE(r.ok()) << (r.ok() ? r.value().dump() : "");
  return r.ok() ? "" : r.error().text();
}

// The reply's pixels; the size checked against w and h.
std::string reply_pixels(const Json& reply) {
  auto rgba = base64_decode(reply.at("rgba").get<std::string>());
  EXPECT_TRUE(rgba.ok());
  if (!rgba) return "";
  EXPECT_EQ(rgba->size(), reply.at("w").get<size_t>() * reply.at("h").get<size_t>() * 4);
  return *rgba;
}

// The cause after the "decoding image" context of a decoder's own failure,
// which the test does not word; empty when the text has another shape.
std::string decoder_cause(const std::string& text) {
  const std::string context = "decoding image: ";
  return text.rfind(context, 0) == 0 ? text.substr(context.size()) : "";
}

// Every byte within `tolerance` of the expected one (lossy formats).
void expect_close(const std::string& got, const std::string& want, int tolerance) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    int diff = std::abs(int(uint8_t(got[i])) - int(uint8_t(want[i])));
    ASSERT_LE(diff, tolerance) << "byte " << i;
  }
}

class FetchImage : public ::testing::Test {
 protected:
  Result<Json> fetch(const Json& args) { return handle_command(*state_, "fetch_image", args); }
  // Serves the body at /{name} and fetches it with the given "max".
  Result<Json> fetch_served(const std::string& name, std::string body, Json max = 0) {
    service_.add("/" + name, std::move(body));
    return fetch({{"url", service_.url("/" + name)}, {"max", max}});
  }

  TempDir dir_;
  FakeService service_;
  std::shared_ptr<CoreState> state_ = make_test_state(dir_ / "data");
};

// ---- fetch_image ----

TEST_F(FetchImage, DecodesEachFormatToRgba) {
  const std::array<Rgb, 4> table{{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}};
  Pixels gif_pixels{3, 2, 4, ""};
  for (uint8_t i : {0, 1, 2, 3, 2, 1}) {
    gif_pixels.bytes.append(table[i].begin(), table[i].end());
    gif_pixels.bytes += '\xff';
  }
  Pixels jpeg_colour = solid(16, 8, {200, 100, 50});
  Pixels jpeg_grey = solid(8, 8, {90});
  struct Row {
    const char* name;
    std::string body;
    Pixels want;
    int tolerance;  // 0 for the lossless formats
  } rows[] = {
      {"png_rgba", png(pattern(5, 3, 4)), pattern(5, 3, 4), 0},
      {"png_rgb_gets_opaque_alpha", png(pattern(4, 3, 3)), pattern(4, 3, 3), 0},
      {"png_grey_gets_equal_channels", png(pattern(4, 2, 1)), pattern(4, 2, 1), 0},
      {"png_grey_alpha", png(pattern(3, 3, 2)), pattern(3, 3, 2), 0},
      {"jpeg_colour", jpeg(jpeg_colour), jpeg_colour, 3},
      {"jpeg_grey", jpeg(jpeg_grey), jpeg_grey, 2},
      {"webp_lossless", webp_lossless(pattern(4, 3, 4)), pattern(4, 3, 4), 0},
      {"gif_first_frame_only", gif(3, 2, table, {{0, 1, 2, 3, 2, 1}, {3, 3, 3, 3, 3, 3}}),
       gif_pixels, 0},
      // An animated WebP was refused instead of giving its first frame.
      {"webp_animated_first_frame_only",
       webp_animated(4, 3, {pattern(4, 3, 4), solid(4, 3, {250, 5, 5, 255})}), pattern(4, 3, 4), 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto r = fetch_served(row.name, row.body);
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(r->at("w"), row.want.w);
    EXPECT_EQ(r->at("h"), row.want.h);
    std::string got = reply_pixels(*r);
    if (row.tolerance == 0) {
      EXPECT_EQ(got, as_rgba(row.want));
    } else {
      expect_close(got, as_rgba(row.want), row.tolerance);
    }
  }
}

TEST_F(FetchImage, ShrinksToFitTheBound) {
  struct Row {
    const char* name;
    int w, h;
    Json max;
    uint32_t want_w, want_h;
  } rows[] = {
      {"wide_into_128", 300, 150, 128, 128, 64},
      {"tall_into_128", 150, 300, 128, 64, 128},
      {"no_bound_keeps_size", 300, 150, 0, 300, 150},
      {"fits_already", 100, 100, 128, 100, 100},
      {"thin_side_stays_one", 1000, 1, 128, 128, 1},
      {"quarter", 256, 128, 64, 64, 32},
      {"max_as_text_is_no_bound", 300, 150, "128", 300, 150},
      {"max_with_fraction_is_no_bound", 300, 150, 128.5, 300, 150},
      {"max_negative_is_no_bound", 300, 150, -128, 300, 150},
      {"max_keeps_its_low_32_bits", 300, 150, (uint64_t{1} << 32) + 128, 128, 64},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto r = fetch_served(row.name, png(pattern(row.w, row.h, 1)), row.max);
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(r->at("w"), row.want_w);
    EXPECT_EQ(r->at("h"), row.want_h);
    EXPECT_EQ(reply_pixels(*r).size(), size_t{row.want_w} * row.want_h * 4);
  }
}

TEST(PngSize, ReadsTheHeaderWithoutTheCaps) {
  std::string zero_wide = png_header_only(1, 5, 0);
  zero_wide[19] = '\0';  // the width's lowest byte: 0
  struct Row {
    const char* name;
    std::string bytes;
    std::optional<ImageSize> size;
  } rows[] = {
      {"whole_png", png(pattern(5, 3, 4)), ImageSize{5, 3}},
      {"header_only", png_header_only(64, 32, 6), ImageSize{64, 32}},
      {"past_every_cap", png_header_only(40000, 30000, 6), ImageSize{40000, 30000}},
      {"largest_sides", png_header_only(0x7fffffff, 0x7fffffff, 0),
       ImageSize{0x7fffffff, 0x7fffffff}},
      {"side_past_the_format", png_header_only(0x80000000, 1, 0), std::nullopt},
      {"zero_width", zero_wide, std::nullopt},
      {"header_cut_short", png_header_only(64, 64, 6).substr(0, 23), std::nullopt},
      {"signature_only", png(pattern(2, 2, 4)).substr(0, 8), std::nullopt},
      {"jpeg", jpeg(pattern(8, 8, 3)), std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto size = read_png_size(row.bytes);
    ASSERT_EQ(size.has_value(), row.size.has_value());
    if (size) {
      EXPECT_EQ(size->w, row.size->w);
      EXPECT_EQ(size->h, row.size->h);
    }
  }
}

TEST(ImageShrink, AveragesTheSourcePixelsUnderEachTarget) {
  // Three 2 x 2 blocks side by side, each becoming one pixel at max 3.
  const std::string opaque_blue = {0, 0, '\xff', '\xff'}, clear_red = {'\xff', 0, 0, 0};
  const std::string black = {0, 0, 0, '\xff'}, white = {'\xff', '\xff', '\xff', '\xff'};
  const std::string teal = {10, 20, 30, '\xff'};
  Pixels p{6, 2, 4, ""};
  p.bytes = teal + teal + black + white + clear_red + opaque_blue +  //
            teal + teal + white + black + opaque_blue + clear_red;
  auto r = decode_image(png(p), 3);
  ASSERT_TRUE(r.ok()) << r.error().text();
  ASSERT_EQ(r->w, 3u);
  ASSERT_EQ(r->h, 1u);
  EXPECT_EQ(r->rgba.substr(0, 4), teal) << "a block of one colour keeps it";
  expect_close(r->rgba.substr(4, 4), {'\x80', '\x80', '\x80', '\xff'}, 1);
  // Weighted by alpha: the invisible red does not tint the blue.
  expect_close(r->rgba.substr(8, 4), {0, 0, '\xff', '\x80'}, 1);
}

TEST_F(FetchImage, RefusesAddressesThatAreNotLowerCaseWeb) {
  std::string upper = service_.url("/icon.png");
  upper.replace(0, 4, "HTTP");
  struct Row {
    const char* name;
    Json args;
    const char* error;
  } rows[] = {
      {"empty", {{"url", ""}}, "bad image url"},
      {"ftp", {{"url", "ftp://x"}}, "bad image url"},
      {"upper_case_https", {{"url", "HTTPS://x"}}, "bad image url"},
      {"upper_case_http_to_a_live_server", {{"url", upper}}, "bad image url"},
      {"no_scheme", {{"url", "127.0.0.1/icon.png"}}, "bad image url"},
      {"absent", Json::object(), "missing argument 'url'"},
      {"not_text", {{"url", 5}}, "missing argument 'url'"},
  };
  service_.add("/icon.png", png(pattern(2, 2, 4)));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(error_text(fetch(row.args)), row.error);
  }
  EXPECT_EQ(service_.total_requests(), 0u);
}

TEST_F(FetchImage, PassesTheClientsStatusErrorsOn) {
  service_.add("/gone.png", "not here", 404);
  service_.add("/broken.png", "oops", 500);
  EXPECT_EQ(error_text(fetch({{"url", service_.url("/gone.png")}})),
            "HTTP status 404 Not Found for " + service_.url("/gone.png"));
  EXPECT_EQ(error_text(fetch({{"url", service_.url("/broken.png")}, {"max", 64}})),
            "HTTP status 500 Internal Server Error for " + service_.url("/broken.png"));
}

TEST_F(FetchImage, UndecodableBodiesFailWhileDecoding) {
  std::string whole = png(pattern(40, 40, 3));
  std::string corrupt_webp = webp_lossless(pattern(4, 4, 4));
  corrupt_webp.resize(24);
  struct Row {
    const char* name;
    std::string body;
    const char* error;  // nullptr: the decoder's own wording, after the context
  } rows[] = {
      {"html_error_page", "<!DOCTYPE html><html><body>Server busy</body></html>",
       "decoding image: unrecognised image format"},
      {"empty", "", "decoding image: unrecognised image format"},
      {"bmp", "BM" + std::string(60, '\0'), "decoding image: unrecognised image format"},
      {"truncated_webp", corrupt_webp, "decoding image: corrupt WebP data"},
      {"truncated_png", whole.substr(0, whole.size() / 2), nullptr},
      {"png_signature_only", whole.substr(0, 8), nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string text = error_text(fetch_served(row.name, row.body, 16));
    if (row.error) {
      EXPECT_EQ(text, row.error);
    } else {
      EXPECT_NE(decoder_cause(text), "") << text;
    }
  }
}

TEST_F(FetchImage, RefusesOversizedPicturesFromTheirHeader) {
  // Every body is a header only (or a 1 x 1 picture under a rewritten
  // header): a refusal with the size proves no pixel was decoded, and the
  // rows at the limits fail later, for want of pixel data.
  std::string grey_64m = png_header_only(8192, 8192, 0);
  std::string grey_4m = png_header_only(2048, 2048, 0);
  struct Row {
    const char* name;
    std::string body;
    uint32_t max;
    const char* error;  // nullptr: not refused for its size
  } rows[] = {
      {"png_bounded", png_header_only(20000, 20000, 0), 128,
       "decoding image: image of 20000 x 20000 pixels is larger than 64 megapixels"},
      {"png_bounded_one_row_over", png_header_only(8192, 8193, 0), 128,
       "decoding image: image of 8192 x 8193 pixels is larger than 64 megapixels"},
      {"png_bounded_at_the_limit", grey_64m, 128, nullptr},
      {"png_unbounded_one_column_over", png_header_only(2049, 2048, 0), 0,
       "decoding image: image of 2049 x 2048 pixels is larger than 4 megapixels"},
      {"png_unbounded_at_the_limit", grey_4m, 0, nullptr},
      {"png_past_what_stb_reads", png_header_only(40000, 40000, 6), 128,
       "decoding image: image too large to decode"},
      {"webp_bounded", webp_claiming(16000, 16000), 128,
       "decoding image: image of 16000 x 16000 pixels is larger than 64 megapixels"},
      {"webp_animated_unbounded", webp_animated(3000, 3000, {pattern(2, 2, 4)}), 0,
       "decoding image: image of 3000 x 3000 pixels is larger than 4 megapixels"},
      {"gif_unbounded", gif(3000, 3000, {}, {}), 0,
       "decoding image: image of 3000 x 3000 pixels is larger than 4 megapixels"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string text = error_text(fetch_served(row.name, row.body, row.max));
    if (row.error) {
      EXPECT_EQ(text, row.error);
    } else {
      EXPECT_NE(decoder_cause(text), "") << text;
      EXPECT_EQ(text.find("megapixels"), std::string::npos) << text;
    }
  }
}

TEST_F(FetchImage, RefusesBodiesOver32MiB) {
  const size_t limit = size_t{32} << 20;
  EXPECT_EQ(error_text(fetch_served("at_limit", std::string(limit, '\0'))),
            "decoding image: unrecognised image format");
  EXPECT_EQ(error_text(fetch_served("over_limit", std::string(limit + 1, '\0'))),
            "decoding image: image larger than 32 MiB");
}

TEST(FetchImageDriver, RepliesThroughTheCommandLine) {
  TempDir dir;
  FakeService service;
  Pixels halves = solid(4, 2, {10, 200, 30, 255});
  for (int y = 0; y < 2; ++y) halves.bytes.replace((y * 4 + 2) * 4, 8, std::string(8, '\x64'));
  service.add("/icon.png", png(halves));
  Json ok_cmd = {{"cmd", "fetch_image"}, {"url", service.url("/icon.png")}, {"max", 2}};
  Json bad_cmd = {{"cmd", "fetch_image"}, {"url", "HTTPS://example.invalid/icon.png"}};
  DriverRun run = run_driver(dir / "data", {ok_cmd.dump(), bad_cmd.dump()});
  ASSERT_EQ(run.exit_code, 0);

  Json reply = run.reply(1);
  ASSERT_EQ(reply.value("ok", false), true) << reply.dump();
  EXPECT_EQ(reply["data"]["w"], 2);
  EXPECT_EQ(reply["data"]["h"], 1);
  EXPECT_EQ(reply_pixels(reply["data"]), std::string({10, '\xc8', 30, '\xff', 100, 100, 100, 100}));
  EXPECT_EQ(run.reply(2)["error"], "bad image url");
}

// ---- Base64 ----

TEST(Base64, EncodesKnownVectors) {
  struct Row {
    const char* name;
    std::string bytes;
    const char* standard;
    const char* url_safe;
  } rows[] = {
      {"empty", "", "", ""},
      {"one_byte", "f", "Zg==", "Zg"},
      {"two_bytes", "fo", "Zm8=", "Zm8"},
      {"three_bytes", "foo", "Zm9v", "Zm9v"},
      {"foobar", "foobar", "Zm9vYmFy", "Zm9vYmFy"},
      {"plus_and_slash", "\xfb\xef\xbe\xff\xff\xff", "++++////", "----____"},
      {"with_padding", "\xfb\xff", "+/8=", "-_8"},
      {"zero_bytes", std::string(4, '\0'), "AAAAAA==", "AAAAAA"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(base64_encode(row.bytes), row.standard);
    EXPECT_EQ(base64url_encode(row.bytes), row.url_safe);
    auto back = base64_decode(row.standard);
    ASSERT_TRUE(back.ok()) << back.error().text();
    EXPECT_EQ(*back, row.bytes);
  }
}

TEST(Base64, RoundTripsTextLongerThanOneSlice) {
  // More than the 3 MiB that go to OpenSSL at once, in whole "foo" groups
  // and with two bytes left over, so slices and padding meet.
  const size_t groups = (size_t{1} << 20) + 5;
  std::string bytes, want;
  for (size_t i = 0; i < groups; ++i) {
    bytes += "foo";
    want += "Zm9v";
  }
  bytes += "fo";
  want += "Zm8=";
  EXPECT_EQ(base64_encode(bytes), want);
  auto back = base64_decode(want);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, bytes);

  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  auto again = base64_decode(base64_encode(every_byte));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, every_byte);
}

TEST(Base64, RefusesTextThatIsNotPaddedStandardBase64) {
  struct Row {
    const char* name;
    const char* text;
  } rows[] = {
      {"short_group", "Zm9"},       {"missing_padding", "Zg"},
      {"line_break", "Zm9v\nZm9v"}, {"trailing_line_break", "Zm9vYmF\n"},
      {"leading_space", " Zm9"},    {"padding_inside", "Zm8=Zm8="},
      {"padding_in_group", "Zm=v"}, {"three_pads", "Z==="},
      {"only_padding", "===="},     {"url_safe_alphabet", "-_8="},
      {"other_character", "Zm9*"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto r = base64_decode(row.text);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), "invalid Base64 text");
  }
}

}  // namespace
