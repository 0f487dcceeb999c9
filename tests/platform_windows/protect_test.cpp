// Data protection through DPAPI for the current user.
#include "platform/protect.h"

#include <gtest/gtest.h>

namespace {

// The rows cover the empty string, one byte, text with JSON escapes, bytes including zero and
// 0xff, and 256 KiB.
TEST(Protect, RoundTripsAnyBytes) {
  const struct {
    const char* name;
    std::string plain;
  } rows[] = {
      {"empty", ""},
      {"one byte", "x"},
      {"accounts", R"([{"name":"Steve \u00e9","refresh":"M.C5_BAY.0.U.-Cq!"}])"},
      {"binary", std::string("\0\1\2\xff\xfe", 5)},
      {"large", std::string(256 * 1024, 'a')},
  };
  for (const auto& r : rows) {
    platform::Sealed sealed = platform::protect(r.plain);
    ASSERT_TRUE(sealed.ok) << r.name << ": " << sealed.error;
    // Only plaintexts longer than 8 bytes are searched for. A shorter one is replaced by a fixed
    // nine-byte sequence, mainly because find("") would return 0, so for those rows this check
    // says nothing about the plaintext.
    EXPECT_EQ(sealed.data.find(r.plain.size() > 8 ? r.plain : "\x01\x02\x03\x04\x05\x06\x07\x08\x09"),
              std::string::npos)
        << r.name << ": plain bytes visible in the blob";
    platform::Sealed opened = platform::unprotect(sealed.data);
    ASSERT_TRUE(opened.ok) << r.name << ": " << opened.error;
    EXPECT_EQ(opened.data, r.plain) << r.name;
  }
}

TEST(Protect, SealingTheSameBytesTwiceGivesTwoBlobs) {
  platform::Sealed a = platform::protect("same");
  platform::Sealed b = platform::protect("same");
  ASSERT_TRUE(a.ok && b.ok);
  // Sealing is not deterministic: two blobs of the same bytes differ, so equal blobs cannot reveal
  // equal secrets.
  EXPECT_NE(a.data, b.data);
}

// DPAPI under Wine still opens some blobs whose header bytes were changed;
// the tail (ciphertext and signature) is what any change must break.
TEST(Protect, DamagedOrShortBlobsAreRefusedWithoutBytes) {
  platform::Sealed sealed = platform::protect(R"([{"refresh":"secret"}])");
  ASSERT_TRUE(sealed.ok) << sealed.error;
  const std::string& blob = sealed.data;
  std::string last_changed = blob;
  // Flips the lowest bit of the final byte.
  last_changed.back() = static_cast<char>(last_changed.back() ^ 0x01);
  std::string middle_changed = blob;
  // Flips the top bit of the byte 40 places from the end, which assumes the blob is longer than 40
  // bytes.
  middle_changed[blob.size() - 40] = static_cast<char>(middle_changed[blob.size() - 40] ^ 0x80);
  const struct {
    const char* name;
    std::string blob;
  } rows[] = {
      {"last byte changed", last_changed},
      {"signature byte changed", middle_changed},
      {"last byte cut", blob.substr(0, blob.size() - 1)},
      {"half", blob.substr(0, blob.size() / 2)},
      {"empty", ""},
      {"not a blob", "TVDP1 is not a blob"},
  };
  for (const auto& r : rows) {
    platform::Sealed opened = platform::unprotect(r.blob);
    EXPECT_FALSE(opened.ok) << r.name;
    // A refusal returns no partial plaintext and always carries a message.
    EXPECT_TRUE(opened.data.empty()) << r.name;
    EXPECT_FALSE(opened.error.empty()) << r.name;
  }
}

}  // namespace
