#include "platform/random.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(RandomBytes, GivesTheCountAskedFor) {
  for (size_t count : {size_t{0}, size_t{1}, size_t{16}, size_t{1} << 20}) {
    SCOPED_TRACE(count);
    std::optional<std::string> bytes = platform::random_bytes(count);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), count);
  }
}

TEST(RandomBytes, FillsTheWholeBufferAndDiffersEachTime) {
  // A mebibyte of random bytes holds every byte value (the chance that one
  // is missing is below 256 * e^-4096); a buffer left partly unwritten
  // would show as a long run of zeros.
  std::optional<std::string> big = platform::random_bytes(size_t{1} << 20);
  ASSERT_TRUE(big.has_value());
  std::set<unsigned char> values(big->begin(), big->end());
  EXPECT_EQ(values.size(), 256u);
  EXPECT_EQ(big->find(std::string(64, '\0')), std::string::npos);

  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) seen.insert(platform::random_bytes(32).value_or(""));
  EXPECT_EQ(seen.size(), 8u);
}

}  // namespace
