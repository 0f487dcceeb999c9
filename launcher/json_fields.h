// Typed reads of the back end's messages. A field that is absent, or whose
// JSON type is not the one asked for, reads as the caller's default, and a
// number converts only when it fits the target type, so no message can throw,
// overflow or reach undefined behaviour in a frame. Pure functions.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

using Json = nlohmann::json;

// The member of an object; null when the value is not an object or lacks it.
const Json* member(const Json& object, const char* key);

// A JSON number as the integer type T: an integral value must lie within T's
// range; a fractional one is truncated toward zero first. Nothing for other
// JSON types and for numbers outside the range.
template <typename T>
std::optional<T> numberAs(const Json& value);

// Any JSON number truncated toward zero and clamped into 32 bits; nothing for
// other JSON types.
std::optional<int32_t> clampedInt32(const Json& value);

std::string readString(const Json& object, const char* key, std::string fallback = {});
bool readBool(const Json& object, const char* key, bool fallback);
int32_t readInt32(const Json& object, const char* key, int32_t fallback);
uint32_t readUint32(const Json& object, const char* key, uint32_t fallback);
int64_t readInt64(const Json& object, const char* key, int64_t fallback);
uint64_t readUint64(const Json& object, const char* key, uint64_t fallback);

// Compact JSON text as commands are sent: no added white space, non-ASCII
// characters as UTF-8, and every invalid UTF-8 sequence in a string replaced
// by U+FFFD instead of throwing.
std::string compactText(const Json& value);

// A JSON text parsed without exceptions; a "discarded" value when it is not
// valid JSON.
Json parseText(const char* text);
