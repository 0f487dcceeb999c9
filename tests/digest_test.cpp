/*
 * Checks SHA-1 and SHA-256 against known vectors two ways: in one call, and streamed through
 * Digest in uneven pieces. It then checks that a finished Digest yields nothing more, and that a
 * moved Digest carries on from the bytes already fed.
 */
#include "platform/digest.h"

#include <gtest/gtest.h>

#include <string>

#include "ctx/hex.h"

namespace {

using platform::Digest;
using platform::DigestKind;

// A missing result prints as "(none)", so a failed digest shows up as a plain mismatch against the
// expected hex.
std::string hex(const std::optional<std::string>& raw) {
  if (!raw) return "(none)";
  return tolvane::hex_lower(reinterpret_cast<const unsigned char*>(raw->data()), raw->size());
}

// Feeds the bytes in pieces of uneven sizes that straddle the 64-byte
// blocks of both algorithms, one piece empty.
std::optional<std::string> streamed(DigestKind kind, const std::string& bytes) {
  static const size_t kPieces[] = {1, 0, 63, 65, 4099, 65537, 7};
  Digest d(kind);
  size_t at = 0;
  // The piece sizes cycle and are clamped to what remains: for "abc" the pieces are "a", then an
  // empty one, then "bc" from 63 clamped to 2. Empty input feeds nothing and finishes at once.
  for (size_t i = 0; at < bytes.size(); ++i) {
    size_t n = std::min(kPieces[i % std::size(kPieces)], bytes.size() - at);
    d.update(std::string_view(bytes).substr(at, n));
    at += n;
  }
  return d.finish();
}

TEST(Digest, MatchesKnownVectorsWholeAndInPieces) {
  struct Row {
    const char* name;
    DigestKind kind;
    std::string bytes;
    const char* hex;
  } rows[] = {
      {"sha1_empty", DigestKind::Sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"sha1_abc", DigestKind::Sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"sha1_million_a", DigestKind::Sha1, std::string(1000000, 'a'),
       "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {"sha256_empty", DigestKind::Sha256, "",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"sha256_abc", DigestKind::Sha256, "abc",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"sha256_million_a", DigestKind::Sha256, std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {"sha256_two_blocks", DigestKind::Sha256,
       "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(hex(platform::digest(row.kind, row.bytes)), row.hex);
    EXPECT_EQ(hex(streamed(row.kind, row.bytes)), row.hex);
    // The raw result length must equal digest_size: 20 bytes for SHA-1 and 32 for SHA-256, as the
    // hex lengths of the vectors show.
    EXPECT_EQ(platform::digest(row.kind, row.bytes)->size(), platform::digest_size(row.kind));
  }
}

TEST(Digest, IsSpentAfterFinishing) {
  Digest d(DigestKind::Sha1);
  d.update("abc");
  EXPECT_EQ(hex(d.finish()), "a9993e364706816aba3e25717850c26c9cd0d89d");
  d.update("abc");
  // Once finished, further updates are accepted, but a second finish gives no value.
  EXPECT_FALSE(d.finish().has_value());
}

TEST(Digest, MovedDigestCarriesOnWhereItStood) {
  Digest first(DigestKind::Sha256);
  first.update("ab");
  Digest second = std::move(first);
  second.update("c");
  EXPECT_EQ(hex(second.finish()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
