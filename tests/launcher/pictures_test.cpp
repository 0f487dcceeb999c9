// The texture cache over "fetch_image", Base64, and the skin drawings read
// back from the draw list.
#include <cmath>
#include <gtest/gtest.h>

#include "page_harness.h"
#include "skin_view.h"

namespace {

// Encodes with the standard alphabet and '=' padding, feeding each byte into a bit accumulator and
// emitting a character for every 6 bits. For "Ma" (0x4D, 0x61): 0x4D>>2 is 19 ('T'), leaving 2
// bits; the next 6 bits are 22 ('W'), leaving 4 bits; those 4 bits (0001) shifted left by 2 give 4
// ('E'); padding then makes "TWE=".
std::string base64Encode(const std::vector<uint8_t>& bytes) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int n = 0;
  for (uint8_t b : bytes) {
    bits = (bits << 8) | b;
    n += 8;
    // n stays below 6 after this loop, so only the low bits of bits are ever read. The older high
    // bits shifted out of the unsigned value do no harm.
    while (n >= 6) {
      n -= 6;
      out += a[(bits >> n) & 63];
    }
  }
  // Left-aligns the leftover 1 to 5 bits into a last 6-bit group, filling the rest with zeros.
  if (n > 0) out += a[(bits << (6 - n)) & 63];
  while (out.size() % 4) out += '=';
  return out;
}

// Gives bytes of 0x7F as Base64 text. A w × h picture needs w*h*4 bytes, so 64 × 64 needs 16384.
std::string rgba(size_t bytes) { return base64Encode(std::vector<uint8_t>(bytes, 0x7F)); }

struct DecodeRow {
  const char* name;
  std::string text;
  std::vector<uint8_t> bytes;
};

TEST(Base64, DecodesTheStandardAlphabet) {
  const DecodeRow rows[] = {
      {"padded", "TWE=", {'M', 'a'}},
      {"unpadded", "TWE", {'M', 'a'}},
      {"foreign characters skipped", "T W\nE=!*", {'M', 'a'}},
      {"leftover bits dropped", "TQ", {'M'}},
      {"plus and slash", "+/8=", {0xFB, 0xFF}},
      {"empty", "", {}},
      {"three whole bytes", "TWFu", {'M', 'a', 'n'}},
  };
  // The rows show that padding is optional and that characters outside the alphabet are skipped.
  // Trailing bits that make no whole byte are dropped: "TQ" is 12 bits, which gives one byte plus
  // 4 discarded bits.
  for (const DecodeRow& row : rows) EXPECT_EQ(base64Decode(row.text), row.bytes) << row.name;
}

// ok is whether the reply succeeded. data is its body, failed is the expected flag, and uploads is
// the expected number of uploader calls.
struct UploadRow {
  const char* name;
  bool ok;
  Json data;
  bool failed;
  int uploads;
};

TEST_F(PageTest, UploadChecksSizeAndData) {
  const UploadRow rows[] = {
      {"64 x 64 whole", true, {{"w", 64}, {"h", 64}, {"rgba", rgba(16384)}}, false, 1},
      {"extra bytes ignored", true, {{"w", 2}, {"h", 2}, {"rgba", rgba(20)}}, false, 1},
      {"short data for 64 x 64", true, {{"w", 64}, {"h", 64}, {"rgba", rgba(16383)}}, true, 0},
      // 65536 x 65536 x 4 is 2^34: wrapped to 32 bits it would be 0 and pass.
      {"product overflows 32 bits", true, {{"w", 65536}, {"h", 65536}, {"rgba", rgba(4)}}, true, 0},
      {"zero width", true, {{"w", 0}, {"h", 4}, {"rgba", rgba(64)}}, true, 0},
      {"negative height", true, {{"w", 4}, {"h", -4}, {"rgba", rgba(64)}}, true, 0},
      {"width as text", true, {{"w", "2"}, {"h", 2}, {"rgba", rgba(16)}}, true, 0},
      {"rgba not a string", true, {{"w", 1}, {"h", 1}, {"rgba", 5}}, true, 0},
      {"error reply", false, nullptr, true, 0},
  };
  for (const UploadRow& row : rows) {
    // Clears the cache so each row starts without the record the previous row left under the same
    // URL.
    tex::clearForTests();
    uploads = 0;
    tex::uploadReply("https://x/a.png", true, row.ok, row.data);
    const tex::Texture* t = tex::find("https://x/a.png");
    ASSERT_NE(t, nullptr) << row.name;
    EXPECT_FALSE(t->pending) << row.name;
    EXPECT_EQ(t->failed, row.failed) << row.name;
    EXPECT_EQ(uploads, row.uploads) << row.name;
    // A nonzero id appears exactly when the record did not fail.
    EXPECT_EQ(t->id != 0, !row.failed) << row.name;
  }
}

