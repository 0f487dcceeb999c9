// Typed reads of the back end's messages: types and ranges.
#include "json_fields.h"

#include <gtest/gtest.h>

namespace {

// For each of four target types a row gives the expected result, where nullopt means rejected
// rather than clamped. Fractions truncate toward zero before the range check, so 7.9 gives 7 and
// -0.5 gives 0, even unsigned. 2^63 is one past int64's maximum, so only uint64 accepts it.
// Strings, booleans and null never convert.
TEST(JsonFields, NumbersConvertOnlyWhenTheyFit) {
  const struct {
    const char* name;
    Json value;
    std::optional<int64_t> asInt32, asUint32, asInt64;
    std::optional<uint64_t> asUint64;
  } rows[] = {
      {"zero", 0, 0, 0u, 0, 0u},
      {"largest unsigned 32", 4294967295u, std::nullopt, 4294967295u, 4294967295LL, 4294967295u},
      {"negative", -1, -1, std::nullopt, -1, std::nullopt},
      {"smallest signed 32", -2147483648LL, -2147483648LL, std::nullopt, -2147483648LL,
       std::nullopt},
      {"just past signed 32", 2147483648LL, std::nullopt, 2147483648u, 2147483648LL, 2147483648u},
      {"largest unsigned 64", 18446744073709551615ull, std::nullopt, std::nullopt, std::nullopt,
       18446744073709551615ull},
      {"fraction truncates", 7.9, 7, 7u, 7, 7u},
      {"negative fraction truncates toward zero", -0.5, 0, 0u, 0, 0u},
      {"float far out", 1e30, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"float at 2^63", 9223372036854775808.0, std::nullopt, std::nullopt, std::nullopt,
       9223372036854775808ull},
      {"string", "5", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"boolean", true, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"null", nullptr, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& r : rows) {
    const auto i32 = numberAs<int32_t>(r.value);
    const auto u32 = numberAs<uint32_t>(r.value);
    const auto i64 = numberAs<int64_t>(r.value);
    // The 32-bit results are widened to int64_t so one column type can hold both the signed and
    // the unsigned expectations.
    EXPECT_EQ(i32 ? std::optional<int64_t>(*i32) : std::nullopt, r.asInt32) << r.name;
    EXPECT_EQ(u32 ? std::optional<int64_t>(*u32) : std::nullopt, r.asUint32) << r.name;
    EXPECT_EQ(i64, r.asInt64) << r.name;
    EXPECT_EQ(numberAs<uint64_t>(r.value), r.asUint64) << r.name;
  }
}

// Unlike numberAs, numbers out of range are clamped to the int32 limits instead of rejected. For
// example, 4294967296 gives 2147483647, -1e300 gives -2147483648, and -3.99 truncates to -3. Only
// non-numbers give nullopt.
TEST(JsonFields, ClampedInt32TakesAnyNumber) {
  const struct {
    const char* name;
    Json value;
    std::optional<int32_t> expected;
  } rows[] = {
      {"in range", -1073741819, -1073741819},
      {"above", 4294967296LL, 2147483647},
      {"below", -9223372036854775807LL - 1, -2147483648},
      {"huge unsigned", 18446744073709551615ull, 2147483647},
      {"fraction", -3.99, -3},
      {"huge float", -1e300, -2147483648},
      {"null", nullptr, std::nullopt},
      {"text", "1", std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(clampedInt32(r.value), r.expected) << r.name;
}

// Each reader returns the caller's default for a field of the wrong type, a null, a missing key or
// a container that is not an object. member gives nullptr when its container is not an object.
TEST(JsonFields, FieldsOfAnotherTypeReadAsTheDefault) {
  const Json o = {{"s", "text"}, {"b", true}, {"n", 5}, {"null", nullptr}};
  EXPECT_EQ(readString(o, "s"), "text");
  EXPECT_EQ(readString(o, "n", "d"), "d");
  EXPECT_EQ(readString(o, "null", "d"), "d");
  EXPECT_EQ(readString(o, "missing", "d"), "d");
  EXPECT_EQ(readBool(o, "b", false), true);
  EXPECT_EQ(readBool(o, "n", false), false);
  EXPECT_EQ(readUint32(o, "s", 9), 9u);
  EXPECT_EQ(readInt64(o, "n", 0), 5);
  EXPECT_EQ(readString(Json::array({"s"}), "s", "d"), "d") << "not an object";
  EXPECT_EQ(member(Json(5), "s"), nullptr);
}

TEST(JsonFields, TextIsCompactUtf8WithInvalidBytesReplaced) {
  // The name ends in a lone lead byte, so valid UTF-8 is followed by an incomplete sequence.
  const Json v = {{"cmd", "x"}, {"name", "\xC3\xA9\xC3"}};
  // The output has no spaces, and the incomplete sequence becomes the three bytes of the
  // replacement character.
  EXPECT_EQ(compactText(v), "{\"cmd\":\"x\",\"name\":\"\xC3\xA9\xEF\xBF\xBD\"}");
  // Failure shows as a discarded value rather than a thrown exception, both for truncated JSON and
  // for invalid UTF-8 inside a string. Whitespace around a value is accepted.
  EXPECT_TRUE(parseText("{\"a\":").is_discarded());
  EXPECT_TRUE(parseText("\"\xFF\"").is_discarded());
  EXPECT_EQ(parseText(" [1] "), Json::array({1}));
}

}  // namespace
