/*
 * Reads typed values out of nlohmann JSON objects without exceptions. member finds a key only
 * inside an object. numberAs rejects numbers outside the target range, and clampedInt32 pins them
 * to the 32-bit bounds. The read* functions join member and numberAs, falling back to the caller's
 * value on any failure. compactText and parseText call the library's dump and parse with their
 * non-throwing options.
 */
#include "json_fields.h"

#include <cmath>
#include <limits>

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

template <typename T>
std::optional<T> numberAs(const Json& value) {
  using Limits = std::numeric_limits<T>;
  // Unsigned is tested first: nlohmann also reports is_number_integer as true for unsigned values,
  // and a value above INT64_MAX read as int64_t would come back negative.
  if (value.is_number_unsigned()) {
    const uint64_t u = value.get<uint64_t>();
    if (u > static_cast<uint64_t>(Limits::max())) return std::nullopt;
    return static_cast<T>(u);
  }
  if (value.is_number_integer()) {
    const int64_t i = value.get<int64_t>();
    if constexpr (Limits::is_signed) {
      if (i < static_cast<int64_t>(Limits::min()) || i > static_cast<int64_t>(Limits::max()))
        return std::nullopt;
    } else {
      // For an unsigned T a negative value fails here, before the cast, since -1 as uint64_t would
      // otherwise look huge rather than negative.
      if (i < 0 || static_cast<uint64_t>(i) > static_cast<uint64_t>(Limits::max()))
        return std::nullopt;
    }
    return static_cast<T>(i);
  }
  if (value.is_number_float()) {
    const double d = std::trunc(value.get<double>());
    // trunc keeps NaN and the infinities non-finite, so they are rejected here before any
    // comparison.
    if (!std::isfinite(d)) return std::nullopt;
    // The bounds as doubles: min is a power of two (exact), and max + 1 is
    // one too, so "below max + 1" keeps the conversion in range.
    const double low = static_cast<double>(Limits::min());
    // For int32_t, digits is 31, so high is 2147483648.0: 2147483647.9 truncates to 2147483647 and
    // passes, while 2147483648.0 fails.
    const double high = std::ldexp(1.0, Limits::digits);
    if (d < low || d >= high) return std::nullopt;
    return static_cast<T>(d);
  }
  return std::nullopt;
}

// The template body lives only in this file, so these four types are the ones callers can link
// against.
template std::optional<int32_t> numberAs<int32_t>(const Json&);
template std::optional<uint32_t> numberAs<uint32_t>(const Json&);
template std::optional<int64_t> numberAs<int64_t>(const Json&);
template std::optional<uint64_t> numberAs<uint64_t>(const Json&);

std::optional<int32_t> clampedInt32(const Json& value) {
  constexpr int32_t lo = std::numeric_limits<int32_t>::min();
  constexpr int32_t hi = std::numeric_limits<int32_t>::max();
  if (value.is_number_unsigned()) {
    const uint64_t u = value.get<uint64_t>();
    // Clamps instead of rejecting: an unsigned 5000000000 gives 2147483647.
    return u > static_cast<uint64_t>(hi) ? hi : static_cast<int32_t>(u);
  }
  if (value.is_number_integer()) {
    const int64_t i = value.get<int64_t>();
    return i < lo ? lo : i > hi ? hi : static_cast<int32_t>(i);
  }
  if (value.is_number_float()) {
    const double d = std::trunc(value.get<double>());
    // Infinities clamp through the comparisons below; NaN is the only float that yields nothing.
    if (std::isnan(d)) return std::nullopt;
    return d < lo ? lo : d > hi ? hi : static_cast<int32_t>(d);
  }
  return std::nullopt;
}

std::string readString(const Json& object, const char* key, std::string fallback) {
  const Json* v = member(object, key);
  return v && v->is_string() ? v->get_ref<const std::string&>() : fallback;
}

bool readBool(const Json& object, const char* key, bool fallback) {
  const Json* v = member(object, key);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

namespace {
template <typename T>
T readNumber(const Json& object, const char* key, T fallback) {
  const Json* v = member(object, key);
  if (!v) return fallback;
  return numberAs<T>(*v).value_or(fallback);
}
}  // namespace

int32_t readInt32(const Json& object, const char* key, int32_t fallback) {
  return readNumber(object, key, fallback);
}
uint32_t readUint32(const Json& object, const char* key, uint32_t fallback) {
  return readNumber(object, key, fallback);
}
int64_t readInt64(const Json& object, const char* key, int64_t fallback) {
  return readNumber(object, key, fallback);
}
uint64_t readUint64(const Json& object, const char* key, uint64_t fallback) {
  return readNumber(object, key, fallback);
}

std::string compactText(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json parseText(const char* text) {
  return Json::parse(text, nullptr, /*allow_exceptions=*/false);
}