TEST_F(PageTest, DriverRefusalMarksFailed) {
  // An uploader returning 0 stands for the driver refusing, so valid 1 × 1 data still ends failed.
  tex::setUploader([](const uint8_t*, int, int, bool) -> unsigned int { return 0; });
  tex::uploadReply("u", false, true, {{"w", 1}, {"h", 1}, {"rgba", rgba(4)}});
  EXPECT_TRUE(tex::find("u")->failed);
}

TEST_F(PageTest, GetSendsOnceAndReturnsTheUploadedRecord) {
  start(state());
  // An empty URL returns null without sending a request.
  EXPECT_EQ(tex::get(app().backend, "", true, 0), nullptr);
  EXPECT_EQ(fake_core::count("fetch_image"), 0u);
  EXPECT_EQ(tex::get(app().backend, "https://skins/a", true, 0), nullptr);
  // A second get while the first is still pending must not send again. The single fetch_image
  // below checks this.
  EXPECT_EQ(tex::get(app().backend, "https://skins/a", true, 0), nullptr);
  const fake_core::Sent sent = fake_core::only("fetch_image");
  EXPECT_EQ(sent.text, R"({"cmd":"fetch_image","max":0,"url":"https://skins/a"})");
  EXPECT_TRUE(tex::find("https://skins/a")->pending);
  fake_core::replyOk(sent.id, {{"w", 64}, {"h", 64}, {"rgba", rgba(16384)}});
  // The frame lets the page handle the queued reply before get is asked again.
  pageFrame(nullptr);
  const tex::Texture* t = tex::get(app().backend, "https://skins/a", true, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width, 64);
  EXPECT_EQ(t->height, 64);
  // Later inserts never move a record.
  for (int i = 0; i < 200; ++i) tex::uploadReply("https://other/" + std::to_string(i), false, false, nullptr);
  // After 200 more records are inserted, the same address comes back, so callers may keep the
  // pointer.
  EXPECT_EQ(tex::get(app().backend, "https://skins/a", true, 0), t);
}

TEST_F(PageTest, FailedUrlIsNeverAskedAgain) {
  start(state());
  tex::get(app().backend, "https://skins/bad", true, 0);
  fake_core::replyError(fake_core::only("fetch_image").id, "HTTP 404");
  pageFrame(nullptr);
  for (int i = 0; i < 3; ++i) {
    // Each later frame and get returns null while the count of requests stays at 1.
    EXPECT_EQ(tex::get(app().backend, "https://skins/bad", true, 0), nullptr);
    pageFrame(nullptr);
  }
  EXPECT_EQ(fake_core::count("fetch_image"), 1u);
  EXPECT_TRUE(tex::find("https://skins/bad")->failed);
}

TEST_F(PageTest, TwoAvatarsOfOneAccountSendOneRequest) {
  start(state());
  AccountInfo account;
  account.uuid = "u1";
  account.name = "Steve";
  account.skin_url = "https://skins/steve";
  pageFrame([&] {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    app().drawAvatar(dl, ImVec2(50, 50), 20, account);
    app().drawAvatar(dl, ImVec2(150, 50), 20, account);
  });
  // Both avatars in one frame share the pending record, so only one fetch is sent.
  EXPECT_EQ(fake_core::count("fetch_image"), 1u);
}

TEST_F(PageTest, AvatarShowsTheFaceOnceTheTextureIsThere) {
  start(state());
  AccountInfo account;
  account.name = "Steve";
  account.skin_url = "https://skins/steve";
  tex::uploadReply(account.skin_url, true, true, {{"w", 64}, {"h", 64}, {"rgba", rgba(16384)}});
  const tex::Texture* t = tex::find(account.skin_url);
  int withTexture = 0;
  pageFrame([&] {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    app().drawAvatar(dl, ImVec2(50, 50), 20, account);
    for (const ImDrawCmd& cmd : dl->CmdBuffer)
      if (cmd.TextureId == reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(t->id))) ++withTexture;
  });
  EXPECT_GE(withTexture, 1);
  // The texture was uploaded before the frame, so drawing fetched nothing.
  EXPECT_EQ(fake_core::count("fetch_image"), 0u);
}

// One drawn quad: its first corner and its first texture coordinate.
struct Quad {
  ImVec2 pos0, uv0, uv1;
};

// Groups the vertices that drawSkinBody adds after `first` into quads of 4. Each quad keeps vertex
// 0's position and uv and vertex 2's uv, the opposite corner. i + 3 < Size admits only whole
// quads.
std::vector<Quad> bodyQuads(PageTest* test, const tex::Texture& t, bool slim) {
  std::vector<Quad> quads;
  (void)test;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const int first = dl->VtxBuffer.Size;
  drawSkinBody(dl, &t, ImVec2(100, 100), 10, slim, 0.0f);
  for (int i = first; i + 3 < dl->VtxBuffer.Size; i += 4)
    quads.push_back({dl->VtxBuffer[i].pos, dl->VtxBuffer[i].uv, dl->VtxBuffer[i + 2].uv});
  return quads;
}

// Positions and uvs are floats computed by division, so they are compared within 1e-3.
bool near(ImVec2 a, ImVec2 b) { return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f; }

struct BodyRow {
  const char* name;
  // height picks the layout: 64 is the modern skin with 12 quads, and 32 is the legacy skin with
  // 7.
  int height;
  bool slim;
  size_t quads;
  // The right arm's first corner and the left leg's source (first and third uv).
  ImVec2 rightArm, leftLegUv0, leftLegUv2;
};

TEST_F(PageTest, SkinBodyDrawsTheTableOfParts) {
  start(state());
  const BodyRow rows[] = {
      {"modern classic", 64, false, 12, {100 + 0 * 10, 180}, {20 / 64.f, 52 / 64.f}, {24 / 64.f, 64 / 64.f}},
      {"modern slim", 64, true, 12, {100 + 1 * 10, 180}, {20 / 64.f, 52 / 64.f}, {24 / 64.f, 64 / 64.f}},
      // Legacy: the left leg is the right leg's source mirrored (u exchanged).
      {"legacy", 32, false, 7, {100 + 0 * 10, 180}, {8 / 64.f, 20 / 32.f}, {4 / 64.f, 32 / 32.f}},
  };
  for (const BodyRow& row : rows) {
    tex::Texture t;
    // Any nonzero id serves, since drawSkinBody only reads the record and nothing is uploaded.
    t.id = 9;
    t.width = 64;
    t.height = row.height;
    std::vector<Quad> quads;
    pageFrame([&] { quads = bodyQuads(this, t, row.slim); });
    ASSERT_EQ(quads.size(), row.quads) << row.name;
    EXPECT_TRUE(near(quads[1].uv0, row.leftLegUv0)) << row.name;
    EXPECT_TRUE(near(quads[1].uv1, row.leftLegUv2)) << row.name;
    // Right arm: after the legs (4 modern, 2 legacy) and the body (2 or 1).
    const size_t arm = row.height >= 64 ? 6 : 3;
    EXPECT_TRUE(near(quads[arm].pos0, row.rightArm)) << row.name;
    // The arm's source v is 20 divided by the texture height: 20/64 in the modern layout and 20/32
    // in legacy.
    EXPECT_TRUE(near(quads[arm].uv0, ImVec2(44 / 64.f, 20.f / row.height))) << row.name;
  }
}

TEST_F(PageTest, NoTextureDrawsNothing) {
  start(state());
  int added = -1;
  pageFrame([&] {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const int before = dl->VtxBuffer.Size;
    // A null texture must add no vertices for either the body or the head.
    drawSkinBody(dl, nullptr, ImVec2(0, 0), 10, false, 0);
    drawSkinHead(dl, nullptr, ImVec2(0, 0), ImVec2(10, 10), 2);
    added = dl->VtxBuffer.Size - before;
  });
  EXPECT_EQ(added, 0);
}

}  // namespace
